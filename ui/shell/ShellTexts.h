/*
 * Gives each message one constant that callers pass to the formatting and logging functions, so
 * the wording sits apart from the code that decides when to show it. Texts with placeholders are
 * printf-style formats: arguments fill them in order, %s with text and %d with a whole number, so
 * changing a placeholder means changing the callers too. Some texts are fragments made to be
 * placed inside another text. The constants are views of string literals, which live as long as
 * the program, so they can be kept without copying.
 */
#pragma once
// Texts the desktop program shows or logs: kept here once, byte for byte.

#include <string_view>

namespace ostrel::texts {

// What escaped an event handler, by kind; the number is the command id or the event's type.
inline constexpr std::wstring_view UNCAUGHT_EXCEPTION = L"Uncaught exception while executing (command=%d): %s";
// Takes the number first and the message second, like the text above, so a handler can switch
// between them without reordering arguments.
inline constexpr std::wstring_view REGEX_ERROR = L"Regex Error while executing (command=%d): %s";
inline constexpr std::wstring_view STD_EXCEPTION = L"Exception while executing (command=%d): %s";
// Takes the number alone: something caught without a known type has no message to pass.
inline constexpr std::wstring_view UNKNOWN_ERROR = L"Unknown error while executing (command=%d)";

// Two strings fill it in order; with UNTITLED as the first, the title begins "Untitled - Ostrel ".
inline constexpr std::wstring_view TITLE_FORMAT = L"%s - Ostrel %s";
// Brings its own dash but no space before it, so whatever it is appended to must supply the space.
inline constexpr std::wstring_view TITLE_RECORDING = L"- (recording)";
inline constexpr std::wstring_view UNTITLED = L"Untitled";

// The quotes belong to the text, so the name goes in bare: Login gives "Playing Step 'Login'".
inline constexpr std::wstring_view STATUS_PLAYING_STEP = L"Playing Step '%s'";
inline constexpr std::wstring_view STATUS_PLAYING = L"Playing";
inline constexpr std::wstring_view STATUS_RECORDING = L"Recording";
inline constexpr std::wstring_view STATUS_IDLE = L"Idle";

// Claims that the file does not exist, so it fits that case alone; the next text gives no cause
// and fits the other failures.
inline constexpr std::wstring_view FILE_NOT_FOUND = L"The script %s cannot be opened: there is no such file.";
inline constexpr std::wstring_view FILE_NOT_OPENED = L"The script %s cannot be opened.";
// Standard error of an unattended run that exits with a failure.
inline constexpr std::wstring_view RUN_ENDED_EARLY = L"Play ended before the end of the script: items were not played.";
// The full stop is already here, so a reason that ends with its own would show two.
inline constexpr std::wstring_view RUN_FAILED = L"The run failed: %s.";
// The placeholder stands for the reason, while in the next text it stands for the file; the two
// are not interchangeable although both take one string.
inline constexpr std::wstring_view EXPORT_FAILED = L"Unable to export document: %s";
inline constexpr std::wstring_view EXPORT_FAILED_NO_REASON = L"Unable to export the document to %s.";
inline constexpr std::wstring_view EXPORTING = L"Exporting to file %s";
// Serves both the log and the page itself, where it stands in place of the summary.
inline constexpr std::wstring_view SUMMARY_STYLESHEET_FAILED = L"The summary view cannot show the summary: %s";

// The proxy texts are logged by proxyFromEnvironment: this one before the file is looked at, then
// one of the next two if the file is missing or refused.
inline constexpr std::wstring_view PROXY_FILE_SETTING = L"Found proxy configuration file setting: %s";
inline constexpr std::wstring_view PROXY_FILE_MISSING = L"Proxy configuration file %s does not exist";
inline constexpr std::wstring_view PROXY_FILE_FAILED = L"Failed to read proxy configuration from file %s: %s";
// Also logged when the variable is set but empty, which counts as not set.
inline constexpr std::wstring_view NO_PROXY_SETTING = L"No proxy configuration environment variable found";

// Names the OK and Cancel buttons, so the box that shows it has to offer exactly these.
inline constexpr std::wstring_view DOCUMENT_ROOT_MISSING
    = L"It looks like you have not set your document path.\r\n\r\nTo edit the source for items in the tree, you must "
      L"tell Ostrel where to find the files by setting the Document Path.\r\n\r\nClick OK to do this now, or Cancel "
      L"to cancel the operation.";
inline constexpr std::wstring_view EDITOR_FAILED = L"The editor could not be started for %s.";
inline constexpr std::wstring_view SHOW_CONTENT_FAILED = L"Unable to show requested content: \r\n\r\n  %s";
inline constexpr std::wstring_view HELP_MISSING = L"The help page %s is not installed.";

// The browser view's first page.
inline constexpr std::wstring_view START_FILE_MISSING
    = L"Warning:  your start file could not be found.  Please check your settings";
inline constexpr std::wstring_view START_PAGE_LOADED = L"Start page %s loaded: %s";
inline constexpr std::wstring_view SPLASH_SHOWN = L"Showing the splash window";
inline constexpr std::wstring_view START_PAGE_FAILED = L"The start page %s could not be loaded";

// Whether the browser view's Chromium runs in its sandbox, decided before it starts.
inline constexpr std::wstring_view VIEW_SANDBOXED = L"The browser view runs in Chromium's sandbox";
// Ends in a colon and takes a reason such as the three below, which therefore start in lower case
// and have no full stop. The environment reason has a placeholder of its own and must be filled
// before it goes in here.
inline constexpr std::wstring_view VIEW_NOT_SANDBOXED = L"The browser view runs without Chromium's sandbox: %s";
inline constexpr std::wstring_view SANDBOX_ROOT = L"the program runs as root, where Chromium refuses its sandbox";
inline constexpr std::wstring_view SANDBOX_NO_NAMESPACES
    = L"the system offers no user namespaces, which Chromium's sandbox needs";
inline constexpr std::wstring_view SANDBOX_BY_ENVIRONMENT = L"the environment turns it off (%s)";
// How the windows and the browser view draw (see ViewGraphics).
inline constexpr std::wstring_view GRAPHICS_DEVICE
    = L"The windows and the browser view draw through the graphics device";
inline constexpr std::wstring_view GRAPHICS_BY_ENVIRONMENT = L"The environment chooses how the windows draw (%s)";
// Built like the sandbox text: one of the two reasons below completes it, and the one about OpenGL
// has its own placeholder to fill first.
inline constexpr std::wstring_view GRAPHICS_SOFTWARE
    = L"The windows and the browser view draw in software, without OpenGL: %s";
inline constexpr std::wstring_view GRAPHICS_NO_DEVICE = L"there is no graphics device to draw through";
inline constexpr std::wstring_view GRAPHICS_GL_IN_SOFTWARE = L"OpenGL is drawn in software (%s)";
// On standard error when something the program uses ends it from inside (Chromium calls exit
// when it cannot start); the program's own ends all come back through main.
inline constexpr std::wstring_view ENDED_FROM_INSIDE
    = L"Ostrel was ended by a component it uses, not by its own shutdown (see the messages above). %s.";

inline constexpr std::wstring_view SAVED_BARS_NOT_FOUND = L"Saved toolbars not found.  Creating default toolbars";
inline constexpr std::wstring_view QUIT_FLAG_SET = L"Quit flag set: application is exiting";

// Schedule Execution.
inline constexpr std::wstring_view SCHEDULE_FAILED = L"A problem occurred creating your schedule:\r\n  %s";
// A run handed to another program starts later in its own process, which can reach the script only
// through a file.
inline constexpr std::wstring_view SCHEDULE_NEEDS_FILE = L"The script must be saved before its run can be scheduled.";
inline constexpr std::wstring_view SCHEDULE_NO_AT
    = L"Scheduled runs are handed to the program \"at\", which is not installed on this computer.";
// Two strings and then the number, the reverse of the exception texts, where the number comes
// first.
inline constexpr std::wstring_view SCHEDULE_CREATED = L"%s will play the script %s in %d minutes.";

} // namespace ostrel::texts
