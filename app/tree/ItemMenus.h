#pragma once
// Popup menus of the script tree as data: the menus that handlers name by number, the commands
// every handler shares with their texts, and the keys that reach them in the tree. The program
// builds its widgets from these tables; tests read them without a display.

#include <optional>
#include <string>
#include <vector>

namespace ostrel {

namespace itemcommands {
// Commands of the popup menus and the tree's keys; the numbers are those the menus carry.
inline constexpr unsigned PLAY_ALL = 0;
inline constexpr unsigned TOGGLE_DISABLED = 164;
inline constexpr unsigned CLEAR_RESPONSES = 167;
inline constexpr unsigned TOGGLE_BREAK_POINT = 168;
inline constexpr unsigned PROPERTIES = 32786;
inline constexpr unsigned DELETE_ITEM = 32789;
inline constexpr unsigned SET_PLAY_POSITION = 32793;
inline constexpr unsigned PLAY = 32817;
inline constexpr unsigned SAVE_AS_TOOL = 32985;
inline constexpr unsigned EXPAND = 32999;
inline constexpr unsigned RECORD_HERE = 33031;
inline constexpr unsigned SET_PLAY_POSITION_KEY = 33038;
inline constexpr unsigned EDIT_COPY = 57634;
inline constexpr unsigned EDIT_CUT = 57635;
inline constexpr unsigned EDIT_PASTE = 57637;
// Ctrl+Shift+D: the documentation sheet of the selected item.
inline constexpr unsigned EDIT_DOCUMENTATION = 33060;
} // namespace itemcommands

namespace itemmenus {
// The menus by number, the one list of them: handlers' descriptions name their menu (menuId) from
// here, and the table of entries is keyed by the same names.
inline constexpr unsigned PLAY = 4;
inline constexpr unsigned REQUEST = 153;
inline constexpr unsigned STEP = 154;
inline constexpr unsigned RESPONSE = 165;
inline constexpr unsigned EXECUTE = 166;
inline constexpr unsigned SPIDER = 415;
inline constexpr unsigned TOOL_REFERENCE = 428;
inline constexpr unsigned TEST = 429;
inline constexpr unsigned INHERITED_STEP = 430;
inline constexpr unsigned PARAMETER = 155;
inline constexpr unsigned NAVIGATION = 162;
inline constexpr unsigned INCREMENT = 167;
inline constexpr unsigned ASSERTION = 168;
inline constexpr unsigned VARIABLE_SETTER = 210;
inline constexpr unsigned SAVE = 211;
inline constexpr unsigned CLICK = 400;
inline constexpr unsigned FORM_PART = 401;
inline constexpr unsigned TIMER = 405;
inline constexpr unsigned FORM_POPULATOR = 406;
inline constexpr unsigned FORM_VALUE = 407;
inline constexpr unsigned RESPONSES = 410;
inline constexpr unsigned DATA_SOURCE = 411;
inline constexpr unsigned RESPONSE_ERROR = 413;
inline constexpr unsigned ASSERTION_FAILURE = 414;
inline constexpr unsigned SCHEDULE = 417;
inline constexpr unsigned THREAD_ITEM = 418;
inline constexpr unsigned CONTENT_CHECK = 422;
inline constexpr unsigned RESPONSE_CHECK = 424;
inline constexpr unsigned SUMMARY_CHECK = 425;
inline constexpr unsigned VARIABLE_CHECK = 426;
inline constexpr unsigned DOWNLOAD_HANDLER = 433;
inline constexpr unsigned CUSTOM = 402;
inline constexpr unsigned LOADING_REQUEST = 156;
inline constexpr unsigned COOKIE_KILLER = 169;
inline constexpr unsigned KEYS = 404;
inline constexpr unsigned SCREEN_SHOT = 408;
inline constexpr unsigned CAPTURE = 409;
inline constexpr unsigned WINDOW_CONTROL = 412;
inline constexpr unsigned MESSAGE_BOX = 416;
inline constexpr unsigned BITMAP_CHECK = 423;
inline constexpr unsigned JSCRIPT_CHECK = 427;
inline constexpr unsigned SCRIPT_HOST = 431;
inline constexpr unsigned WINDOW_TEXT_CHECK = 432;
} // namespace itemmenus

struct MenuEntry {
    enum class Kind { Command, Separator, Submenu };

    [[nodiscard]] static MenuEntry command(unsigned id, std::wstring text);
    [[nodiscard]] static MenuEntry separator();
    [[nodiscard]] static MenuEntry submenu(std::wstring text, std::vector<MenuEntry> entries);

    Kind kind = Kind::Command;
    unsigned id = 0; // "Play All" is command 0: the kind tells a command from a separator
    std::wstring text;
    std::vector<MenuEntry> entries; // of a submenu
    bool enabled = true; // a command shown greyed out when false
    bool checked = false; // a command shown with a check mark when true
};
using MenuEntries = std::vector<MenuEntry>;

// The entries of a popup menu by its number, or nothing for 0 (no menu). A menu this table does
// not describe yet is empty, so that the entries every handler appends still show; the handler
// that owns it fills its row.
[[nodiscard]] std::optional<MenuEntries> loadItemMenu(unsigned menuId);
// Whether the entries (and their submenus) hold that command.
[[nodiscard]] bool containsCommand(const MenuEntries& entries, unsigned command);
// The first entry of that command in the entries or their submenus, or null.
[[nodiscard]] MenuEntry* findCommand(MenuEntries& entries, unsigned command);

// A command of the script tree reached by keys: its id and key sequences in the portable text
// form ("Ctrl+Alt+B"), the first one shown in menus.
struct TreeKeyCommand {
    unsigned id;
    const wchar_t* text;
    std::vector<const wchar_t*> keys;
};
// Every key of the tree's commands, one row per command.
[[nodiscard]] const std::vector<TreeKeyCommand>& treeKeyCommands();

namespace menutexts {
inline constexpr std::wstring_view SAVE_AS_TOOL = L"Save as Tool ...";
inline constexpr std::wstring_view CLEAR_RESPONSES = L"Clear Responses";
inline constexpr std::wstring_view TOGGLE_BREAK_POINT = L"Toggle Break Point";
inline constexpr std::wstring_view ENABLE = L"Enable";
inline constexpr std::wstring_view DISABLE = L"Disable";
inline constexpr std::wstring_view SET_PLAY_POSITION = L"Set Play Position Here";
inline constexpr std::wstring_view DELETE_ITEM = L"Delete";
inline constexpr std::wstring_view PROPERTIES = L"Properties";
} // namespace menutexts

} // namespace ostrel
