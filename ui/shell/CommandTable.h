#pragma once
// The main window's commands as data: the menu (texts as the program has always shown them, a
// tab before the shortcut's text) and the accelerator table. Menus, tool bar and shortcuts refer
// to a command by its number only; the frame registers one handler per number.

#include <span>
#include <string_view>
#include <vector>

namespace ostrel::commands {

// The numbers the frame and the document handle (the menu holds more, disabled until built).
enum Id : int {
    SEPARATOR = 0,
    BROWSER_BAR = 105,
    NEW_SUITE = 143,
    NEW_STEP = 32771,
    PLAY = 32773,
    PLAY_SINGLE_REQUEST = 32774,
    RECORD = 32777,
    REWIND = 32778,
    STOP = 32779,
    CREATE_HOSTNAME_VARIABLE = 32808,
    RUN_BACKGROUND_THREADS = 32812,
    EXPORT_JMETER = 32811,
    CLEAR_RESPONSES = 32820,
    RECORD_MODE = 32823,
    ATTACH_VARIABLE_SOURCE = 32826,
    RESET_DATA_SOURCE = 32827,
    DATA_SOURCE_SETTINGS = 32828,
    EXPORT_RESPONSE_TIMES = 32832,
    REPLAY_REQUEST = 32836,
    REPLAY_CURRENT = 32837,
    PLAY_ALL = 32839,
    PREFERENCES = 32841,
    CLEAR_DATA_SOURCE = 32848,
    PREFERENCES_KEY = 33019,
    RELOAD_STYLESHEETS = 32845,
    SCRIPT_TREE = 32874,
    SUMMARY_VIEW = 32875,
    DETAIL_REPORT = 32876,
    SAVE_XML = 32880,
    SAVE_HTML_REPORT = 32881,
    SERVER_LOG_FILE = 32883,
    DOM_WINDOW = 32906,
    SCHEDULE = 32911,
    TOGGLE_VIEWS_KEY = 32918,
    TUTORIAL = 32945,
    SEARCH_REPLACE = 32946,
    CHECK_FOR_UPDATES = 32958,
    NEW_TEST = 32972,
    PROBLEM_ANNOTATIONS = 32987,
    SHOW_ALL_VIEWS = 32988,
    SYNCHRONIZE_CONTENT = 32992,
    TOGGLE_VIEWS = 32990,
    SUMMARY_REPORT = 33016,
    SAVE_SUMMARY_REPORT = 33018,
    ADD_VARIABLE_SETTER_FOR_SELECTION = 33022,
    OPEN_LOWER_PANE = 33029,
    SHOW_PROGRAM_LOG = 33033,
    SHOW_REQUEST_LOG = 33034,
    CLEAR_LOG_VIEW = 33036,
    SCRIPT_PROPERTIES = 33042,
    VARIABLES = 32948,
    COOKIES = 32854,
    CAPTURE_FORM = 32868,
    EDIT_PAGE_SOURCE = 32886,
    ADD_ASSERTION_FOR_SELECTION = 32903,
    ADD_INVERSE_ASSERTION_FOR_SELECTION = 32905,
    MONITOR_PAGE_SOURCES = 32959,
    EDIT_AND_MONITOR_PAGE_SOURCE = 32961,
    RELOAD_TEMPLATES = 33014,
    TOOLS = 32952,
    SAVE_DOCUMENTATION = 33043,
    REVIEW_REPORT = 33044,
    REWIND_AND_PLAY = 33045,
    FILE_NEW = 57600,
    FILE_OPEN = 57601,
    FILE_SAVE = 57603,
    FILE_SAVE_AS = 57604,
    FILE_PRINT = 57607,
    FILE_PRINT_SETUP = 57606,
    RECENT_FILE = 57616,
    EDIT_COPY = 57634,
    EDIT_CUT = 57635,
    EDIT_PASTE = 57637,
    EDIT_UNDO = 57643,
    EDIT_REDO = 57644,
    APP_ABOUT = 57664,
    APP_EXIT = 57665,
    HELP_CONTENTS = 57670,
    VIEW_TOOLBAR = 59392,
    VIEW_STATUS_BAR = 59393,
};

struct MainMenuEntry {
    std::wstring_view menu; // top-level menu text
    std::wstring_view submenu; // empty: directly in the menu
    std::wstring_view text; // empty for a separator
    int id;
};

// A key sequence in Qt's portable text and the command it sends.
struct Accelerator {
    std::string_view keys;
    int id;
};

// A button of the main tool bar: its command and the tool tip it shows.
struct ToolBarButton {
    int id;
    std::wstring_view tip;
};

// The main menu in order.
[[nodiscard]] std::span<const MainMenuEntry> mainMenu();
// The main tool bar's buttons in order (no separators).
[[nodiscard]] std::span<const ToolBarButton> toolBar();
// The keys of each command as the table assigns them, the shadowed duplicates left out.
struct CommandKeys {
    int id;
    std::vector<std::string_view> keys;
};
[[nodiscard]] std::vector<CommandKeys> effectiveAccelerators();

} // namespace ostrel::commands
