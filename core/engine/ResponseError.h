#pragma once
// One error, warning or note recorded while an item played: its category, level, text, the URL
// concerned, and where play stood (a PlayContext). Items below a ResponseError never play.

#include "core/engine/PlayContext.h"
#include "core/model/ScriptItem.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ostrel {

class ResponseError : public ScriptItem {
    OSTREL_DECLARE_SERIAL(ResponseError)
public:
    static constexpr std::int32_t RESPONSE_ERROR = 0;
    static constexpr std::int32_t RESPONSE_WARNING = 1;
    static constexpr std::int32_t RESPONSE_INFO = 2;
    static constexpr std::wstring_view DEFAULT_CATEGORY = L"JavaScript";

    ResponseError();
    // Captures the play position and the variables of the document at this moment.
    ResponseError(ScriptDocument* document, std::wstring category, std::int32_t level, std::wstring description);
    // A copy of the other error in `document`, with an id of its own there and a play context of
    // its own; the other's children are not copied.
    ResponseError(ScriptDocument* document, const ResponseError& other);
    ~ResponseError() override;

    [[nodiscard]] const std::wstring& getDescription() const { return m_description; }
    void setDescription(const std::wstring& text) { m_description = text; }
    [[nodiscard]] const std::wstring& getCategory() const { return m_category; }
    void setCategory(const std::wstring& category) { m_category = category; }
    [[nodiscard]] const std::int32_t& getLevel() const { return m_level; }
    void setLevel(const std::int32_t& level) { m_level = level; }
    [[nodiscard]] const std::wstring& getUrl() const { return m_url; }
    void setUrl(const std::wstring& url) { m_url = url; }
    [[nodiscard]] std::shared_ptr<PlayContext> getPlayContext() const { return m_playContext; }
    void setPlayContext(std::shared_ptr<PlayContext> context) { m_playContext = std::move(context); }

    // The common fragments, then description, level and category (not the URL).
    [[nodiscard]] std::wstring toXml() const override;

    static log4cpp::Category& log;

    // The error's properties, in stored order (with the play context).
    [[nodiscard]] static const PropertyTable<ResponseError>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void serializePlayContext(CXArchive& archive);

    std::wstring m_url;
    std::int32_t m_level = RESPONSE_WARNING;
    std::wstring m_category { DEFAULT_CATEGORY };
    std::wstring m_description;
    std::shared_ptr<PlayContext> m_playContext;
};

} // namespace ostrel
