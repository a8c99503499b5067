#pragma once
// The one guard between Qt and our exceptions: Qt must never see one, so every page hook, slot and
// command handler of the windows runs through here. An escaping exception becomes one of four
// texts, is logged as an error in the caller's category and shown in an OK box (logged only while
// silent), and the window goes on working.

#include <exception>
#include <functional>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

// The text for a caught exception; `command` is the command id, or the Qt event type for an
// event handler. First match: GenericException, a regular-expression error, any other standard
// exception, anything else.
[[nodiscard]] std::wstring describeEscapedException(const std::exception_ptr& error, int command);

// Runs `action`; true when it returned normally. Otherwise logs and shows the text and answers
// false. Never throws.
bool runGuarded(log4cpp::Category& category, int command, const std::function<void()>& action) noexcept;

} // namespace ostrel
