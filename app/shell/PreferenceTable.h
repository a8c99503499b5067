#pragma once
// Every preference the program keeps, with its page, kind and default: the one place their
// names are spelled. Callers ask the store (Preferences) by these names.

#include "app/shell/PreferencePage.h"

#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace ostrel::prefs {

// The captions of the preference sheet's pages.
inline constexpr std::wstring_view GENERAL = L"General";
inline constexpr std::wstring_view PLAYING = L"Playing";
inline constexpr std::wstring_view PROGRAMS = L"Programs";
inline constexpr std::wstring_view RECORDING = L"Recording";
inline constexpr std::wstring_view VARIABLES = L"Variables";
inline constexpr std::wstring_view DEVELOPER_SETTINGS = L"Developer Settings";
inline constexpr std::wstring_view LOGGING = L"Logging";

// "General"
inline constexpr std::wstring_view START_PAGE = L"Start Page";
inline constexpr std::wstring_view LOAD_PREVIOUS = L"Load Previous";
inline constexpr std::wstring_view SUMMARY_STYLE_SHEET = L"Summary Style Sheet";
inline constexpr std::wstring_view SHOW_SUMMARY_DESCRIPTIONS = L"Show Summary Descriptions";
inline constexpr std::wstring_view ENABLE_CUSTOM_USER_AGENT = L"Enable Custom User Agent";
inline constexpr std::wstring_view CUSTOM_USER_AGENT = L"Custom User Agent";
inline constexpr std::wstring_view UNDO_LEVELS = L"Undo Levels";
inline constexpr std::wstring_view XMLHTTPREQUEST_INTERCEPTION = L"XMLHttpRequest Interception";
// Origins (scheme://host[:port], separated by spaces) whose pages may call the program through
// the window property "ostrel"; none by default.
inline constexpr std::wstring_view AUTOMATION_ALLOWED_ORIGINS = L"Automation Allowed Origins";
inline constexpr std::wstring_view ROOT_ITEM_TYPE = L"Root Item Type"; // 0 suite, 1 test, 2 step
inline constexpr std::wstring_view ENABLE_RECORDING_ON_STARTUP = L"Enable Recording on Startup";
inline constexpr std::wstring_view SYNCHRONIZE_URL_BAR = L"Synchronize URL Bar";
inline constexpr std::wstring_view AUTO_DETECT_PLUGINS = L"Auto-Detect Plugins";
inline constexpr std::wstring_view SAVE_RESPONSES = L"Save Responses"; // 0 no, 1 yes, 2 ask
inline constexpr std::wstring_view MRU_SIZE = L"MRU Size";
// Consent to contact the update server (the update check and the first-start notification);
// off until the user turns it on.
inline constexpr std::wstring_view UPDATE_CHECKS = L"Update Checks";
// "http://host[:port]" or "https://..." of the update server; empty: none configured.
inline constexpr std::wstring_view UPDATE_SERVER = L"Update Server";
// "Playing"
inline constexpr std::wstring_view SHOW_STATISTICS_IN_TREE = L"Show Statistics In Tree";
inline constexpr std::wstring_view PLAY_DELAY = L"Play Delay";
inline constexpr std::wstring_view SUPPRESS_POPUPS = L"Suppress Popups";
inline constexpr std::wstring_view SUPPRESS_JSCRIPT_ERRORS = L"Suppress JScript Errors";
inline constexpr std::wstring_view FORCE_RESYNCHRONIZATION = L"Force Resynchronization";
inline constexpr std::wstring_view REGISTER_POPUPS = L"Register Popups";
inline constexpr std::wstring_view DISABLE_RESPONSE_RECORDING = L"Disable Response Recording";
inline constexpr std::wstring_view ENABLE_DIRECT_DOWNLOADS = L"Enable Direct Downloads";
inline constexpr std::wstring_view RESULTS_LISTENER_PORT = L"Results Listener Port";
inline constexpr std::wstring_view RESULTS_LISTENER_HOST = L"Results Listener Host";
inline constexpr std::wstring_view INCOMPLETE_PAGE_QUIESCENCE_TIME = L"Incomplete Page Quiescence Time"; // ms
// The most the raw engine keeps of one response body; what is over it is an error of the item.
inline constexpr std::wstring_view MAXIMUM_RESPONSE_BODY_SIZE = L"Maximum Response Body Size"; // bytes
inline constexpr std::wstring_view DISMISS_PRINT_DIALOGS = L"Dismiss Print Dialogs";
inline constexpr std::wstring_view ENABLE_ADVANCED_TRACING = L"Enable Advanced Tracing";
// "Programs"
inline constexpr std::wstring_view EDITOR_PATH = L"Editor Path";
inline constexpr std::wstring_view DIFF_PROGRAM = L"Diff Program";
inline constexpr std::wstring_view DIFF_CAPTURE_OUTPUT = L"Diff Capture Output";
inline constexpr std::wstring_view SMTP_SERVER = L"SMTP Server";
inline constexpr std::wstring_view SMTP_FROM_ADDRESS = L"SMTP From Address";
inline constexpr std::wstring_view SMTP_DISPLAY_NAME = L"SMTP Display Name";
// "Recording"
inline constexpr std::wstring_view RECORD_JAVASCRIPT_REQUESTS = L"Record JavaScript Requests";
inline constexpr std::wstring_view RECORD_PASSIVE_NAVIGATIONS = L"Record Passive Navigations";
inline constexpr std::wstring_view RECORD_PASSIVE_NAVIGATION_TIMEOUT = L"Record Passive Navigation Timeout"; // ms
inline constexpr std::wstring_view MAXIMUM_CAPTURE_SIZE = L"Maximum Capture Size"; // bytes
inline constexpr std::wstring_view RECORD_XHR_REQUESTS = L"Record XHR Requests";
// Regular expressions joined by U+0001.
inline constexpr std::wstring_view RECORD_FILTERS = L"Record Filters";
inline constexpr wchar_t RECORD_FILTERS_SEPARATOR = L'\x0001';
inline constexpr std::wstring_view AUTO_MASK_FORM_FIELDS = L"Auto Mask Form Fields";
// "Developer Settings"
inline constexpr std::wstring_view DOCUMENT_ROOT = L"Document Root"; // folders separated by ";"
inline constexpr std::wstring_view SERVER_LOG_FILE_LOCATION = L"Server Log File Location";
inline constexpr std::wstring_view ENABLE_SERVER_LOG_CAPTURE = L"Enable Server Log Capture";
inline constexpr std::wstring_view LABEL_MANUAL_SCREEN_SHOTS = L"Label Manual Screen Shots";
inline constexpr std::wstring_view LEGACY_REPORT_XML = L"Legacy Report XML";
// "Logging"
inline constexpr std::wstring_view ENABLE_LOGGING = L"Enable Logging";
inline constexpr std::wstring_view LOGFILE_LOCATION = L"Logfile Location";
// 0 Debug, 1 Info, 2 Error, 3 My Messages Only.
inline constexpr std::wstring_view LOG_THRESHOLD = L"Log Threshold";

// "Undo Levels" is bound with 0, but a store made while the setting is absent first writes this.
inline constexpr int UNDO_LEVELS_INITIAL = 10;

struct PageDefinition {
    int dialogId;
    std::wstring_view caption;
};

struct PreferenceDefinition {
    std::wstring_view page; // the caption of the page that binds it
    std::wstring_view name;
    PreferenceKind kind;
    int defaultValue; // for PreferenceKind::Int; text preferences default to the empty text
};

// The pages in sheet order; the store asks them in this order.
[[nodiscard]] std::span<const PageDefinition> pageDefinitions();
// Every preference in page order, and within a page in binding order.
[[nodiscard]] std::span<const PreferenceDefinition> preferenceDefinitions();
// Fresh pages holding every preference at its default, in sheet order.
[[nodiscard]] std::vector<std::unique_ptr<PreferencePage>> makeStandardPages();

} // namespace ostrel::prefs
