#pragma once
// Closes windows and moves the focus between them as part of a script: closes the target (or
// active) browser window, or every popup window, or nothing; then focuses the main browser window,
// a named one, or nothing. A name that no browser window has names a window of this program's
// own X11 display, by its title or else its class: that window is closed or brought to the front.

#include "core/engine/Playable.h"

#include <cstdint>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class WindowControlItem : public Playable {
    OSTREL_DECLARE_SERIAL(WindowControlItem)
public:
    static constexpr std::uint32_t SCHEMA = 3;
    static constexpr std::int32_t TARGET_ACTIVE = 0;
    static constexpr std::int32_t TARGET_ALL_POPUPS = 1;
    static constexpr std::int32_t TARGET_NONE = 2;
    static constexpr std::int32_t FOCUS_MAIN = 0;
    static constexpr std::int32_t FOCUS_NAMED = 1;
    static constexpr std::int32_t FOCUS_NONE = 2;
    static constexpr std::wstring_view CLOSE_NONE_TEXT = L"Close target type = NONE";
    static constexpr std::wstring_view UNKNOWN_TARGET_TEXT = L"Unknown target type %d specified for window control";
    static constexpr std::wstring_view FOCUS_MAIN_TEXT = L"Focusing Main Window: 0x%x";
    static constexpr std::wstring_view FOCUS_NAMED_TEXT = L"Focusing Window %s 0x%x";
    static constexpr std::wstring_view NO_FOCUS_WINDOW_TEXT = L"Unable to locate window %s to set focus";
    static constexpr std::wstring_view FOCUS_NONE_TEXT = L"Focus type = NONE: no window will be focused";

    WindowControlItem();
    explicit WindowControlItem(ScriptDocument* document);
    ~WindowControlItem() override;

    [[nodiscard]] const std::wstring& getFocusWindowName() const { return m_focusWindowName; }
    void setFocusWindowName(const std::wstring& name) { m_focusWindowName = name; }
    [[nodiscard]] std::int32_t getFocusType() const { return m_focusType; }
    void setFocusType(std::int32_t type) { m_focusType = type; }
    [[nodiscard]] std::int32_t getTargetType() const { return m_targetType; }
    void setTargetType(std::int32_t type) { m_targetType = type; }

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    // Closes, then focuses; always finishes at once.
    bool execute() override;

    [[nodiscard]] static const PropertyTable<WindowControlItem>& propertyTable();

    static log4cpp::Category& log;

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void closeWindows();
    void focusWindow();

    std::wstring m_focusWindowName;
    std::int32_t m_focusType = FOCUS_NONE;
    std::int32_t m_targetType = TARGET_ACTIVE;
};

} // namespace ostrel
