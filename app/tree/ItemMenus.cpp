/*
 * Keeps the popup menus of the tree's nodes as constant data under their menu numbers, and the
 * keyboard shortcuts of the tree's commands in a second table. A caller gets its own copy of a
 * menu from loadItemMenu, may append to it or change entries, and can look up a command in it,
 * submenus included, through one recursive search. Both tables are built on first use and never
 * change afterwards. Nothing here carries out a command: entries hold only ids, texts and an
 * enabled state.
 */
#include "app/tree/ItemMenus.h"

#include <map>

namespace ostrel {

namespace {
using namespace itemcommands;

// Play is 204 here, as in the INHERITED_STEP menu, and not ItemHandler::COMMAND_PLAY (32817). Ids
// belong to the menu and not to the text: "Increment..." is 301 here but 32824 in the REQUEST
// menu, while 32798 reads "Sibling Step" here and "Step..." there. Check both menus before reusing
// an id. The closing separator divides these entries from the shared ones appended later.
MenuEntries stepMenu()
{
    return {
        MenuEntry::command(204, L"&Play"),
        MenuEntry::command(PLAY_ALL, L"Play All"),
        MenuEntry::command(SET_PLAY_POSITION, L"&Set Play Marker Here"),
        MenuEntry::command(32792, L"Record Here"),
        MenuEntry::submenu(L"Add",
            { MenuEntry::command(32983, L"Test ..."), MenuEntry::command(32813, L"Child Step"),
                MenuEntry::command(32798, L"Sibling Step"), MenuEntry::command(301, L"Increment..."),
                MenuEntry::command(202, L"Cookie Killer..."), MenuEntry::command(207, L"JScript..."),
                MenuEntry::command(32825, L"Assertion..."), MenuEntry::command(300, L"Variable Setter ...") }),
        MenuEntry::submenu(L"M&onitoring",
            { MenuEntry::command(32891, L"&Monitor"), MenuEntry::command(32922, L"Dependencies ..."),
                MenuEntry::command(32895, L"&Clear Dependencies") }),
        MenuEntry::command(32809, L"&Merge Up"),
        MenuEntry::command(32939, L"Convert to Thread Item"),
        MenuEntry::command(32978, L"Convert to Test"),
        MenuEntry::separator(),
    };
}

// An entry whose command this program cannot carry out yet: shown, greyed.
MenuEntry greyed(MenuEntry entry)
{
    // The entry was taken by value, so only this copy is disabled. It keeps its kind and id, so
    // findCommand still finds it; callers that care must look at enabled.
    entry.enabled = false;
    return entry;
}

// A menu of "P&lay" and a separator, shared by many playable items.
MenuEntries playMenu() { return { MenuEntry::command(PLAY, L"P&lay"), MenuEntry::separator() }; }

// The reference stays valid until the program ends, and the table behind it is const, so menus are
// adapted on copies only.
const std::map<unsigned, MenuEntries>& menus()
{
    // Each number may have one row: of two rows with the same key the map keeps one and drops the
    // other without a message. An "&" marks the letter after it as the access key, so "P&lay"
    // answers to L and "&Play" to P. Rows holding only a separator are deliberate content too:
    // they give a menu that exists, unlike a number of 0.
    static const std::map<unsigned, MenuEntries> table {
        { itemmenus::PLAY, { MenuEntry::command(PLAY, L"P&lay") } },
        { itemmenus::REQUEST,
            { MenuEntry::command(32784, L"Play"), MenuEntry::command(SET_PLAY_POSITION, L"Set Play Marker Here"),
                MenuEntry::submenu(L"Insert",
                    { MenuEntry::command(32798, L"Step..."), MenuEntry::command(32824, L"Increment..."),
                        MenuEntry::command(32815, L" J&Script..."), MenuEntry::command(32830, L"Assertion..."),
                        MenuEntry::command(212, L"Variable Setter...") }),
                MenuEntry::command(32835, L"Add &Parameter..."),
                MenuEntry::submenu(
                    L"Source", { MenuEntry::command(32794, L"Locate ..."), MenuEntry::command(32890, L"Monitor") }),
                MenuEntry::command(32814, L"&Clear Responses"), MenuEntry::separator() } },
        { itemmenus::STEP, stepMenu() },
        { itemmenus::RESPONSE,
            { MenuEntry::command(32810, L"&View Source"), MenuEntry::command(32914, L"View in &Browser"),
                MenuEntry::command(32878, L"View &Log File Section"), MenuEntry::command(32849, L"View &Diff") } },
        { itemmenus::EXECUTE, { MenuEntry::command(PLAY, L"P&lay"), MenuEntry::separator() } },
        { itemmenus::SPIDER,
            { MenuEntry::command(PLAY, L"P&lay"), MenuEntry::command(32920, L"Show Plan ..."),
                MenuEntry::command(32910, L"&Reset"), MenuEntry::separator() } },
        { itemmenus::TOOL_REFERENCE, { MenuEntry::command(PLAY, L"P&lay"), MenuEntry::command(EXPAND, L"Expand") } },
        { itemmenus::TEST,
            { MenuEntry::command(32969, L"Play Whole Test"), MenuEntry::command(PLAY, L"P&lay"),
                MenuEntry::command(32981, L"Add Child Step ..."), MenuEntry::command(32967, L"Save as Template"),
                MenuEntry::command(32974, L"Edit Template ..."), MenuEntry::command(32976, L"Refresh Template"),
                MenuEntry::separator() } },
        { itemmenus::PARAMETER,
            { MenuEntry::command(32796, L"Add as &Variable"), MenuEntry::command(32804, L"Add &Linked Variable") } },
        { itemmenus::NAVIGATION,
            { MenuEntry::command(PLAY, L"&Play"), MenuEntry::command(33007, L"Highlight Element") } },
        { itemmenus::INCREMENT, { MenuEntry::command(PLAY, L"Play") } },
        { itemmenus::ASSERTION, { MenuEntry::command(PLAY, L"P&lay"), MenuEntry::command(33026, L"Invert Checks") } },
        { itemmenus::VARIABLE_SETTER, { MenuEntry::command(PLAY, L"&Play"), MenuEntry::command(32816, L"&Delete") } },
        { itemmenus::SAVE, playMenu() },
        { itemmenus::CLICK, playMenu() },
        { itemmenus::FORM_PART, { MenuEntry::command(32846, L"View...") } },
        { itemmenus::TIMER, playMenu() },
        { itemmenus::FORM_POPULATOR,
            { MenuEntry::command(PLAY, L"P&lay"), MenuEntry::command(32856, L"Recapture Values") } },
        { itemmenus::FORM_VALUE,
            { MenuEntry::command(32996, L"Add Linked Variable"), MenuEntry::command(33054, L"&Highlight Element") } },
        { itemmenus::RESPONSES, { MenuEntry::separator() } },
        { itemmenus::DATA_SOURCE,
            { MenuEntry::command(PLAY, L"P&lay"), MenuEntry::command(SAVE_AS_TOOL, L"Save to Toolbox") } },
        { itemmenus::RESPONSE_ERROR, { MenuEntry::separator() } },
        { itemmenus::SCHEDULE, playMenu() },
        { itemmenus::THREAD_ITEM,
            { MenuEntry::command(PLAY, L"P&lay"), MenuEntry::command(32926, L"Stop Threads"),
                MenuEntry::command(32924, L"Record Here"), MenuEntry::command(32944, L"Save Data ...") } },
        { itemmenus::CONTENT_CHECK, { MenuEntry::separator(), MenuEntry::command(33024, L"Invert") } },
        { itemmenus::RESPONSE_CHECK, { MenuEntry::separator() } },
        // A summary check plays only inside its assertion: its "P&lay" has nothing to carry out.
        { itemmenus::SUMMARY_CHECK, { greyed(MenuEntry::command(PLAY, L"P&lay")), MenuEntry::separator() } },
        { itemmenus::VARIABLE_CHECK, { MenuEntry::separator() } },
        { itemmenus::DOWNLOAD_HANDLER, { MenuEntry::separator() } },
        { itemmenus::CUSTOM,
            { MenuEntry::command(PLAY, L"P&lay"), MenuEntry::separator(), MenuEntry::command(32851, L"Expand"),
                MenuEntry::command(32853, L"Update Toolbox") } },
        { itemmenus::SCREEN_SHOT, playMenu() },
        { itemmenus::CAPTURE, { MenuEntry::command(32861, L"Copy to Clipboard"), MenuEntry::separator() } },
        { itemmenus::BITMAP_CHECK, { MenuEntry::separator() } },
        { itemmenus::JSCRIPT_CHECK, { MenuEntry::separator() } },
        { itemmenus::SCRIPT_HOST, playMenu() },
        { itemmenus::COOKIE_KILLER, playMenu() },
        { itemmenus::KEYS, playMenu() },
        { itemmenus::WINDOW_CONTROL, playMenu() },
        { itemmenus::MESSAGE_BOX, playMenu() },
        { itemmenus::WINDOW_TEXT_CHECK, { MenuEntry::separator() } },
        { itemmenus::INHERITED_STEP,
            { MenuEntry::command(204, L"&Play"), MenuEntry::command(SET_PLAY_POSITION, L"&Set Play Marker Here"),
                MenuEntry::command(32971, L"Override/Implement ...") } },
    };
    return table;
}
} // namespace

MenuEntry MenuEntry::command(unsigned id, std::wstring text)
{
    // The values go by position: kind, id, text, child entries, enabled. The other two makers use
    // the same order, so a change to the members of MenuEntry must be carried through all three.
    return { Kind::Command, id, std::move(text), {}, true };
}

MenuEntry MenuEntry::separator() { return { Kind::Separator, 0, {}, {}, true }; }

// A submenu has id 0, as it gives no command itself; its entries are moved in and can hold
// submenus in turn, which the search below follows to any depth.
MenuEntry MenuEntry::submenu(std::wstring text, std::vector<MenuEntry> entries)
{
    return { Kind::Submenu, 0, std::move(text), std::move(entries), true };
}

// Tells two cases apart: 0 gives nullopt, meaning the node has no menu, while a number the table
// lacks gives an empty menu, to which entries can still be added.
std::optional<MenuEntries> loadItemMenu(unsigned menuId)
{
    if (menuId == 0)
        return std::nullopt;
    const auto found = menus().find(menuId);
    // Both branches give a MenuEntries by value, so the caller receives a copy of the table's row.
    return found == menus().end() ? MenuEntries {} : found->second;
}

namespace {
// For const and non-const entries alike.
template <typename Entries> auto* findCommandIn(Entries& entries, unsigned command)
{
    // The type follows the constness of the list, giving a const or a plain entry pointer. front()
    // is only named for its type and never called, so an empty list is fine.
    decltype(&entries.front()) found = nullptr;
    for (auto& entry : entries) {
        // The kind is tested as well as the id, because separators and submenus carry id 0 and
        // would otherwise match a search for 0. This return must also stay ahead of the recursive
        // call: the compiler deduces the auto* result from it before the function can call itself.
        if (entry.kind == MenuEntry::Kind::Command && entry.id == command)
            return &entry;
        // The single "=" is an assignment: the result of the search inside the submenu is kept and
        // tested at once. The first match in display order wins. For 32813 in the step menu, the
        // four leading commands are passed over, then "Add" is entered and its second entry,
        // "Child Step", is returned.
        if (entry.kind == MenuEntry::Kind::Submenu && (found = findCommandIn(entry.entries, command)))
            return found;
    }
    // Reached only without a match, when found is null, since a non-null result has already been
    // returned.
    return found;
}
} // namespace

bool containsCommand(const MenuEntries& entries, unsigned command)
{
    return findCommandIn(entries, command) != nullptr;
}

// The pointer leads into the caller's own list, so it is lost once that list grows or is
// destroyed; null when the command is absent.
MenuEntry* findCommand(MenuEntries& entries, unsigned command) { return findCommandIn(entries, command); }

const std::vector<TreeKeyCommand>& treeKeyCommands()
{
    // Each row gives a command, its name and the key texts that trigger it. Some keys are listed
    // under two spellings, such as "Alt+Return" and "Alt+Enter", so that either text matches.
    // Names need not agree with the popup menus: the play position is "Set Play Position" here and
    // "Set Play Marker Here" there, so compare commands, not texts.
    static const std::vector<TreeKeyCommand> table {
        { EDIT_COPY, L"Copy", { L"Ctrl+C", L"Ctrl+Ins" } },
        { EDIT_CUT, L"Cut", { L"Ctrl+X", L"Shift+Del" } },
        { EDIT_PASTE, L"Paste", { L"Ctrl+V", L"Shift+Ins" } },
        { DELETE_ITEM, L"Delete", { L"Del" } },
        { PROPERTIES, L"Properties", { L"Alt+Return", L"Alt+Enter" } },
        { TOGGLE_BREAK_POINT, L"Toggle Break Point", { L"Ctrl+Alt+B" } },
        { RECORD_HERE, L"Record Here", { L"Shift+F2" } },
        { EDIT_DOCUMENTATION, L"Documentation", { L"Ctrl+Shift+D" } },
        { SET_PLAY_POSITION_KEY, L"Set Play Position", { L"Shift+Return", L"Shift+Enter" } },
    };
    return table;
}

} // namespace ostrel
