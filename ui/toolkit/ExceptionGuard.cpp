/*
 * Runs an action and turns whatever it throws into a text that is logged and shown. The exception
 * travels as an exception_ptr to a second function, which throws it again so that ordinary catch
 * clauses can sort it by type.
 */
#include "ui/toolkit/ExceptionGuard.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"

#include <boost/regex/pattern_except.hpp>

namespace ostrel {

namespace {

constexpr std::wstring_view UNCAUGHT = L"Uncaught exception while executing (command=%d): %s";
constexpr std::wstring_view REGEX_ERROR = L"Regex Error while executing (command=%d): %s";
constexpr std::wstring_view STD_ERROR = L"Exception while executing (command=%d): %s";
constexpr std::wstring_view UNKNOWN = L"Unknown error while executing (command=%d)";

} // namespace

std::wstring describeEscapedException(const std::exception_ptr& error, int command)
{
    // `error` must not be null, as rethrowing needs an exception. boost::regex_error derives from
    // std::exception, so its handler has to come first or it would never be reached.
    try {
        std::rethrow_exception(error);
    } catch (const GenericException& e) {
        return format(UNCAUGHT, command, e.getMessage());
    } catch (const boost::regex_error& e) {
        return format(REGEX_ERROR, command, fromUtf8(e.what()));
    } catch (const std::exception& e) {
        return format(STD_ERROR, command, fromUtf8(e.what()));
    } catch (...) {
        return format(UNKNOWN, command);
    }
}

bool runGuarded(log4cpp::Category& category, int command, const std::function<void()>& action) noexcept
{
    try {
        action();
        return true;
    } catch (...) {
        // The function is noexcept, so an exception escaping from the reporting would end the
        // program. Logging comes before the box, so the text is logged even if showing it fails.
        try {
            const std::wstring text = describeEscapedException(std::current_exception(), command);
            logError(category, text);
            MiscUtils::showMessage(text, MessageStyle::OK | MessageStyle::ICON_ERROR);
        } catch (...) {
            // Nothing more can be done for a failure while reporting a failure; the window lives on.
        }
        return false;
    }
}

} // namespace ostrel
