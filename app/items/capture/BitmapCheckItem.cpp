/*
 * Checks whether a pixel of a given colour appears at or near a position in a picture captured
 * from the target browser's window. check obtains the browser and the picture, turning a failure
 * of either into a failed result, and then leaves the decision to checkPicture, which needs
 * nothing but the picture and the item's settings. The type setting decides whether a match means
 * success or failure. The constructor and the archive code both go through one property table, and
 * the settings page refers to its entries by name.
 */
#include "app/items/capture/BitmapCheckItem.h"
#include "core/model/PropertyFields.h"

#include "app/items/capture/WindowCapture.h"
#include "core/browser/Browser.h"
#include "core/browser/PageCapability.h"
#include "core/engine/Playable.h"
#include "core/model/WrittenFormat.h"

#include <cstdlib>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(BitmapCheckItem, "BitmapCheckItem", 1 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

BitmapCheckItem::BitmapCheckItem() { propertyTable().declare(); }

BitmapCheckItem::~BitmapCheckItem() = default;

// Both statics are built on the first call and then shared by all items, so the table is ready
// however early an item is constructed. The names must match those in the field descriptions
// below; renaming a property means changing both.
const PropertyTable<BitmapCheckItem>& BitmapCheckItem::propertyTable()
{
    using P = ItemProperty<BitmapCheckItem>;
    static const P properties[] = {
        P(L"RGBTolerance", &BitmapCheckItem::m_RGBTolerance, 0),
        P(L"yTolerance", &BitmapCheckItem::m_yTolerance, 0),
        P(L"xTolerance", &BitmapCheckItem::m_xTolerance, 0),
        P(L"b", &BitmapCheckItem::m_b, 0),
        P(L"g", &BitmapCheckItem::m_g, 0),
        P(L"r", &BitmapCheckItem::m_r, 0),
        P(L"y", &BitmapCheckItem::m_y, 0),
        P(L"x", &BitmapCheckItem::m_x, 0),
        P(L"type", &BitmapCheckItem::m_type, TYPE_FOUND),
    };
    static const PropertyTable<BitmapCheckItem> table(L"BitmapCheckItem", properties);
    return table;
}

// The "Color Check" page.
OSTREL_DESCRIBE_FIELDS(BitmapCheckItem,
    FieldPage { .caption = L"Color Check",
        .templateId = 415,
        .intro = L"Color Checks test the color of pixels at a location on the screen." },
    {
        { L"type",
            { .control = FieldControl::Radio,
                .controlId = 1093,
                .choices = L"Succeed if found|Succeed if NOT found" } },
        { L"x",
            { .label = L"X:",
                .control = FieldControl::Number,
                .controlId = 1335,
                .minimum = 0,
                .maximum = 32000,
                .group = L"Position" } },
        { L"y",
            { .label = L"Y:",
                .control = FieldControl::Number,
                .controlId = 1336,
                .minimum = 0,
                .maximum = 32000,
                .group = L"Position" } },
        { L"xTolerance",
            { .label = L"X:",
                .control = FieldControl::Number,
                .controlId = 1337,
                .minimum = -256,
                .maximum = 256,
                .group = L"Tolerance" } },
        { L"yTolerance",
            { .label = L"Y:",
                .control = FieldControl::Number,
                .controlId = 1338,
                .minimum = -256,
                .maximum = 256,
                .group = L"Tolerance" } },
        { L"r",
            { .label = L"R", .control = FieldControl::Number, .controlId = 1121, .maximum = 255, .group = L"Color" } },
        { L"g",
            { .label = L"G", .control = FieldControl::Number, .controlId = 1127, .maximum = 255, .group = L"Color" } },
        { L"b",
            { .label = L"B", .control = FieldControl::Number, .controlId = 1131, .maximum = 255, .group = L"Color" } },
        { L"RGBTolerance",
            { .label = L"+/-",
                .control = FieldControl::Number,
                .controlId = 1133,
                .maximum = 255,
                .group = L"Color" } },
    })

bool BitmapCheckItem::inTolerance(int r, int g, int b, int tolerance, const screen::Picture& picture, int x, int y)
{
    // The three channel differences are added up, so the tolerance is a budget for the whole
    // colour, not for each channel. Against 100, 100, 100 a pixel of 105, 97, 100 differs by 8: it
    // matches at tolerance 8 but not at 7. A position for which the picture gives no colour never
    // matches.
    const std::optional<screen::Rgb> colour = picture.pixel(x, y);
    return colour && std::abs(r - colour->red) + std::abs(g - colour->green) + std::abs(b - colour->blue) <= tolerance;
}

// Without a context there is no browser either, so the check fails but has nowhere to send a
// warning. Past the first test the context is known to be set, since the browser came from it, and
// is used without another test.
std::unique_ptr<CheckResult> BitmapCheckItem::check(Playable* context)
{
    Browser* browser = context ? context->getTargetBrowser() : nullptr;
    if (!browser || !browser->as<PageCapability>()) {
        if (context)
            context->warning(NO_BROWSER);
        return result(false, std::wstring(NO_BROWSER));
    }
    const std::optional<CaptureResult> capture = WindowCapture::captureWindowRegion(*browser, false);
    if (!capture) {
        context->warning(NO_CAPTURE);
        return result(false, std::wstring(NO_CAPTURE));
    }
    return checkPicture(capture->picture);
}

std::unique_ptr<CheckResult> BitmapCheckItem::checkPicture(const screen::Picture& picture) const
{
    // The outcome of a match: success when the colour was wanted, otherwise a failure that names
    // the colour searched for.
    const auto found
        = [this] { return m_type == TYPE_FOUND ? result(true, {}) : result(false, format(FOUND, m_r, m_g, m_b)); };
    const auto matches = [&](int x, int y) { return inTolerance(m_r, m_g, m_b, m_RGBTolerance, picture, x, y); };
    // The exact position is tested on its own because the loops below do not run at all when a
    // tolerance is zero or negative.
    if (matches(m_x, m_y))
        return found();
    // Tries the four mirrored points for each pair of offsets and stops at the first match. The
    // offsets stay below the tolerances, so an x tolerance of 3 reaches from x - 2 to x + 2. Both
    // tolerances must be at least 1 for the loops to test anything, and the cost grows with their
    // product.
    for (int i = 0; i < m_xTolerance; ++i)
        for (int j = 0; j < m_yTolerance; ++j)
            if (matches(m_x - i, m_y - j) || matches(m_x - i, m_y + j) || matches(m_x + i, m_y - j)
                || matches(m_x + i, m_y + j))
                return found();
    // Reached only when no tested pixel matched, so the meaning of the type is reversed compared
    // with found.
    return m_type != TYPE_FOUND ? result(true, {}) : result(false, format(NOT_FOUND, m_r, m_g, m_b));
}

std::wstring BitmapCheckItem::toXml() const
{
    return ScriptItem::toXml() + toXmlElement(L"Type", m_type == TYPE_FOUND ? L"Exists" : L"Does Not Exist")
        + toXmlElement(L"X", static_cast<long>(m_x)) + toXmlElement(L"Y", static_cast<long>(m_y))
        + toXmlElement(L"R", static_cast<long>(m_r)) + toXmlElement(L"G", static_cast<long>(m_g))
        + toXmlElement(L"B", static_cast<long>(m_b));
}

void BitmapCheckItem::serializePayload(CXArchive& archive, unsigned version)
{
    // The base item's data comes first in the archive. This order is part of the stored format, so
    // changing it would make existing archives unreadable.
    ScriptItem::serializePayload(archive, version);
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

} // namespace ostrel
