/*
 * Gathers window captions into a list and looks through it in order for the configured text. The
 * search window type chooses the source: the target browser, every top-level window of the
 * display, or the one window with a given title. A search that finds nothing becomes a failed
 * result, while a missing browser or an unknown type is thrown. The settings are described once in
 * the property table, which serialization uses, and the field page refers to its entries by the
 * same names.
 */
#include "core/browser/WindowTextCheck.h"
#include "core/model/ItemNodes.h"

#include "core/browser/Browser.h"
#include "core/browser/DesktopWindowCapability.h"
#include "core/engine/Playable.h"
#include "core/model/PropertyFields.h"
#include "core/model/RegexUtils.h"
#include "platform/desktop/DesktopDisplay.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(WindowTextCheck, "WindowTextCheck", 1 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

namespace {
// "Check for window caption [pattern] %s", then " in Browser" or " in Window %s".
std::wstring windowTextCheckLabel(const WindowTextCheck& check)
{
    // With the text "Error", no regular expression and another window named "Login", the label
    // reads "Check for window caption Error in Window Login". Every type except the browser one
    // takes the "in Window" ending, an unknown number included.
    std::wstring label = format(
        check.getUseRegex() ? L"Check for window caption pattern %s" : L"Check for window caption %s", check.getText());
    label += check.getSearchWindowType() != WindowTextCheck::WINDOW_TYPE_BROWSER
        ? format(L" in Window %s", check.getSearchWindowName())
        : std::wstring(L" in Browser");
    return label;
}
} // namespace

// Its node; a check plays only inside its assertion.
OSTREL_DESCRIBE_NODE(
    WindowTextCheck, { .labelOf = nodeLabel<&windowTextCheckLabel>, .menuId = 432, .pageId = 432, .image = 86 })

log4cpp::Category& WindowTextCheck::log = logCategory("WindowTextCheck");

namespace {

// The captions of the window and of every window below it.
std::vector<std::wstring> captionsOf(desktop::DesktopDisplay& display, const desktop::DesktopWindow& window)
{
    // The window's own title goes in first, so it is tried before those below it and the list has
    // an entry even when the window has no descendants.
    std::vector<std::wstring> captions { window.title };
    for (const desktop::DesktopWindow& below : display.descendants(window.id))
        captions.push_back(below.title);
    return captions;
}

} // namespace

WindowTextCheck::WindowTextCheck() { propertyTable().declare(); }

WindowTextCheck::WindowTextCheck(ScriptDocument* document)
    : CheckItem(document)
{
    propertyTable().declare();
}

WindowTextCheck::~WindowTextCheck() = default;

