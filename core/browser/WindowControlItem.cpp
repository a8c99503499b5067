/*
 * Closes browser or desktop windows and then moves the focus, as one step of a script. execute
 * runs closeWindows and focusWindow in that order, each steered by its own type property, so
 * either half can be switched off. Both look among the program's browsers first and turn to the
 * desktop display only when no browser is found for the named window. A window that cannot be
 * found does not fail the step: it ends in a log line or a warning at most.
 */
#include "core/browser/WindowControlItem.h"
#include "base/Text.h"
#include "core/model/ItemNodes.h"

#include "core/browser/Browser.h"
#include "core/browser/BrowserDocument.h"
#include "core/browser/BrowserList.h"
#include "core/browser/DesktopWindowCapability.h"
#include "core/browser/PageCapability.h"
#include "core/engine/PlayDocument.h"
#include "core/model/PropertyFields.h"
#include "core/model/ScriptDocument.h"
#include "platform/desktop/DesktopDisplay.h"
#include "base/Logging.h"

#include <boost/algorithm/string/trim.hpp>

#include <cstdint>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(
    WindowControlItem, "WindowControlItem", WindowControlItem::SCHEMA | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

namespace {
// What is closed, then what is focused: "Close Popup Windows, Focus Main Window".
std::wstring windowControlItemLabel(const WindowControlItem& item)
{
    // For example, closing the window "help" and focusing "main" gives "Close Browser help, Focus
    // Window main". With nothing to close and the focus unchanged the label stays empty.
    std::wstring label;
    if (item.getTargetType() == WindowControlItem::TARGET_ALL_POPUPS)
        label = L"Close Popup Windows";
    else if (item.getTargetType() != WindowControlItem::TARGET_NONE)
        label = item.getTargetWindow().empty() ? std::wstring(L"Close Active Browser")
                                               : format(L"Close Browser %s", item.getTargetWindow());
    // The comma is added only after a closing part. One operand has to be a std::wstring, because
    // two plain literals cannot be joined with +.
    if (item.getFocusType() == WindowControlItem::FOCUS_MAIN)
        label += (label.empty() ? L"" : L", ") + std::wstring(L"Focus Main Window");
    else if (item.getFocusType() == WindowControlItem::FOCUS_NAMED)
        label += (label.empty() ? L"" : L", ") + std::wstring(L"Focus Window ") + item.getFocusWindowName();
    return label;
}
} // namespace

// Its node: "P&lay" and a separator.
OSTREL_DESCRIBE_NODE(WindowControlItem,
    { .labelOf = nodeLabel<&windowControlItemLabel>,
        .menuId = 412,
        .pageId = 407,
        .image = 42,
        .play = NodePlay::PlayItem })

log4cpp::Category& WindowControlItem::log = logCategory("WindowControlItem");

namespace {

// The window of this program's own display with that title (else that class); only $DISPLAY is
// ever opened, whatever the script names.
std::optional<desktop::DesktopWindow> desktopWindow(desktop::DesktopDisplay* display, const std::wstring& name)
{
    // A display that could not be opened and an empty name both give no window. A result therefore
    // implies a display, which lets the callers use the display pointer without a further test.
    return display && !name.empty() ? display->findWindow(name) : std::nullopt;
}

// The address only identifies a browser in log lines; no browser is logged as a null address.
unsigned long addressOf(const Browser* browser)
{
    return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(browser));
}

} // namespace

WindowControlItem::WindowControlItem() { propertyTable().declare(); }

WindowControlItem::WindowControlItem(ScriptDocument* document)
    : Playable(document)
{
    // Repeated in both constructors, so that an item has its properties declared whichever way it
    // was made.
    propertyTable().declare();
}

WindowControlItem::~WindowControlItem() = default;

const PropertyTable<WindowControlItem>& WindowControlItem::propertyTable()
{
    using P = ItemProperty<WindowControlItem>;
    // The gates tell from which schema a property is stored: targetType from 2, the two focus
    // properties from 3. A script of schema 2 thus holds no focus choice, and its items keep
    // FOCUS_NONE. The name of the window to close is not in this table; it is read through
    // getTargetWindow.
    static const P properties[] = {
        P(L"targetType", &WindowControlItem::m_targetType, TARGET_ACTIVE).since(FormatGate::Schema, 2),
        P(L"focusType", &WindowControlItem::m_focusType, FOCUS_NONE).since(FormatGate::Schema, 3),
        P(L"focusWindowName", &WindowControlItem::m_focusWindowName, L"").since(FormatGate::Schema, 3),
    };
    static const PropertyTable<WindowControlItem> table(L"WindowControlItem", properties);
    return table;
}

