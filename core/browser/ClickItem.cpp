/*
 * Plays one recorded mouse action. performClick() expands the window name, resolves it to a
 * Browser or a ClickWindow, and hands over to clickPage(), which works through page elements, or
 * clickWindow(), which moves the pointer. It returns true when there was no target, and execute()
 * and tick() build on that to finish, warn or try again. A drag in a window outlives the call:
 * clickWindow() leaves the window in m_dragWindow, and tick() runs dragStep() until the button is
 * released. With cascade set, cascadeTick() repeats performClick() from the document's tick signal
 * while other items play.
 */
#include "core/browser/ClickItem.h"
#include "core/browser/DesktopClickWindow.h"
#include "core/browser/ProgramWindows.h"
#include "core/browser/PageCapability.h"
#include "core/model/PropertyFields.h"

#include "core/browser/Browser.h"
#include "core/browser/BrowserList.h"
#include "core/archive/CXArchive.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptIterator.h"
#include "core/model/Variable.h"
#include "core/engine/PlayDocument.h"
#include "core/browser/BrowserDocument.h"
#include "base/Logging.h"

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>

namespace ostrel {

// SCHEMA equals the highest since() number in propertyTable(); a new archived field needs both
// raised together.
OSTREL_IMPLEMENT_SERIAL(ClickItem, "ClickItem", ClickItem::SCHEMA | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

log4cpp::Category& ClickItem::log = logCategory("ClickItem");

namespace {

// The main window and the secondary browser are matched by their whole name, the browser and the
// script tree by prefix. Window names are archived with the items, so changing these texts would
// leave saved items without their target.
constexpr std::wstring_view MAIN_WINDOW = L"Ostrel";
constexpr std::wstring_view BROWSER_WINDOW = L"Ostrel Browser";
constexpr std::wstring_view SECONDARY_BROWSER = L"Ostrel Secondary Browser";
constexpr std::wstring_view SCRIPT_TREE = L"Script Tree";
constexpr std::wstring_view NO_BROWSER = L"Cannot play ClickItem intended for Ostrel Browser: window does not exist";
constexpr std::wstring_view NO_SECONDARY
    = L"Cannot play ClickItem intended for Ostrel Secondary Browser: window does not exist";
constexpr std::wstring_view NO_TREE = L"Cannot play ClickItem intended for Script Tree: window does not exist";
constexpr std::wstring_view NO_WINDOW = L"No window found for click operation %d";
constexpr std::wstring_view INVALID_TYPE = L"Invalid click type %d specified.  Defaulting to left click.";
constexpr std::wstring_view NOT_EXECUTED = L"Unable to execute mouse click";
constexpr std::wstring_view SENDING = L"Sending mouse click to window with handle 0x%0x";

// Mouse events a page cannot tell from a user's except by isTrusted, for what the browser offers
// no input of: the right button, a move, and the two ends of a drag (at their own points).
constexpr std::wstring_view MOUSE_EVENTS = LR"js(function(types, button, x, y) {
  for (const type of types)
    this.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window,
      button: button, buttons: button === 2 ? 2 : 1, clientX: x, clientY: y }));
})js";

std::string mouseArguments(const char* types, int button, std::int32_t x, std::int32_t y)
{
    // The types are already a JSON array, so ["mousedown"] with button 2 at (10,20) gives
    // [["mousedown"],2,10,20], in the parameter order of MOUSE_EVENTS.
    return std::string("[") + types + "," + std::to_string(button) + "," + std::to_string(x) + "," + std::to_string(y)
        + "]";
}

} // namespace

ClickItem::ClickItem() { propertyTable().declare(); }

ClickItem::ClickItem(ScriptDocument* document)
    : Playable(document)
{
    propertyTable().declare();
}

ClickItem::~ClickItem() = default;

