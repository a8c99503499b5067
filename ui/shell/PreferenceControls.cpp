/*
 * Holds the preference pages' layout as constant data: a table of control rows and a list of
 * user-agent texts, handed out through two accessor functions. Rows of one page stand together and
 * in display order, so moving a row moves its control. The page captions and preference names come
 * from PreferenceTable.h, while the labels, ranges, tool tips and file filters are written here.
 * No row belongs to the "Variables" page, which the preference sheet builds from another class.
 */
#include "ui/shell/PreferenceControls.h"

#include "app/shell/PreferenceTable.h"

#include <limits>

namespace ostrel::prefs {

namespace {

// The upper limit for numbers that have no narrower one of their own, such as the response body
// size. ControlRow keeps its limits as int, so a row can't state a larger one.
constexpr int INT_MAX_VALUE = std::numeric_limits<int>::max();
// Qt's filter syntax: entries are separated by ";;" and each has its patterns in parentheses. The
// dialog starts with the first entry, so style sheets are listed first and "All Files" is the way
// to one with another extension.
constexpr std::wstring_view STYLESHEET_FILTER = L"Stylesheets (*.xsl);;All Files (*)";
// For rows where no extension can be expected: the editor, the diff program and the server's log
// file.
constexpr std::wstring_view ANY_FILE_FILTER = L"All Files (*)";
// Used by the SaveFile row, where the user names a file to be written rather than picking an
// existing one.
constexpr std::wstring_view LOG_FILE_FILTER = L"Log Files (*.log);;All Files (*)";

using enum ControlKind;

// Fields are filled by position, so a row that needs a late one spells out those before it:
// START_PAGE passes 0, 0 and three {} to reach its file filter. A Radio row's maximum is its last
// index, so "Suite|Test|Step" goes with 0 to 2, and LOG_THRESHOLD needs four choices and four tool
// tips for 0 to 3. `enabledBy` must name a Check row of the same page. An empty label leaves the
// control to the row above, as the listener's port follows "Host / Port". A suffix completes the
// label: "Wait", the edit, " ms for browser activity...".
constexpr ControlRow ROWS[] = {
    { GENERAL, START_PAGE, OpenFile, L"Start Page:", 0, 0, {}, {}, {}, STYLESHEET_FILTER },
    { GENERAL, LOAD_PREVIOUS, Check, L"Load previous script on startup?" },
    { GENERAL, SUMMARY_STYLE_SHEET, OpenFile, L"Summary View:", 0, 0, {}, {}, {}, STYLESHEET_FILTER },
    { GENERAL, SHOW_SUMMARY_DESCRIPTIONS, Check, L"Show Descriptions in Summary View" },
    { GENERAL, ENABLE_CUSTOM_USER_AGENT, Check, L"Custom user agent?" },
    { GENERAL, CUSTOM_USER_AGENT, UserAgents, L"", 0, 0, ENABLE_CUSTOM_USER_AGENT },
    { GENERAL, UNDO_LEVELS, Number, L"Undo Levels:", 0, 10000 },
    { GENERAL, XMLHTTPREQUEST_INTERCEPTION, Check, L"Enable XMLHttpRequest Interception" },
    { GENERAL, AUTOMATION_ALLOWED_ORIGINS, Text, L"Pages that may call Ostrel (origins such as https://host:port):" },
    { GENERAL, ROOT_ITEM_TYPE, Radio, L"Preferred Root Item", 0, 2, {}, {}, L"Suite|Test|Step" },
    { GENERAL, ENABLE_RECORDING_ON_STARTUP, Check, L"Enable Recording on Startup?" },
    { GENERAL, SYNCHRONIZE_URL_BAR, Check, L"Synchronize URL Bar with browser Location" },
    { GENERAL, AUTO_DETECT_PLUGINS, Check, L"Auto-Detect and Offer to Install Ostrel Plugins" },
    { GENERAL, SAVE_RESPONSES, TriStateCheck, L"Save Responses with Scripts?" },
    { GENERAL, MRU_SIZE, Number, L"Recent File List Size:", 0, 16 },
    { GENERAL, UPDATE_CHECKS, Check, L"Check for updates (contacts the update server)" },
    { GENERAL, UPDATE_SERVER, Text, L"Update Server:", 0, 0, UPDATE_CHECKS },

    { PLAYING, SHOW_STATISTICS_IN_TREE, Check, L"Show page timing and size in tree" },
    { PLAYING, SUPPRESS_POPUPS, Check, L"Security Dialogs" },
    { PLAYING, SUPPRESS_JSCRIPT_ERRORS, Check, L"Javascript Error Dialogs" },
    { PLAYING, DISMISS_PRINT_DIALOGS, Check, L"Print Dialogs" },
    { PLAYING, FORCE_RESYNCHRONIZATION, Check, L"Force resynchronization of browser content", 0, 0, {},
        L"Causes the browser to always check with the server for new versions of content.\r\nUse this option if "
        L"you have problems with cached content appearing unchanged\r\nafter you have modified  it on the "
        L"server." },
    { PLAYING, REGISTER_POPUPS, Check, L"Register Popups as Global Browsers", 0, 0, {},
        L"Check this option if Ostrel windows should be allowed to\r\n interact with other browser and Ostrel "
        L"instances on your desktop" },
    { PLAYING, DISABLE_RESPONSE_RECORDING, Check, L"Disable Response Recording", 0, 0, {},
        L"Check this option to prevent Ostrel from recording responses" },
    { PLAYING, ENABLE_DIRECT_DOWNLOADS, Hidden, L"Allow direct download of non-native content" },
    { PLAYING, RESULTS_LISTENER_HOST, Text, L"External MSHTML Results Listener Host / Port" },
    { PLAYING, RESULTS_LISTENER_PORT, Number, L"", 100, 65535 },
    { PLAYING, INCOMPLETE_PAGE_QUIESCENCE_TIME, Number, L"Quiescense time for Incomplete Pages (ms)", 0,
        INT_MAX_VALUE },
    { PLAYING, MAXIMUM_RESPONSE_BODY_SIZE, Number, L"Largest response body kept by the Raw engine (bytes)", 1024,
        INT_MAX_VALUE },
    { PLAYING, ENABLE_ADVANCED_TRACING, Check, L"Enable advanced tracing" },

    { PROGRAMS, EDITOR_PATH, OpenFile, L"Text Editor/Viewer:", 0, 0, {}, {}, {}, ANY_FILE_FILTER },
    { PROGRAMS, DIFF_PROGRAM, OpenFile, L"Diff Program:", 0, 0, {}, {}, {}, ANY_FILE_FILTER },
    { PROGRAMS, DIFF_CAPTURE_OUTPUT, Check, L"Capture and display diff output" },
    { PROGRAMS, {}, Note, L"In order for Ostrel to send Emails, you must fill out the following fields:" },
    { PROGRAMS, SMTP_SERVER, Text, L"SMTP Server:" },
    { PROGRAMS, SMTP_FROM_ADDRESS, Text, L"From Address:" },
    { PROGRAMS, SMTP_DISPLAY_NAME, Text, L"Display Name:" },

    { RECORDING, RECORD_JAVASCRIPT_REQUESTS, Check, L"Record Javascript Requests" },
    { RECORDING, RECORD_PASSIVE_NAVIGATIONS, Check, L"Record Passive Navigations" },
    { RECORDING, RECORD_PASSIVE_NAVIGATION_TIMEOUT, Number, L"Wait", 0, 32000, {}, {}, {}, {},
        L" ms for browser activity before recording passive navigations" },
    { RECORDING, MAXIMUM_CAPTURE_SIZE, Number, L"Maximum In-Memory Response Capture Size:", 1024, 1073741824 },
    { RECORDING, RECORD_XHR_REQUESTS, Check, L"Record XMLHTTPRequests (AJAX) Requests as Top Level Requests" },
    { RECORDING, RECORD_FILTERS, FilterList, L"Record Filters" },
    { RECORDING, AUTO_MASK_FORM_FIELDS, Check, L"Automatically Mask Generated Ids in Form Field Names" },

    { DEVELOPER_SETTINGS, {}, Note,
        L"These settings control where Ostrel looks for the source files of your pages when you use the script "
        L"tree's Locate Source command." },
    { DEVELOPER_SETTINGS, DOCUMENT_ROOT, Folder, L"Location where document sources are stored:" },
    { DEVELOPER_SETTINGS, ENABLE_SERVER_LOG_CAPTURE, Check, L"Enable capture of server log file" },
    { DEVELOPER_SETTINGS, SERVER_LOG_FILE_LOCATION, OpenFile, L"Server Log File Location:", 0, 0,
        ENABLE_SERVER_LOG_CAPTURE, {}, {}, ANY_FILE_FILTER },
    { DEVELOPER_SETTINGS, LABEL_MANUAL_SCREEN_SHOTS, Check, L"Add Labels to Manual Screen Shots" },
    { DEVELOPER_SETTINGS, LEGACY_REPORT_XML, Check, L"Generate Reports using Legacy Ostrel XML" },

    { LOGGING, ENABLE_LOGGING, Check, L"Enable Logging", 0, 0, {},
        L"Check this option to cause Ostrel to enable the log file" },
    { LOGGING, LOGFILE_LOCATION, SaveFile, L"Location", 0, 0, ENABLE_LOGGING,
        L"The location where the log file should be written to.\r\nMake sure you have permission to save files to "
        L"this location. If\r\n you change this item you must restart Ostrel for it to take effect.",
        {}, LOG_FILE_FILTER },
    { LOGGING, LOG_THRESHOLD, Radio, L"Log Threshold", 0, 3, ENABLE_LOGGING,
        L"Enables all log messages including Debug information.  A big log file will be generated, and Ostrel "
        L"might run more slowly|Enables informational messages, error messages and also messages you generate "
        L"yourself|Enables only error messages and messages that you generate yourself|Enables only messages you "
        L"generate yourself using the JScript info function or the OLE Interface",
        L"Debug|Info|Error|My Messages Only" },
};

// A few public identifications of browsers and tools; any other text may be typed.
constexpr std::wstring_view USER_AGENTS[] = {
    L"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)",
    L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36",
    L"Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0",
    L"Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148",
    L"Opera/8.0 (Windows 98; U; en)",
    L"curl/7.88.1",
    L"wget 1.1",
};

} // namespace

// The span points at the static table, so it stays valid for the whole run and nothing is copied.
// It covers the rows of all pages in one sequence; a caller that wants a single page has to
// compare each row's `page`.
std::span<const ControlRow> controlRows() { return ROWS; }

// Also a view of static data, in table order. The entries are suggestions for the UserAgents
// control, so a stored text need not be among them.
std::span<const std::wstring_view> userAgentPresets() { return USER_AGENTS; }

} // namespace ostrel::prefs