// The three radio captions, separated by "|", pair up in order with the three choiceIds. The
// window name can be edited only while focusType is FOCUS_NAMED.
OSTREL_DESCRIBE_FIELDS(WindowControlItem,
    FieldPage { .caption = L"Window Control",
        .templateId = 407,
        .intro = L"The Window Control tool allows you to close or focus any open browser window as part of your "
                 L"script.\n"
                 L"By default the active browser window is closed. To close another window, set the target window "
                 L"under the playing properties. A name that no browser window has names a window of the desktop by "
                 L"its title or class." },
    {
        { L"targetType",
            { .control = FieldControl::Radio,
                .controlId = 1093,
                .choices = L"Active / Target Window|All Popup Windows|Don't Close Any Windows",
                .group = L"Close Window",
                .choiceIds = { 1093, 1094, 1095 },
                .stacked = true } },
        { L"focusType",
            { .control = FieldControl::Radio,
                .controlId = 1096,
                .choices = L"Main Browser Window|Popup Window|Leave Focus Unchanged",
                .group = L"Focus Window",
                .choiceIds = { 1096, 1097, 1098 },
                .stacked = true } },
        { L"focusWindowName",
            { .control = FieldControl::Text,
                .controlId = 1483,
                .enabledBy = L"focusType",
                .enabledValue = WindowControlItem::FOCUS_NAMED,
                .group = L"Focus Window",
                .placeholder = L"Enter window name or : followed by window number" } },
    })

void WindowControlItem::serializePayload(CXArchive& archive, unsigned version)
{
    // The base part comes first. This order is the stored layout, so changing it would make
    // existing scripts unreadable.
    Playable::serializePayload(archive, version);
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

bool WindowControlItem::execute()
{
    // Closing goes first, so the focus is settled among the windows that remain and is not upset
    // by a window closing afterwards.
    closeWindows();
    focusWindow();
    // Reported as done in every case, even when no window was found to close or focus.
    return true;
}

void WindowControlItem::closeWindows()
{
    switch (m_targetType) {
    case TARGET_ACTIVE: {
        // Once there is a target browser the desktop is left alone; the lookup by title or class
        // below is for names that yield no browser.
        if (Browser* browser = getTargetBrowser()) {
            if (auto* window = browser->as<PageCapability>())
                window->close();
            return;
        }
        ScriptDocument* document = getDocument();
        // Variables are expanded before trimming, so blanks that come from a variable's value are
        // removed too. Without a document the name is taken as written.
        const std::wstring name
            = boost::algorithm::trim_copy(document ? document->expandVariables(getTargetWindow()) : getTargetWindow());
        const std::unique_ptr<desktop::DesktopDisplay> display = desktop::DesktopDisplay::open();
        // When nothing on the desktop has the name either, the step goes on without a warning.
        if (const std::optional<desktop::DesktopWindow> window = desktopWindow(display.get(), name)) {
            logInfo(log, L"Closing desktop window %s", window->title);
            display->close(window->id);
        }
        return;
    }
    case TARGET_ALL_POPUPS: {
        ScriptDocument* document = getDocument();
        BrowserDocument* browsers = document ? document->find<BrowserDocument>() : nullptr;
        // The walk runs over a copy of the list: a popup showing a message box stays open and is
        // not tried again.
        if (BrowserList* list = browsers ? browsers->getBrowserList() : nullptr)
            list->visitPopups([](Browser* browser) {
                if (auto* window = browser->as<PageCapability>())
                    window->close();
            });
        return;
    }
    case TARGET_NONE:
        logInfo(log, CLOSE_NONE_TEXT);
        return;
    default:
        // An unknown value, for instance from a damaged script, closes nothing; the focus half
        // still runs.
        logError(log, UNKNOWN_TARGET_TEXT, static_cast<long>(m_targetType));
        return;
    }
}

void WindowControlItem::focusWindow()
{
    ScriptDocument* document = getDocument();
    if (!document)
        return;
    Browser* browser = nullptr;
    switch (m_focusType) {
    case FOCUS_MAIN:
        // Without a browser document the browser stays null, which is logged as such and ends the
        // method after the switch.
        if (auto* browsers = document->find<BrowserDocument>())
            browser = browsers->getPrimaryBrowser();
        logInfo(log, FOCUS_MAIN_TEXT, addressOf(browser));
        break;
    case FOCUS_NAMED: {
        // Browsers take precedence over desktop windows, so a desktop window of the same name is
        // reached only when no browser answers to it.
        browser = getPlayDocument()->findBrowser(m_focusWindowName);
        if (browser) {
            logInfo(log, FOCUS_NAMED_TEXT, m_focusWindowName, addressOf(browser));
            break;
        }
        const std::unique_ptr<desktop::DesktopDisplay> display = desktop::DesktopDisplay::open();
        if (const std::optional<desktop::DesktopWindow> window = desktopWindow(display.get(), m_focusWindowName)) {
            logInfo(log, FOCUS_NAMED_TEXT, m_focusWindowName, static_cast<unsigned long>(window->id));
            display->activate(window->id);
            // Leaves here because a desktop window is no Browser: it can be activated but cannot
            // become the active browser in the list.
            return;
        }
        warning(NO_FOCUS_WINDOW_TEXT, m_focusWindowName);
        return;
    }
    case FOCUS_NONE:
        logInfo(log, FOCUS_NONE_TEXT);
        return;
    default:
        return;
    }
    if (!browser)
        return;
    // Two separate effects: the list's active browser changes for the program, and the window is
    // raised on the screen. The second is skipped for a browser without a desktop window, which
    // still becomes the active one.
    if (auto* browsers = document->find<BrowserDocument>())
        if (BrowserList* list = browsers->getBrowserList())
            list->setActiveBrowser(browser);
    if (auto* window = browser->as<DesktopWindowCapability>())
        window->bringWindowToFront();
}

} // namespace ostrel
