/*
 * Builds the tree labels, images and sheet pages for items that act on cookies, message boxes,
 * keystrokes and windows. Each handler composes its label from the item's current settings in
 * updateLabel(), which its constructor calls once so that the node has a text from the start.
 * Later changes to an item show only after updateLabel() has run again.
 */
#include "app/tree/DesktopItemHandlers.h"

#include "app/tree/HandlerRegistry.h"
#include "app/tree/PropertySheetHost.h"
#include "core/browser/CookieKiller.h"
#include "core/browser/KeysItem.h"
#include "core/browser/MessageBoxItem.h"
#include "core/browser/WindowControlItem.h"
#include "core/browser/WindowTextCheck.h"
#include "base/Text.h"

#include <algorithm>

namespace ostrel {

OSTREL_REGISTER_HANDLER(CookieKiller, CookieKillerHandler)
OSTREL_REGISTER_HANDLER(MessageBoxItem, MessageBoxItemHandler)
OSTREL_REGISTER_HANDLER(KeysItem, KeysItemHandler)
OSTREL_REGISTER_HANDLER(WindowControlItem, WindowControlItemHandler)
OSTREL_REGISTER_HANDLER(WindowTextCheck, WindowTextCheckHandler)

CookieKillerHandler::CookieKillerHandler(HandlerFactory& factory, CookieKiller& item)
    : ItemHandler(factory, item, DESCRIPTION)
{
    CookieKillerHandler::updateLabel();
}

void CookieKillerHandler::updateLabel() { m_label = std::wstring(LABEL); }

void CookieKillerHandler::prepareSheet(SheetRequest& request)
{
    // The nonzero id in the description lets the sheet open; here both the id and the Own entry
    // go, leaving the other pages.
    request.ownPage = 0;
    std::erase(request.pages, SheetPage::Own);
}

MessageBoxItemHandler::MessageBoxItemHandler(HandlerFactory& factory, MessageBoxItem& item)
    : ItemHandler(factory, item, DESCRIPTION)
    , m_item(item)
{
    MessageBoxItemHandler::updateLabel();
}

void MessageBoxItemHandler::updateLabel()
{
    // Only the lowest bit of the type counts: 33 has it set and gives "Confirm - ", 4 does not and
    // gives "Message - ".
    m_label = ((m_item.getType() & 1u) != 0 ? L"Confirm - " : L"Message - ") + m_item.getMessage();
}

int MessageBoxItemHandler::getImageIndex() { return m_item.getCascade() != 0 ? CASCADE_IMAGE : IMAGE; }

KeysItemHandler::KeysItemHandler(HandlerFactory& factory, KeysItem& item)
    : ItemHandler(factory, item, DESCRIPTION)
    , m_item(item)
{
    KeysItemHandler::updateLabel();
}

void KeysItemHandler::updateLabel()
{
    const std::wstring& keys = m_item.getKeys();
    // A line break decides the cut first: "abc", a break and "def" give cut 3 and the label "Send
    // Keys [abc...]".
    std::size_t cut = keys.find_first_of(L"\r\n");
    // The length limit applies only to keys without a line break: 60 such characters show the
    // first 50 and the dots.
    if (cut == std::wstring::npos && keys.size() >= SHOWN_KEYS)
        cut = SHOWN_KEYS;
    m_label = cut != std::wstring::npos && cut > 0 ? format(L"Send Keys [%s...]", keys.substr(0, cut))
                                                   : format(L"Send Keys [%s]", keys);
    // Delay and window caption are left out for an item that does not run in the background, even
    // when they are set.
    if (m_item.getRunInBackground()) {
        if (m_item.getDelaySeconds() > 0)
            m_label += format(L" after %d s ", static_cast<long>(m_item.getDelaySeconds()));
        if (!m_item.getWindowCaption().empty())
            m_label += format(L" to window %s", m_item.getWindowCaption());
    }
}

WindowControlItemHandler::WindowControlItemHandler(HandlerFactory& factory, WindowControlItem& item)
    : ItemHandler(factory, item, DESCRIPTION)
    , m_item(item)
{
    WindowControlItemHandler::updateLabel();
}

void WindowControlItemHandler::updateLabel()
{
    // The parts below are appended or left out by case, so the old text must go first or it would
    // remain in front.
    m_label.clear();
    if (m_item.getTargetType() == WindowControlItem::TARGET_ALL_POPUPS)
        m_label = L"Close Popup Windows";
    else if (m_item.getTargetType() != WindowControlItem::TARGET_NONE)
        m_label = m_item.getTargetWindow().empty() ? std::wstring(L"Close Active Browser")
                                                   : format(L"Close Browser %s", m_item.getTargetWindow());
    // The comma appears only after a closing part: with nothing to close the label is just "Focus
    // Main Window".
    if (m_item.getFocusType() == WindowControlItem::FOCUS_MAIN)
        m_label += (m_label.empty() ? L"" : L", ") + std::wstring(L"Focus Main Window");
    else if (m_item.getFocusType() == WindowControlItem::FOCUS_NAMED)
        m_label += (m_label.empty() ? L"" : L", ") + std::wstring(L"Focus Window ") + m_item.getFocusWindowName();
}

WindowTextCheckHandler::WindowTextCheckHandler(HandlerFactory& factory, WindowTextCheck& check)
    : CheckItemHandler(factory, check, DESCRIPTION)
    , m_check(check)
{
    WindowTextCheckHandler::updateLabel();
}

void WindowTextCheckHandler::updateLabel()
{
    // The pattern "Log.*" searched in the browser gives "Check for window caption pattern Log.* in
    // Browser".
    m_label = format(m_check.getUseRegex() ? L"Check for window caption pattern %s" : L"Check for window caption %s",
        m_check.getText());
    m_label += m_check.getSearchWindowType() != WindowTextCheck::WINDOW_TYPE_BROWSER
        ? format(L" in Window %s", m_check.getSearchWindowName())
        : std::wstring(L" in Browser");
}

} // namespace ostrel
