/*
 * Keeps the main window's menu, shortcuts and tool bar as three constant tables and hands them
 * out. The menu and the tool bar go out as views of the tables in row order, while the shortcuts
 * are first worked into one entry per command, without the key sequences that an earlier row has
 * taken. The tables are tied together only by command numbers: rows with the same number send the
 * same command, whatever their texts say. All texts are literals, so the views handed out stay
 * valid for the whole run.
 */
#include "ui/shell/CommandTable.h"

#include <algorithm>
#include <set>
#include <string>

namespace ostrel::commands {

namespace {

// The menu rows name their top-level menu by these constants, so a caption changed here changes
// for all its rows at once. The ampersand stands before the mnemonic letter.
constexpr std::wstring_view FILE_MENU = L"&File";
constexpr std::wstring_view EDIT_MENU = L"&Edit";
constexpr std::wstring_view VIEW_MENU = L"&View";
constexpr std::wstring_view TOOLS_MENU = L"&Tools";
constexpr std::wstring_view PREFERENCES_MENU = L"&Preferences";
constexpr std::wstring_view HELP_MENU = L"&Help";

// Row order is menu order, and the rows of a submenu stand together: the five "Save &As" rows make
// one submenu of File. A plain number is the same command as its Id name, 32946 being
// SEARCH_REPLACE and 32854 COOKIES, so look for both forms before changing a number. The text
// after a tab is only a label and binds no key. For F12 and Ctrl+Shift+P the key even sends
// another number than the menu row (32918 against 32990, 33019 against 32841), so each pair needs
// both numbers handled.
constexpr MainMenuEntry MAIN_MENU[] = {
    { FILE_MENU, L"", L"&New\tCtrl+N", FILE_NEW },
    { FILE_MENU, L"", L"&Open...\tCtrl+O", FILE_OPEN },
    { FILE_MENU, L"", L"&Save\tCtrl+S", FILE_SAVE },
    { FILE_MENU, L"Save &As", L"&New Ostrel Script...", FILE_SAVE_AS },
    { FILE_MENU, L"Save &As", L"&XML...", SAVE_XML },
    { FILE_MENU, L"Save &As", L"Summary Report...", SAVE_SUMMARY_REPORT },
    { FILE_MENU, L"Save &As", L"HTML &Report...", SAVE_HTML_REPORT },
    { FILE_MENU, L"Save &As", L"HTML &Documentation ...", SAVE_DOCUMENTATION },
    { FILE_MENU, L"", L"Export &Response Times...", EXPORT_RESPONSE_TIMES },
    { FILE_MENU, L"", L"&Export to JMeter...", EXPORT_JMETER },
    { FILE_MENU, L"", L"Scrip&t Properties ...", SCRIPT_PROPERTIES },
    { FILE_MENU, L"", L"", SEPARATOR },
    { FILE_MENU, L"", L"&Print...\tCtrl+P", FILE_PRINT },
    { FILE_MENU, L"", L"P&rint Setup...", FILE_PRINT_SETUP },
    { FILE_MENU, L"", L"", SEPARATOR },
    { FILE_MENU, L"", L"Recent File", RECENT_FILE },
    { FILE_MENU, L"", L"", SEPARATOR },
    { FILE_MENU, L"", L"E&xit", APP_EXIT },
    { EDIT_MENU, L"", L"&Undo\tCtrl+Z", EDIT_UNDO },
    { EDIT_MENU, L"", L"&Redo\tCtrl+Y", EDIT_REDO },
    { EDIT_MENU, L"", L"", SEPARATOR },
    { EDIT_MENU, L"", L"Cu&t\tCtrl+X", EDIT_CUT },
    { EDIT_MENU, L"", L"&Copy\tCtrl+C", EDIT_COPY },
    { EDIT_MENU, L"", L"&Paste\tCtrl+V", EDIT_PASTE },
    { EDIT_MENU, L"", L"", SEPARATOR },
    { EDIT_MENU, L"", L"&Search/Replace\tF3", 32946 },
    { VIEW_MENU, L"", L"&Toolbar", VIEW_TOOLBAR },
    { VIEW_MENU, L"", L"&Status Bar", VIEW_STATUS_BAR },
    { VIEW_MENU, L"", L"Browser Bar", BROWSER_BAR },
    { VIEW_MENU, L"", L"Script T&ree\tF8", SCRIPT_TREE },
    { VIEW_MENU, L"", L"&Problem Annotions", PROBLEM_ANNOTATIONS },
    { VIEW_MENU, L"", L"S&ummary View\tF9", SUMMARY_VIEW },
    { VIEW_MENU, L"", L"&Cookies ...", 32854 },
    { VIEW_MENU, L"Report", L"Detail &Report", DETAIL_REPORT },
    { VIEW_MENU, L"Report", L"&Summary Report", SUMMARY_REPORT },
    { VIEW_MENU, L"Report", L"Re&view Report", REVIEW_REPORT },
    { VIEW_MENU, L"", L"S&erver Log File", SERVER_LOG_FILE },
    { VIEW_MENU, L"", L"&DOM Window", DOM_WINDOW },
    { VIEW_MENU, L"", L"Variables\tCtrl-Alt-V", VARIABLES },
    { VIEW_MENU, L"", L"Tools\tCtrl-T", TOOLS },
    { VIEW_MENU, L"", L"Toggle Views On / Off\tF12", TOGGLE_VIEWS },
    { VIEW_MENU, L"", L"Show All Views", SHOW_ALL_VIEWS },
    { VIEW_MENU, L"", L"Sychronize Content", SYNCHRONIZE_CONTENT },
    { TOOLS_MENU, L"", L"&Create Hostname Variable...", CREATE_HOSTNAME_VARIABLE },
    { TOOLS_MENU, L"", L"&Run Background Threads...", 32812 },
    { TOOLS_MENU, L"&Data Source", L"Attach &Variable Source...", ATTACH_VARIABLE_SOURCE },
    { TOOLS_MENU, L"&Data Source", L"R&eset Data Source", RESET_DATA_SOURCE },
    { TOOLS_MENU, L"&Data Source", L"Data Source Settings...", DATA_SOURCE_SETTINGS },
    { TOOLS_MENU, L"&Data Source", L"&Clear", CLEAR_DATA_SOURCE },
    { TOOLS_MENU, L"", L"Clear Responses\tCtrl-K", CLEAR_RESPONSES },
    { TOOLS_MENU, L"", L"Reload &Stylesheets", RELOAD_STYLESHEETS },
    { TOOLS_MENU, L"", L"Reload T&emplates", 33014 },
    { TOOLS_MENU, L"Capture Screenshot", L"100%", 32862 },
    { TOOLS_MENU, L"Capture Screenshot", L"50%", 32865 },
    { TOOLS_MENU, L"Capture Screenshot", L"25%", 32866 },
    { TOOLS_MENU, L"", L"Edit Current Page &Source\tCtrl-J", 32886 },
    { TOOLS_MENU, L"", L"Edit and Monitor Page Source\tCtrl-Shift-J", 32961 },
    { TOOLS_MENU, L"", L"Add Asser&tion for Selection\tCtrl-Alt-A", 32903 },
    { TOOLS_MENU, L"", L"Add In&verse Assertion\tCtrl-Alt-Shift-A", 32905 },
    { TOOLS_MENU, L"", L"Add Variable Setter for Selection\tCtrl-Alt-Shift-V", 33022 },
    { TOOLS_MENU, L"", L"Schedule Execution ...", SCHEDULE },
    { PREFERENCES_MENU, L"", L"P&references...\tCtrl-Shift-P", PREFERENCES },
    { HELP_MENU, L"", L"Contents...", HELP_CONTENTS },
    { HELP_MENU, L"", L"&Tutorial", TUTORIAL },
    { HELP_MENU, L"", L"Check for Updates ...", CHECK_FOR_UPDATES },
    { HELP_MENU, L"", L"&About Ostrel...", APP_ABOUT },
};

// Order counts here: when two rows hold the same keys, effectiveAccelerators() keeps the first. A
// command may have several rows, as EDIT_COPY has with Ctrl+C and Ctrl+Ins, and its keys keep the
// order of those rows.
constexpr Accelerator ACCELERATORS[] = {
    { "F8", SCRIPT_TREE },
    { "F9", SUMMARY_VIEW },
    { "F6", PLAY_SINGLE_REQUEST },
    { "F3", 32946 },
    { "F1", HELP_CONTENTS },
    { "F6", 57680 }, // shadowed by the first F6
    { "F2", RECORD },
    { "F12", TOGGLE_VIEWS_KEY },
    { "F4", OPEN_LOWER_PANE },
    { "Ctrl+K", CLEAR_RESPONSES },
    { "Ctrl+Space", CLEAR_LOG_VIEW },
    { "Ctrl+F5", PLAY_ALL },
    { "Ctrl+J", 32886 },
    { "Ctrl+C", EDIT_COPY },
    { "Ctrl+Ins", EDIT_COPY },
    { "Ctrl+X", EDIT_CUT },
    { "Ctrl+V", EDIT_PASTE },
    { "Ctrl+Y", EDIT_REDO },
    { "Ctrl+Z", EDIT_UNDO },
    { "Ctrl+N", FILE_NEW },
    { "Ctrl+O", FILE_OPEN },
    { "Ctrl+P", FILE_PRINT },
    { "Ctrl+S", FILE_SAVE },
    { "Ctrl+R", 33010 },
    { "Ctrl+Return", REPLAY_REQUEST },
    { "Ctrl+D", DOM_WINDOW },
    { "Ctrl+L", SERVER_LOG_FILE },
    { "Ctrl+T", TOOLS },
    { "Alt+Backspace", EDIT_UNDO },
    { "Alt+D", 33008 },
    { "Ctrl+Alt+A", 32903 },
    { "Ctrl+Alt+M", 32896 },
    { "Ctrl+Alt+Right", PLAY },
    { "Ctrl+Alt+N", RECORD_MODE },
    { "Ctrl+Alt+Space", STOP },
    { "Ctrl+Alt+Down", 32955 },
    { "Ctrl+Alt+Up", 32954 },
    { "Ctrl+Alt+V", VARIABLES },
    { "Ctrl+Alt+B", 168 },
    { "Shift+Del", EDIT_CUT },
    { "Shift+Ins", EDIT_PASTE },
    { "Shift+F6", 57681 },
    { "Shift+F2", 33031 },
    { "Shift+Return", 33038 },
    { "Ctrl+Shift+S", NEW_STEP },
    { "Ctrl+Shift+F5", REWIND_AND_PLAY },
    { "Ctrl+Shift+Left", REWIND },
    { "Ctrl+Shift+J", 32961 },
    { "Ctrl+Shift+M", 32959 },
    { "Ctrl+Shift+P", PREFERENCES_KEY },
    { "Ctrl+Shift+Return", REPLAY_CURRENT },
    { "Ctrl+Shift+L", SHOW_PROGRAM_LOG },
    { "Ctrl+Shift+R", SHOW_REQUEST_LOG },
    { "Ctrl+Shift+Alt+V", 33022 },
    { "Ctrl+Shift+Alt+A", 32905 },
    { "F5", PLAY },
};

// The shortcuts in the tips are written by hand and not taken from the accelerator table: if
// RECORD moves away from F2, its tip here has to be changed too.
constexpr ToolBarButton TOOL_BAR[] = {
    { FILE_NEW, L"New" },
    { FILE_OPEN, L"Open" },
    { FILE_SAVE, L"Save" },
    { EDIT_CUT, L"Cut" },
    { EDIT_COPY, L"Copy" },
    { EDIT_PASTE, L"Paste" },
    { FILE_PRINT, L"Print" },
    { APP_ABOUT, L"About" },
    { NEW_SUITE, L"Create a New Suite" },
    { NEW_TEST, L"Create a New Test" },
    { NEW_STEP, L"Create New Step" },
    { RECORD, L"Record On/Off (F2)" },
    { STOP, L"Stop Playing (Ctrl-Alt-Space)" },
    { PLAY, L"Play (F5)" },
    { PLAY_ALL, L"Play All" },
    { REWIND, L"Rewind (Ctrl+Shift+Left)" },
    { PLAY_SINGLE_REQUEST, L"Play Single Request (F6)" },
    { RECORD_MODE, L"Toggle Record Mode (Ctrl-Alt-N)" },
    { 32862, L"Capture Screenshot" },
    { 32868, L"Capture Form" },
    { 32903, L"Add Assertion for Selection" },
    { 33022, L"Add Variable Setter for Selection" },
    { SCHEDULE, L"Schedule Execution" },
    { 32912, L"Timing Report" },
    { SYNCHRONIZE_CONTENT, L"Synchronize Content" },
};

} // namespace

// The span takes its length from the array, so a new row needs no count to be updated.
std::span<const MainMenuEntry> mainMenu() { return MAIN_MENU; }

std::span<const ToolBarButton> toolBar() { return TOOL_BAR; }

// Walks the table once, drops the rows whose keys are taken and groups the rest by command.
// Commands come out in the order of their first kept row, so SCRIPT_TREE (F8) leads. PLAY gets
// Ctrl+Alt+Right before F5, because its F5 row is the last of the table. A command whose rows are
// all shadowed gets no entry at all, as happens to 57680.
std::vector<CommandKeys> effectiveAccelerators()
{
    std::vector<CommandKeys> result;
    // Views are enough as set keys, since they point at the literals of the table.
    std::set<std::string_view> taken;
    for (const Accelerator& accelerator : ACCELERATORS) {
        // insert() reports false in second when the keys are already there, which skips the second
        // F6 row. The comparison is by text, so the same modifiers written in another order would
        // pass as different keys; keep to one spelling.
        if (!taken.insert(accelerator.keys).second)
            continue;
        // A linear search keeps the result in table order, which a map sorted by number would
        // lose, and the table is short.
        auto found = std::find_if(
            result.begin(), result.end(), [&](const CommandKeys& keys) { return keys.id == accelerator.id; });
        // The first kept row of a command opens its entry and later ones add to it: EDIT_UNDO
        // starts with Ctrl+Z and gets Alt+Backspace some rows later.
        if (found == result.end())
            result.push_back({ accelerator.id, { accelerator.keys } });
        else
            found->keys.push_back(accelerator.keys);
    }
    return result;
}

} // namespace ostrel::commands
