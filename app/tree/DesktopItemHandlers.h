#pragma once
// Handlers of the items that act beside the page: the cookie killer, the keystroke item, the
// message-box item, the window control item and the window caption check. Their menus are those
// of the menu table's numbers given here (each "P&lay" and a separator; the check's a separator).

#include "app/tree/CheckItemHandler.h"
#include "app/tree/ItemHandler.h"

#include <string>
#include <string_view>

namespace ostrel {

class CookieKiller;
class KeysItem;
class MessageBoxItem;
class WindowControlItem;
class WindowTextCheck;

class CookieKillerHandler : public ItemHandler {
public:
    static constexpr std::wstring_view LABEL = L"Kill Page Cookies";
    // Any id but 0: the sheet opens, with the playing and documentation pages alone.
    static constexpr int NO_OWN_PAGE = -1;
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::COOKIE_KILLER, .pageId = NO_OWN_PAGE, .image = 23, .play = PlayCommand::PlayItem
    };
    CookieKillerHandler(HandlerFactory& factory, CookieKiller& item);
    // The label stays "Kill Page Cookies".
    void updateLabel() override;
    // The item has no page of its own.
    void prepareSheet(SheetRequest& request) override;
};

class MessageBoxItemHandler : public ItemHandler {
public:
    static constexpr int IMAGE = 56;
    static constexpr int CASCADE_IMAGE = 85;
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::MESSAGE_BOX, .pageId = 411, .image = IMAGE, .play = PlayCommand::PlayItem
    };
    MessageBoxItemHandler(HandlerFactory& factory, MessageBoxItem& item);
    // "Confirm - " for a box with OK and Cancel, else "Message - ", then the message.
    void updateLabel() override;
    // A cascading item shows an image of its own.
    [[nodiscard]] int getImageIndex() override;

private:
    MessageBoxItem& m_item;
};

class KeysItemHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::KEYS, .pageId = 228, .image = 34, .play = PlayCommand::PlayItem
    };
    // Keys longer than this show cut, as do keys with a line break.
    static constexpr std::size_t SHOWN_KEYS = 50;
    KeysItemHandler(HandlerFactory& factory, KeysItem& item);
    // "Send Keys [...]" with the keys (cut at the first line break or at 50 characters), then the
    // delay and the window a background sender waits for.
    void updateLabel() override;

private:
    KeysItem& m_item;
};

class WindowControlItemHandler : public ItemHandler {
public:
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::WINDOW_CONTROL, .pageId = 407, .image = 42, .play = PlayCommand::PlayItem
    };
    WindowControlItemHandler(HandlerFactory& factory, WindowControlItem& item);
    // What is closed, then what is focused: "Close Popup Windows, Focus Main Window".
    void updateLabel() override;

private:
    WindowControlItem& m_item;
};

class WindowTextCheckHandler : public CheckItemHandler {
public:
    static constexpr Description DESCRIPTION { .menuId = itemmenus::WINDOW_TEXT_CHECK, .pageId = 432, .image = 86 };
    WindowTextCheckHandler(HandlerFactory& factory, WindowTextCheck& check);
    // "Check for window caption [pattern] %s", then " in Browser" or " in Window %s".
    void updateLabel() override;

private:
    WindowTextCheck& m_check;
};

} // namespace ostrel