const PropertyTable<ClickItem>& ClickItem::propertyTable()
{
    using P = ItemProperty<ClickItem>;
    // The up point and dragMouse are marked notArchived() because serializeUpPoint() stores them,
    // with a fallback for older files. Its entry stays after xPosition and yPosition, whose loaded
    // values that fallback copies.
    static const P properties[] = {
        P(L"xPosition", &ClickItem::m_xPosition, 0).since(FormatGate::Schema, 2),
        P(L"yPosition", &ClickItem::m_yPosition, 0).since(FormatGate::Schema, 2),
        P(L"windowName", &ClickItem::m_windowName, L"").since(FormatGate::Schema, 2),
        P(L"windowSizeX", &ClickItem::m_windowSizeX, 0).since(FormatGate::Schema, 3),
        P(L"windowSizeY", &ClickItem::m_windowSizeY, 0).since(FormatGate::Schema, 3),
        P(L"enableRestoreSize", &ClickItem::m_enableRestoreSize, false).since(FormatGate::Schema, 3),
        P(L"waitForPageLoad", &ClickItem::m_waitForPageLoad, false).since(FormatGate::Schema, 4),
        P(L"cascade", &ClickItem::m_cascade, false).since(FormatGate::Schema, 5),
        P(L"raiseToTop", &ClickItem::m_raiseToTop, false).since(FormatGate::Schema, 6),
        P(L"clickType", &ClickItem::m_clickType, CLICK_LEFT).since(FormatGate::Schema, 6),
        P(L"upXPosition", &ClickItem::m_upXPosition, 0).notArchived(),
        P(L"upYPosition", &ClickItem::m_upYPosition, 0).notArchived(),
        P(L"dragMouse", &ClickItem::m_dragMouse, true).notArchived(),
        P::archived(&ClickItem::serializeUpPoint),
        P(L"waitForWindow", &ClickItem::m_waitForWindow, false).since(FormatGate::Schema, 8),
    };
    static const PropertyTable<ClickItem> table(L"ClickItem", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(ClickItem)

void ClickItem::serializeUpPoint(CXArchive& archive, const ArchivedFormat& archived)
{
    if (archived.schema >= 7) {
        io(archive, L"upXPosition");
        io(archive, L"upYPosition");
        io(archive, L"dragMouse");
    } else if (archive.isLoading()) {
        // Files before drags knew one point: the button goes up where it went down.
        m_dragMouse = false;
        // With both points equal, clickWindow() and clickPage() see a plain click and no drag.
        m_upXPosition = m_xPosition;
        m_upYPosition = m_yPosition;
    }
}

void ClickItem::serializePayload(CXArchive& archive, unsigned version)
{
    // The base class's data comes first in the archive; loading and saving share this order, so
    // swapping the calls would make existing files unreadable.
    Playable::serializePayload(archive, version);
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

bool ClickItem::linkTo(Variable& variable)
{
    const bool linked = variable.linkIn(m_windowName);
    if (linked)
        setModified(getId());
    return linked;
}

Browser* ClickItem::findBrowser(const std::wstring& name)
{
    // Both modes look for the window again on later ticks, so a warning for each failed attempt
    // would repeat for as long as the window is absent.
    const bool quiet = m_cascade || m_waitForWindow;
    if (name.starts_with(BROWSER_WINDOW)) {
        Browser* browser = getTargetBrowser();
        if (!browser && !quiet)
            warning(NO_BROWSER);
        return browser;
    }
    ScriptDocument* document = getDocument();
    BrowserList* browsers = document ? document->get<BrowserDocument>().getBrowserList() : nullptr;
    // The second browser is the one after begin(), hence the size check before stepping to it.
    if (browsers && browsers->size() >= 2)
        return *std::next(browsers->begin());
    warning(NO_SECONDARY);
    return nullptr;
}

std::unique_ptr<ClickWindow> ClickItem::findWindow(const std::wstring& name)
{
    ProgramWindows* program = ProgramWindows::instance();
    // An empty name counts as the main window. Without a ProgramWindows instance the result is
    // null, which performClick() reports as no window.
    if (name.empty() || name == MAIN_WINDOW)
        return program ? program->find(ProgramWindows::Window::Main) : nullptr;
    if (name.starts_with(SCRIPT_TREE)) {
        std::unique_ptr<ClickWindow> tree = program ? program->find(ProgramWindows::Window::ScriptTree) : nullptr;
        if (!tree && !m_cascade && !m_waitForWindow)
            warning(NO_TREE);
        return tree;
    }
    // The program's own windows win over another program's window of the same title.
    if (std::unique_ptr<ClickWindow> own = program ? program->findTitled(name) : nullptr)
        return own;
    return DesktopClickWindow::findTitled(name);
}

bool ClickItem::performClick()
{
    ScriptDocument* document = getDocument();
    // Expanded into a local on each attempt: m_windowName keeps its variable references, and a
    // retry uses the values of that moment.
    const std::wstring name = document ? document->expandVariables(m_windowName) : m_windowName;
    Browser* browser = nullptr;
    std::unique_ptr<ClickWindow> window;
    // A name such as "Ostrel Browser 2" still means the target browser, while "Ostrel Secondary
    // Browser 2" is looked up as a window title.
    if (name.starts_with(BROWSER_WINDOW) || name == SECONDARY_BROWSER)
        browser = findBrowser(name);
    else
        window = findWindow(name);
    if (!browser && !window) {
        logDebug(log, NO_WINDOW, getId());
        return true;
    }
    logInfo(log, SENDING, browser ? reinterpret_cast<std::uintptr_t>(browser) : window->handle());
    // Only this copy is corrected. A stored type of 7 warns and clicks left, and m_clickType keeps
    // its 7.
    std::int32_t type = m_clickType;
    if (type < CLICK_LEFT || type > CLICK_NONE) {
        warning(INVALID_TYPE, type);
        type = CLICK_LEFT;
    }
    return browser ? clickPage(*browser, type) : clickWindow(std::move(window), type);
}

bool ClickItem::clickWindow(std::unique_ptr<ClickWindow> window, std::int32_t type)
{
    // Both ends are converted before anything is touched, so a window that has gone is neither
    // resized nor clicked, and the caller may look for it again.
    const std::optional<ScreenPoint> down = window->toScreen({ m_xPosition, m_yPosition });
    const std::optional<ScreenPoint> up = window->toScreen({ m_upXPosition, m_upYPosition });
    if (!down || !up)
        return true; // gone since it was found
    if (m_enableRestoreSize) {
        const ScreenPoint size = window->frameSize().value_or(ScreenPoint {});
        logDebug(log, L"Resizing window from %dx%d to %dx%d", size.x, size.y, m_windowSizeX, m_windowSizeY);
        window->resizeFrame({ m_windowSizeX, m_windowSizeY });
    }
    if (m_raiseToTop)
        window->raiseFrame();
    // The pointer has to arrive first, because sendButton() acts wherever it is; a move without a
    // click ends right after this.
    window->moveCursor(*down);
    if (type == CLICK_NONE) {
        m_clickStatus = 0;
        return false;
    }
    const ClickWindow::Button button = type == CLICK_RIGHT ? ClickWindow::Button::Right : ClickWindow::Button::Left;
    window->sendButton(button, true);
    // The screen points decide between click and drag. A double click ignores the up point and
    // sends press, release, press, release.
    if (*up == *down || type == CLICK_DOUBLE) {
        window->sendButton(button, false);
        if (type == CLICK_DOUBLE) {
            window->sendButton(button, true);
            window->sendButton(button, false);
        }
        m_clickStatus = 0;
        return false;
    }
    // The button stays down while the pointer glides to the up point, tick by tick.
    m_dragTargetX = up->x;
    // The target is kept in screen coordinates, so a window that moves during the drag does not
    // shift it.
    m_dragTargetY = up->y;
    m_dragRightButton = button == ClickWindow::Button::Right;
    // Cleared so that the first step cannot mistake a position left from an earlier drag for a
    // stuck pointer.
    m_dragLastCursor.reset();
    m_dragWindow = std::move(window);
    return false;
}

void ClickItem::dragStep()
{
    ClickWindow& window = *m_dragWindow;
    const std::optional<ScreenPoint> cursor = window.cursor();
    // An unknown pointer position counts as no distance left, which ends the drag at once with a
    // release instead of leaving the button down.
    const std::int32_t dx = cursor ? m_dragTargetX - cursor->x : 0;
    const std::int32_t dy = cursor ? m_dragTargetY - cursor->y : 0;
    // A pointer that stayed where it was since the last step cannot go further (the up point lies
    // off the screen): the drag ends there rather than holding play for ever.
    const bool stuck = cursor && m_dragLastCursor && *m_dragLastCursor == std::pair(cursor->x, cursor->y);
    if ((dx < 10 && dy < 10) || stuck) {
        // The jump to the exact up point precedes the release, which acts where the pointer is.
        window.moveCursor({ m_dragTargetX, m_dragTargetY });
        window.sendButton(m_dragRightButton ? ClickWindow::Button::Right : ClickWindow::Button::Left, false);
        m_dragWindow.reset();
        m_dragLastCursor.reset();
        // When a page load is awaited, onNavigationComplete() finishes the item instead.
        if (!m_waitForPageLoad)
            finished();
        return;
    }
    // Ten pixels a tick, or a fifth of what remains when that is more.
    const auto step = [](std::int32_t delta) { return std::max(std::min(delta, 10), delta / 5); };
    // The cursor has a value here, since a missing one gave zero distances and returned above. The
    // position before the move is stored, so the next step can tell whether the move had any
    // effect.
    m_dragLastCursor = std::pair(cursor->x, cursor->y);
    // With 100 pixels to go the step is 20, with 30 it is 10, and with 4 it is 4, so the shorter
    // axis does not overshoot while the other catches up.
    window.moveCursor({ cursor->x + step(dx), cursor->y + step(dy) });
}

bool ClickItem::clickPage(Browser& browser, std::int32_t type)
{
    PageCapability* page = browser.as<PageCapability>();
    // Returning false here, as when no element is at the point, keeps execute() from waiting for a
    // window: the browser was found, and only the click could not be made.
    if (!page) {
        warning(notAvailableText(BrowserCapability::Elements));
        m_clickStatus = 0;
        return false;
    }
    const std::optional<ElementHandle> down = page->elementFromPoint(m_xPosition, m_yPosition);
    if (!down) {
        logDebug(log, L"Nothing at (%d,%d) of the page for click operation %d", m_xPosition, m_yPosition, getId());
        m_clickStatus = 0;
        return false;
    }
    // A left click from (10,10) to (60,10) is a drag; a move or a double click ignores the up
    // point.
    const bool drag
        = type != CLICK_NONE && type != CLICK_DOUBLE && (m_upXPosition != m_xPosition || m_upYPosition != m_yPosition);
    // These are the DOM's MouseEvent.button values: 0 is the left button, 2 the right.
    const int button = type == CLICK_RIGHT ? 2 : 0;
    // Reset before any event goes out, so that a load started by the click is not wiped by a later
    // reset.
    if (m_waitForPageLoad)
        browser.resetState();
    if (type == CLICK_NONE) {
        (void)page->callOnElement(*down, std::wstring(MOUSE_EVENTS),
            mouseArguments(R"(["mouseover","mousemove"])", 0, m_xPosition, m_yPosition));
    } else if (drag) {
        // No cursor glides in a page: the button goes down at one point and up at the other.
        (void)page->callOnElement(
            *down, std::wstring(MOUSE_EVENTS), mouseArguments(R"(["mousedown"])", button, m_xPosition, m_yPosition));
        // Looked up only after mousedown, whose handlers may have changed what lies at the up
        // point. With nothing there, the element pressed also gets the release.
        const std::optional<ElementHandle> up = page->elementFromPoint(m_upXPosition, m_upYPosition);
        (void)page->callOnElement(up ? *up : *down, std::wstring(MOUSE_EVENTS),
            mouseArguments(R"(["mousemove","mouseup"])", button, m_upXPosition, m_upYPosition));
    } else if (type == CLICK_RIGHT) {
        (void)page->callOnElement(*down, std::wstring(MOUSE_EVENTS),
            mouseArguments(R"(["mousedown","mouseup","contextmenu"])", button, m_xPosition, m_yPosition));
    } else {
        page->clickElement(*down);
        if (type == CLICK_DOUBLE)
            page->clickElement(*down);
    }
    m_clickStatus = 0;
    return false;
}

bool ClickItem::execute()
{
    ScriptDocument* document = getDocument();
    // The check prevents a second connection when the item plays again, which would double the
    // clicks per tick. The scoped connection ends with the item, so the captured pointer does not
    // outlive it.
    if (m_cascade && document && !m_cascadeConnection.connected())
        m_cascadeConnection = document->tickSignal.connect([this] { cascadeTick(); });
    // Returning true ends the item now; returning false leaves it playing until finished() or a
    // navigation ends it. The drag test comes first because the button is still down, whatever the
    // other settings say.
    const bool clicked = !performClick();
    if (m_dragWindow)
        return false;
    // The item finishes even if no window was found, since cascadeTick() goes on trying.
    if (m_cascade)
        return true;
    if (clicked)
        return !m_waitForPageLoad;
    if (m_waitForWindow) {
        m_pendingWindow = true;
        return false;
    }
    warning(NOT_EXECUTED);
    return true;
}

void ClickItem::tick()
{
    Playable::tick();
    if (m_dragWindow) {
        dragStep();
        return;
    }
    if (!m_pendingWindow)
        return;
    ScriptEngine* engine = getScriptEngine();
    // performClick() is evaluated last, so nothing is clicked unless the engine is playing; a true
    // result leaves m_pendingWindow set for the next tick.
    if (!engine || !engine->isPlaying() || performClick())
        return;
    m_pendingWindow = false;
    // A drag begun by this click is finished by dragStep(), and an awaited load by the navigation.
    if (!m_dragWindow && !m_waitForPageLoad && !m_cascade)
        finished();
}

void ClickItem::onNavigationComplete(std::shared_ptr<PlayedBrowse> context)
{
    finishAfterNavigation(std::move(context));
}

void ClickItem::cascadeTick()
{
    ScriptDocument* document = getDocument();
    ScriptIterator* position = document ? document->getPlayPosition() : nullptr;
    ScriptItem* playing = position && !position->getFinished() ? position->current() : nullptr;
    // No click is sent between items or while this item is the one playing.
    if (!playing || playing == this)
        return;
    ScriptItem* parent = getParent();
    // Play has moved outside the parent, so the repetition ends until execute() connects it again.
    // An item without a parent has no such limit.
    if (parent && !parent->find(playing->getId())) {
        m_cascadeConnection.disconnect();
        return;
    }
    ScriptEngine* engine = getScriptEngine();
    // The result is dropped because a window missing now is simply looked for again on the next
    // tick.
    if (engine && engine->isPlaying())
        (void)performClick();
}

} // namespace ostrel
