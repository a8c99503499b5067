#pragma once
// MiscUtils: the library's static helpers, grouped as one namespace over several headers so that
// each concern stays small: user messages, error texts and version codes (here), files
// (MiscFiles.h), folders and paths (MiscFolders.h), the machine's address (MiscNetwork.h) and
// regular expressions (RegexUtils.h).

#include "core/model/MessagePresenter.h"
#include "base/Text.h"

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace log4cpp {
class Category;
}

namespace ostrel::MiscUtils {

// When set, user messages are logged in "Suppressed Message" and answered with IDOK instead of
// being shown. Set on the GUI thread before a silent or unattended run; read anywhere.
inline std::atomic<bool> isSilent { false };

// The category "MiscUtils".
extern log4cpp::Category& log;

// Installs the presenter that shows messages on a display (null removes it). Without one, every
// message is handled as in a silent run: a program without a display never blocks on a dialog.
void setMessagePresenter(std::shared_ptr<MessagePresenter> presenter);

// The one path of every user message: logged and answered IDOK while silent (or without a
// presenter), else shown with `style` (MessageStyle buttons and icon) and answered with the button pressed.
int showMessage(const std::wstring& text, unsigned long style);

// Loads message `id` from the string tables (StringTable), formats it printf-style with `args`
// and shows it through showMessage. An unknown id shows an empty text and logs a warning.
[[nodiscard]] std::wstring loadMessage(unsigned id);
template <typename... Args> int showStoredMessage(unsigned id, unsigned long style, const Args&... args)
{
    const std::wstring fmt = loadMessage(id);
    return showMessage(format(fmt, args...), style);
}

// The message of a caught exception (GenericException's own text, else what()); "Unknown error"
// when it carries none.
[[nodiscard]] std::wstring getErrorMessage(const std::exception& error);
// "%d.%d.%d" of (code / 10000 - 1, code % 10000 / 100, code % 100): 30120 reads "2.1.20".
[[nodiscard]] std::wstring versionCodeToString(long code);
// True when the text holds a character 0-8 or 14-31 (tab to carriage return, 9-13, allowed).
[[nodiscard]] bool containsIllegalXMLChars(std::wstring_view text);
// The XML 1.0 test for one character: below 0x20 and none of tab, line feed, carriage return.
[[nodiscard]] bool isIllegalXMLChar(wchar_t c);

} // namespace ostrel::MiscUtils
