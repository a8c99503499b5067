#pragma once
// Checks the colour of the pixel at a point of the page a browser shows: passes when a pixel close
// enough to the expected colour is found at the point or in a small area around it, or, inverted,
// when none is. The distance of two colours is the sum of their channels' differences. Only
// browsers that render their page (the view, the off-screen engine) can be checked.

#include "core/engine/CheckItem.h"

#include <cstdint>
#include <string_view>

namespace ostrel {

namespace screen {
class Picture;
}

class BitmapCheckItem : public CheckItem {
    OSTREL_DECLARE_SERIAL(BitmapCheckItem)
public:
    static constexpr std::int32_t TYPE_FOUND = 0;
    static constexpr std::int32_t TYPE_NOT_FOUND = 1;
    static constexpr std::wstring_view NO_BROWSER = L"Unable to find valid browser to execute color check";
    static constexpr std::wstring_view NO_CAPTURE = L"Unable to capture window bitmap";
    static constexpr std::wstring_view FOUND = L"Color RGB(%d,%d,%d) found";
    static constexpr std::wstring_view NOT_FOUND = L"Color RGB(%d,%d,%d) not found";

    BitmapCheckItem();
    ~BitmapCheckItem() override;

#define OSTREL_BITMAP_FIELD(Name, member)                                                                              \
    [[nodiscard]] const std::int32_t& get##Name() const { return member; }                                             \
    void set##Name(const std::int32_t& value) { member = value; }
    OSTREL_BITMAP_FIELD(Type, m_type)
    OSTREL_BITMAP_FIELD(RGBTolerance, m_RGBTolerance)
    OSTREL_BITMAP_FIELD(YTolerance, m_yTolerance)
    OSTREL_BITMAP_FIELD(XTolerance, m_xTolerance)
    OSTREL_BITMAP_FIELD(B, m_b)
    OSTREL_BITMAP_FIELD(G, m_g)
    OSTREL_BITMAP_FIELD(R, m_r)
    OSTREL_BITMAP_FIELD(Y, m_y)
    OSTREL_BITMAP_FIELD(X, m_x)
#undef OSTREL_BITMAP_FIELD

    // Captures the context's target browser and looks for the colour.
    [[nodiscard]] std::unique_ptr<CheckResult> check(Playable* context) override;
    // The check on a picture already taken.
    [[nodiscard]] std::unique_ptr<CheckResult> checkPicture(const screen::Picture& picture) const;
    // |r - red| + |g - green| + |b - blue| <= tolerance; a point off the picture never matches.
    [[nodiscard]] static bool inTolerance(
        int r, int g, int b, int tolerance, const screen::Picture& picture, int x, int y);
    // Type, X, Y, R, G, B after the ScriptItem part.
    [[nodiscard]] std::wstring toXml() const override;

    // The point, the colour and the tolerances, in stored order.
    [[nodiscard]] static const PropertyTable<BitmapCheckItem>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    std::int32_t m_type = TYPE_FOUND;
    std::int32_t m_RGBTolerance = 0;
    std::int32_t m_yTolerance = 0;
    std::int32_t m_xTolerance = 0;
    std::int32_t m_b = 0;
    std::int32_t m_g = 0;
    std::int32_t m_r = 0;
    std::int32_t m_y = 0;
    std::int32_t m_x = 0;
};

} // namespace ostrel
