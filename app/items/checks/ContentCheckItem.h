#pragma once
// Checks whether the page a browser shows contains (or does not contain) a text or a regular
// expression: in the source as received (all frames or only the top frame) and, when asked, in
// the live body markup after scripts ran. Variable references in the pattern are expanded at
// check time.

#include "core/engine/CheckItem.h"

#include <cstdint>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;

class ContentCheckItem : public CheckItem {
    OSTREL_DECLARE_SERIAL(ContentCheckItem)
public:
    static constexpr std::int16_t TYPE_CONTAINS = 0;
    static constexpr std::int16_t TYPE_NOT_CONTAINS = 1;
    static constexpr std::int16_t SEARCH_ALL_FRAMES = 0;
    static constexpr std::int16_t SEARCH_TOP_FRAME = 1;

    ContentCheckItem();
    explicit ContentCheckItem(ScriptDocument* document);
    ~ContentCheckItem() override;

    [[nodiscard]] const std::wstring& getPattern() const { return m_pattern; }
    void setPattern(const std::wstring& pattern) { m_pattern = pattern; }
    [[nodiscard]] const bool& getUseRegex() const { return m_bUseRegex; }
    void setUseRegex(const bool& useRegex) { m_bUseRegex = useRegex; }
    [[nodiscard]] const bool& getCheckMessageBoxes() const { return m_checkMessageBoxes; }
    void setCheckMessageBoxes(const bool& check) { m_checkMessageBoxes = check; }
    [[nodiscard]] const bool& getCheckRuntimeBodyContent() const { return m_checkRuntimeBodyContent; }
    void setCheckRuntimeBodyContent(const bool& check) { m_checkRuntimeBodyContent = check; }
    [[nodiscard]] const std::int16_t& getType() const { return m_type; }
    void setType(const std::int16_t& type) { m_type = type; }
    [[nodiscard]] const std::int16_t& getSearchMode() const { return m_searchMode; }
    void setSearchMode(const std::int16_t& mode) { m_searchMode = mode; }

    // Fails when a "contain" pattern is not found or a "not contain" pattern is; the condition
    // names the expanded pattern. A search that throws fails with the error's text.
    [[nodiscard]] std::unique_ptr<CheckResult> check(Playable* context) override;
    // Searches the context's target browser (the active one when it names no window).
    [[nodiscard]] bool findInBrowsers(Playable* context);
    [[nodiscard]] bool searchBrowser(Browser& browser, const std::wstring& pattern);
    [[nodiscard]] std::wstring toXml() const override;

    static log4cpp::Category& log;

    // The pattern and how to search for it, in stored order.
    [[nodiscard]] static const PropertyTable<ContentCheckItem>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    // The texts of the message boxes the browser's pages raised; nothing for a browser that keeps none.
    [[nodiscard]] bool searchMessageBoxes(Browser& browser, const std::wstring& pattern);
    [[nodiscard]] bool searchLiveBody(Browser& browser, const std::wstring& pattern);

    std::wstring m_pattern;
    bool m_bUseRegex = false;
    bool m_checkMessageBoxes = false;
    bool m_checkRuntimeBodyContent = false;
    std::int16_t m_type = TYPE_NOT_CONTAINS;
    std::int16_t m_searchMode = SEARCH_ALL_FRAMES;
};

} // namespace ostrel