const PropertyTable<WindowTextCheck>& WindowTextCheck::propertyTable()
{
    using P = ItemProperty<WindowTextCheck>;
    // Both objects are static and built once, on the first call, and the rows last as long as the
    // table made from them. The names must stay equal to those in the field page below. The type
    // and regex rows repeat the initial values of their members in the header, so change both
    // together.
    static const P properties[] = {
        P(L"text", &WindowTextCheck::m_text, L""),
        P(L"searchWindowType", &WindowTextCheck::m_searchWindowType, WINDOW_TYPE_BROWSER),
        P(L"useRegex", &WindowTextCheck::m_useRegex, false),
        P(L"searchWindowName", &WindowTextCheck::m_searchWindowName, L""),
        P(L"windowClass", &WindowTextCheck::m_windowClass, L""),
    };
    static const PropertyTable<WindowTextCheck> table(L"WindowTextCheck", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(WindowTextCheck,
    FieldPage { .caption = L"Window Caption Check", .templateId = 432, .order = FieldOrder::Listed },
    {
        { L"text",
            { .label = L"Window Text",
                .control = FieldControl::Text,
                .controlId = 1461,
                .refusedEmpty = L"Please enter a non-blank value for the window text to search for!",
                .refusedOnlyWhenBlank = true } },
        { L"useRegex", { .label = L"Use Regex Match", .control = FieldControl::Check, .controlId = 1462 } },
        { L"windowClass",
            { .label = L"Type of Element",
                .control = FieldControl::TextChoice,
                .controlId = 1460,
                .choices = L"Any|Button|Text Field",
                .editable = true } },
        // Where to look: inside the browser, or in another window named by its title ("Desktop" for all).
        { L"searchWindowType",
            { .control = FieldControl::Radio,
                .controlId = 1465,
                .choices = L"Inside Browser|Other Window",
                .choiceIds = { 1465, 1464 },
                .stacked = true } },
        { L"searchWindowName",
            { .control = FieldControl::Text,
                .controlId = 1463,
                .enabledBy = L"searchWindowType",
                .enabledValue = WindowTextCheck::WINDOW_TYPE_OTHER } },
    })

void WindowTextCheck::serializePayload(CXArchive& archive, unsigned version)
{
    // The inherited part goes before this class's own properties. This order is part of the stored
    // layout, so swapping the two steps would change the archive format.
    ScriptItem::serializePayload(archive, version);
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

// The pointer leads into the caller's list, so it holds only while that list lives unchanged. An
// empty list gives null.
const std::wstring* WindowTextCheck::findCaption(const std::vector<std::wstring>& captions) const
{
    for (const std::wstring& caption : captions) {
        // Without a regular expression the whole caption must be equal, case included: the text
        // "Error" matches neither "error" nor "Error 404".
        const bool matches = m_useRegex ? MiscUtils::checkRegexMatch(caption, m_text, MiscUtils::RegexCase::Sensitive)
                                        : caption == m_text;
        if (matches)
            return &caption;
    }
    return nullptr;
}

std::unique_ptr<CheckResult> WindowTextCheck::check(Playable* context)
{
    // A null context is treated like a context without a browser.
    Browser* browser = context ? context->getTargetBrowser() : nullptr;
    // The browser is required for every search type, even when only other windows of the display
    // are searched.
    if (!browser)
        throw GenericException(std::wstring(NO_BROWSER_TEXT));
    std::vector<std::wstring> captions;
    if (m_searchWindowType == WINDOW_TYPE_BROWSER) {
        auto* window = browser->as<DesktopWindowCapability>();
        // A browser that offers no desktop window fails the check with a warning instead of
        // throwing, so the caller still gets a result.
        if (!window) {
            context->warning(NOT_A_WINDOW_TEXT);
            return result(false, std::wstring(BROWSER_UNAVAILABLE_TEXT));
        }
        captions = window->getWindowCaptions();
    } else if (m_searchWindowType == WINDOW_TYPE_OTHER) {
        // Only this program's own display: a script names windows, never displays.
        const std::unique_ptr<desktop::DesktopDisplay> display = desktop::DesktopDisplay::open();
        // This name is tested before the titles, so a window that is itself titled "Desktop"
        // cannot be picked alone. If the display could not be opened, the list stays empty and the
        // check ends as not found.
        if (m_searchWindowName == DESKTOP_NAME) {
            if (display)
                for (const desktop::DesktopWindow& window : display->topLevelWindows())
                    for (std::wstring& caption : captionsOf(*display, window))
                        captions.push_back(std::move(caption));
        } else {
            std::optional<desktop::DesktopWindow> named;
            if (display)
                for (const desktop::DesktopWindow& window : display->topLevelWindows())
                    if (window.title == m_searchWindowName) {
                        // The copy outlives the loop. When several windows share the title, the
                        // first one listed is used and the others are not searched.
                        named = window;
                        break;
                    }
            // This also covers a display that could not be opened, since nothing was named then;
            // below this point the display is not null.
            if (!named)
                return result(false, format(NOT_FOUND_WINDOW_TEXT, m_searchWindowName));
            captions = captionsOf(*display, *named);
        }
    } else {
        throw GenericException(format(UNKNOWN_TYPE_TEXT, static_cast<long>(m_searchWindowType)));
    }
    // The match points into the local list, so its text is logged before the function returns.
    if (const std::wstring* found = findCaption(captions)) {
        logInfo(log, FOUND_LOG_TEXT, *found);
        return result(true, std::wstring(FOUND_TEXT));
    }
    return result(false, format(NOT_FOUND_TEXT, m_text));
}

} // namespace ostrel
