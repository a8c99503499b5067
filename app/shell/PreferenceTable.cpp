/*
 * Holds one constant table of sheet pages and one of preferences, and builds page objects from
 * them. The tables are joined by caption: a preference row names its page, and makeStandardPages
 * scans the preference table once for each page, registering the rows that match. Row order
 * therefore becomes sheet order and binding order. The span accessors expose the same static data,
 * so their results stay valid while the program runs.
 */
#include "app/shell/PreferenceTable.h"

namespace ostrel::prefs {

namespace {

// A caption is also the key that preference rows are matched on, so it must stay unique here: a
// repeated one would bind the same preferences on two pages, and a lookup by name would reach only
// the first.
constexpr PageDefinition PAGES[] = {
    { 145, GENERAL },
    { 159, PLAYING },
    { 225, PROGRAMS },
    { 413, RECORDING },
    { 255, VARIABLES }, // the built-in variables: binds no setting
    { 158, DEVELOPER_SETTINGS },
    { 242, LOGGING },
};

constexpr auto INT = PreferenceKind::Int;
constexpr auto STRING = PreferenceKind::String;

// A row's caption must be one from PAGES; with any other text no page would bind the preference
// and the store could not answer for it. The 0 in a STRING row only fills the field, since
// makeStandardPages does not read it for text.
constexpr PreferenceDefinition PREFERENCES[] = {
    { GENERAL, START_PAGE, STRING, 0 },
    { GENERAL, LOAD_PREVIOUS, INT, 0 },
    { GENERAL, SUMMARY_STYLE_SHEET, STRING, 0 },
    { GENERAL, SHOW_SUMMARY_DESCRIPTIONS, INT, 0 },
    { GENERAL, ENABLE_CUSTOM_USER_AGENT, INT, 0 },
    { GENERAL, CUSTOM_USER_AGENT, STRING, 0 },
    { GENERAL, UNDO_LEVELS, INT, 0 }, // see UNDO_LEVELS_INITIAL
    { GENERAL, XMLHTTPREQUEST_INTERCEPTION, INT, 1 },
    { GENERAL, AUTOMATION_ALLOWED_ORIGINS, STRING, 0 },
    { GENERAL, ROOT_ITEM_TYPE, INT, 0 },
    { GENERAL, ENABLE_RECORDING_ON_STARTUP, INT, 1 },
    { GENERAL, SYNCHRONIZE_URL_BAR, INT, 1 },
    { GENERAL, AUTO_DETECT_PLUGINS, INT, 1 },
    { GENERAL, SAVE_RESPONSES, INT, 2 },
    { GENERAL, MRU_SIZE, INT, 5 },
    { GENERAL, UPDATE_CHECKS, INT, 0 },
    { GENERAL, UPDATE_SERVER, STRING, 0 },
    { PLAYING, SHOW_STATISTICS_IN_TREE, INT, 0 },
    { PLAYING, PLAY_DELAY, INT, 0 },
    { PLAYING, SUPPRESS_POPUPS, INT, 0 },
    { PLAYING, SUPPRESS_JSCRIPT_ERRORS, INT, 0 },
    { PLAYING, FORCE_RESYNCHRONIZATION, INT, 0 },
    { PLAYING, REGISTER_POPUPS, INT, 0 },
    { PLAYING, DISABLE_RESPONSE_RECORDING, INT, 0 },
    { PLAYING, ENABLE_DIRECT_DOWNLOADS, INT, 0 },
    { PLAYING, RESULTS_LISTENER_PORT, INT, 16452 },
    { PLAYING, RESULTS_LISTENER_HOST, STRING, 0 },
    { PLAYING, INCOMPLETE_PAGE_QUIESCENCE_TIME, INT, 3500 },
    { PLAYING, MAXIMUM_RESPONSE_BODY_SIZE, INT, 64 * 1024 * 1024 },
    { PLAYING, DISMISS_PRINT_DIALOGS, INT, 0 },
    { PLAYING, ENABLE_ADVANCED_TRACING, INT, 0 },
    { PROGRAMS, EDITOR_PATH, STRING, 0 },
    { PROGRAMS, DIFF_PROGRAM, STRING, 0 },
    { PROGRAMS, DIFF_CAPTURE_OUTPUT, INT, 0 },
    { PROGRAMS, SMTP_SERVER, STRING, 0 },
    { PROGRAMS, SMTP_FROM_ADDRESS, STRING, 0 },
    { PROGRAMS, SMTP_DISPLAY_NAME, STRING, 0 },
    { RECORDING, RECORD_JAVASCRIPT_REQUESTS, INT, 0 },
    { RECORDING, RECORD_PASSIVE_NAVIGATIONS, INT, 1 },
    { RECORDING, RECORD_PASSIVE_NAVIGATION_TIMEOUT, INT, 500 },
    { RECORDING, MAXIMUM_CAPTURE_SIZE, INT, 1572863 },
    { RECORDING, RECORD_XHR_REQUESTS, INT, 1 },
    { RECORDING, RECORD_FILTERS, STRING, 0 },
    { RECORDING, AUTO_MASK_FORM_FIELDS, INT, 0 },
    { DEVELOPER_SETTINGS, DOCUMENT_ROOT, STRING, 0 },
    { DEVELOPER_SETTINGS, SERVER_LOG_FILE_LOCATION, STRING, 0 },
    { DEVELOPER_SETTINGS, ENABLE_SERVER_LOG_CAPTURE, INT, 0 },
    { DEVELOPER_SETTINGS, LABEL_MANUAL_SCREEN_SHOTS, INT, 1 },
    { DEVELOPER_SETTINGS, LEGACY_REPORT_XML, INT, 0 },
    { LOGGING, ENABLE_LOGGING, INT, 0 },
    { LOGGING, LOGFILE_LOCATION, STRING, 0 }, // the logging set-up supplies its own default path
    { LOGGING, LOG_THRESHOLD, INT, 0 },
};

} // namespace

std::span<const PageDefinition> pageDefinitions() { return PAGES; }

std::span<const PreferenceDefinition> preferenceDefinitions() { return PREFERENCES; }

std::vector<std::unique_ptr<PreferencePage>> makeStandardPages()
{
    std::vector<std::unique_ptr<PreferencePage>> pages;
    for (const PageDefinition& pageDefinition : PAGES) {
        auto page = std::make_unique<PreferencePage>(pageDefinition.dialogId, std::wstring(pageDefinition.caption));
        for (const PreferenceDefinition& preference : PREFERENCES) {
            // Compares the caption's text, not its address. The Variables page matches no row, yet
            // it is still added below, so the sheet keeps its place for it.
            if (preference.page != pageDefinition.caption)
                continue;
            // Only numbers hand over a default, for example 3500 for the quiescence time;
            // registerString takes the name alone. The kind chosen here also decides which getter
            // and setter of the store will find the preference.
            if (preference.kind == PreferenceKind::Int)
                page->registerInt(std::wstring(preference.name), preference.defaultValue);
            else
                page->registerString(std::wstring(preference.name));
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

} // namespace ostrel::prefs
