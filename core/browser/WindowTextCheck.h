#pragma once
// Passes when a window or control whose caption matches a text (plainly or as a regular
// expression) exists below a window: the browser's own window, the whole desktop ("Desktop"), or a
// top-level window of this program's display named by its title. It catches the dialogs and
// messages that programs raise beside the page.

#include "core/engine/CheckItem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class WindowTextCheck : public CheckItem {
    OSTREL_DECLARE_SERIAL(WindowTextCheck)
public:
    static constexpr std::int32_t WINDOW_TYPE_BROWSER = 0;
    static constexpr std::int32_t WINDOW_TYPE_OTHER = 1;
    static constexpr std::wstring_view DESKTOP_NAME = L"Desktop";
    static constexpr std::wstring_view NO_BROWSER_TEXT = L"No target browser could be found";
    static constexpr std::wstring_view NOT_A_WINDOW_TEXT
        = L"Target browser is not a window based browser: Window Text Check requires a real window";
    static constexpr std::wstring_view BROWSER_UNAVAILABLE_TEXT
        = L"Unable to check window - browser type window specified but not available";
    static constexpr std::wstring_view NOT_FOUND_WINDOW_TEXT = L"Window with specified name %s not found";
    static constexpr std::wstring_view UNKNOWN_TYPE_TEXT = L"Unknown window type specified %d";
    static constexpr std::wstring_view FOUND_TEXT = L"Found window with specified caption";
    static constexpr std::wstring_view FOUND_LOG_TEXT = L"Found window with caption %s";
    static constexpr std::wstring_view NOT_FOUND_TEXT = L"Window or control with caption %s not found";

    WindowTextCheck();
    explicit WindowTextCheck(ScriptDocument* document);
    ~WindowTextCheck() override;

    [[nodiscard]] const std::wstring& getText() const { return m_text; }
    void setText(const std::wstring& text) { m_text = text; }
    [[nodiscard]] std::int32_t getSearchWindowType() const { return m_searchWindowType; }
    void setSearchWindowType(std::int32_t type) { m_searchWindowType = type; }
    [[nodiscard]] bool getUseRegex() const { return m_useRegex; }
    void setUseRegex(bool useRegex) { m_useRegex = useRegex; }
    [[nodiscard]] const std::wstring& getSearchWindowName() const { return m_searchWindowName; }
    void setSearchWindowName(const std::wstring& name) { m_searchWindowName = name; }
    // Stored only: the kind of element the tester meant ("Any", "Button", "Text Field").
    [[nodiscard]] const std::wstring& getWindowClass() const { return m_windowClass; }
    void setWindowClass(const std::wstring& windowClass) { m_windowClass = windowClass; }

    // Throws GenericException without a target browser or for an unknown window type.
    [[nodiscard]] std::unique_ptr<CheckResult> check(Playable* context) override;

    [[nodiscard]] static const PropertyTable<WindowTextCheck>& propertyTable();

    static log4cpp::Category& log;

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    // The first caption that matches, if any. Throws GenericException for an invalid expression.
    [[nodiscard]] const std::wstring* findCaption(const std::vector<std::wstring>& captions) const;

    std::wstring m_windowClass;
    std::wstring m_searchWindowName;
    bool m_useRegex = false;
    std::int32_t m_searchWindowType = WINDOW_TYPE_BROWSER;
    std::wstring m_text;
};

} // namespace ostrel
