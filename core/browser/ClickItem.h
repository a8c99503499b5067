#pragma once
// Replays a mouse action at a point of a window: a left, right or double click, a move without a
// click, or a drag from a down point to an up point. "Ostrel Browser..." names the item's target
// browser, "Ostrel Secondary Browser" the second browser of the document; there the point is in
// the page's viewport (CSS pixels) and acts on the element at it. An empty name or "Ostrel" names
// the desktop program's main window, "Script Tree..." its script tree, anything else the top-level
// window of that exact title (the program's own, else another program's on this X11 display):
// there the pointer goes to the point of the window's client area and its button acts where the
// pointer is; a drag then glides to the up point over the following ticks. A window that does not
// exist (the console runner has no main window or tree) makes the item wait for it or warn.

#include "core/browser/ClickWindow.h"
#include "core/engine/Playable.h"
#include "core/model/ScriptItem.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;

class ClickItem : public Playable, public Linkable {
    OSTREL_DECLARE_SERIAL(ClickItem)
public:
    static constexpr std::uint32_t SCHEMA = 8;
    static constexpr std::int32_t CLICK_LEFT = 0;
    static constexpr std::int32_t CLICK_RIGHT = 1;
    static constexpr std::int32_t CLICK_DOUBLE = 2;
    static constexpr std::int32_t CLICK_NONE = 3;

    ClickItem();
    explicit ClickItem(ScriptDocument* document);
    ~ClickItem() override;

    [[nodiscard]] const std::wstring& getWindowName() const { return m_windowName; }
    void setWindowName(const std::wstring& name) { m_windowName = name; }
    [[nodiscard]] std::int32_t getXPosition() const { return m_xPosition; }
    [[nodiscard]] std::int32_t getYPosition() const { return m_yPosition; }
    void setPosition(std::int32_t x, std::int32_t y) { m_xPosition = x, m_yPosition = y; }
    [[nodiscard]] std::int32_t getUpXPosition() const { return m_upXPosition; }
    [[nodiscard]] std::int32_t getUpYPosition() const { return m_upYPosition; }
    void setUpPosition(std::int32_t x, std::int32_t y) { m_upXPosition = x, m_upYPosition = y; }
    [[nodiscard]] std::int32_t getClickType() const { return m_clickType; }
    void setClickType(std::int32_t type) { m_clickType = type; }
    [[nodiscard]] bool getWaitForWindow() const { return m_waitForWindow; }
    void setWaitForWindow(bool wait) { m_waitForWindow = wait; }
    [[nodiscard]] bool getWaitForPageLoad() const { return m_waitForPageLoad; }
    void setWaitForPageLoad(bool wait) { m_waitForPageLoad = wait; }
    [[nodiscard]] bool getDragMouse() const { return m_dragMouse; }
    void setDragMouse(bool drag) { m_dragMouse = drag; }
    [[nodiscard]] bool getRaiseToTop() const { return m_raiseToTop; }
    void setRaiseToTop(bool raise) { m_raiseToTop = raise; }
    // The window's size when the click was captured, restored before clicking when asked.
    [[nodiscard]] std::int32_t getWindowSizeX() const { return m_windowSizeX; }
    [[nodiscard]] std::int32_t getWindowSizeY() const { return m_windowSizeY; }
    void setWindowSize(std::int32_t x, std::int32_t y) { m_windowSizeX = x, m_windowSizeY = y; }
    [[nodiscard]] bool getEnableRestoreSize() const { return m_enableRestoreSize; }
    void setEnableRestoreSize(bool restore) { m_enableRestoreSize = restore; }
    [[nodiscard]] bool getCascade() const { return m_cascade; }
    void setCascade(bool cascade) { m_cascade = cascade; }

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return static_cast<PlayStatus>(m_clickStatus); }
    bool execute() override;
    void tick() override;
    void onNavigationComplete(std::shared_ptr<PlayedBrowse> context) override;
    // Repeats the click on every document tick while items of the same parent play.
    virtual void cascadeTick();
    // The window name's part equal to the variable's value becomes a reference to it.
    bool linkTo(Variable& variable) override;

    [[nodiscard]] static const PropertyTable<ClickItem>& propertyTable();

    static log4cpp::Category& log;

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    void serializeUpPoint(CXArchive& archive, const ArchivedFormat& archived);
    // Sends the click; true when no window was found.
    bool performClick();
    [[nodiscard]] Browser* findBrowser(const std::wstring& name);
    [[nodiscard]] std::unique_ptr<ClickWindow> findWindow(const std::wstring& name);
    // The click on a browser's page; false (sent).
    bool clickPage(Browser& browser, std::int32_t type);
    // The click on a window; false (sent) unless the window's points cannot be had.
    bool clickWindow(std::unique_ptr<ClickWindow> window, std::int32_t type);
    // One step of a drag's glide to its up point.
    void dragStep();

    std::wstring m_windowName;
    std::int32_t m_xPosition = 0;
    std::int32_t m_yPosition = 0;
    boost::signals2::scoped_connection m_cascadeConnection;
    bool m_waitForWindow = false;
    bool m_dragMouse = true;
    std::int32_t m_upXPosition = 0;
    std::int32_t m_upYPosition = 0;
    std::int32_t m_clickType = CLICK_LEFT;
    bool m_raiseToTop = false;
    std::int32_t m_windowSizeY = 0;
    std::int32_t m_windowSizeX = 0;
    bool m_enableRestoreSize = false;
    bool m_waitForPageLoad = false;
    bool m_cascade = false;
    bool m_pendingWindow = false;
    // A drag in progress: the window its button went down in, the screen point of its end, the
    // button, and where the pointer was at the last step.
    std::unique_ptr<ClickWindow> m_dragWindow;
    std::int32_t m_dragTargetX = 0;
    std::int32_t m_dragTargetY = 0;
    bool m_dragRightButton = false;
    std::optional<std::pair<std::int32_t, std::int32_t>> m_dragLastCursor;
    std::int32_t m_clickStatus = 2;
};

} // namespace ostrel
