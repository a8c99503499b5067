/*
 * Keeps exceptions thrown by event handlers out of Qt's event loop. notify() wraps the delivery of
 * an event and passes what it catches to reportCurrentException(), which logs the text and shows
 * it. The text comes from describeCurrentException(), which rethrows the active exception to learn
 * its type.
 */
#include "ui/shell/OstrelApplication.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/MiscUtils.h"
#include "ui/shell/ShellTexts.h"

#include <boost/regex/pattern_except.hpp>

#include <regex>

namespace ostrel {

log4cpp::Category& OstrelApplication::log = logCategory("OstrelApplication");

OstrelApplication::OstrelApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

std::wstring OstrelApplication::describeCurrentException(int command)
{
    try {
        // The first matching handler wins. Both regex errors derive from std::exception, so their
        // handlers must stand before that one or their own text would never be used.
        throw;
    } catch (const GenericException& e) {
        return format(texts::UNCAUGHT_EXCEPTION, command, e.getMessage());
    } catch (const std::regex_error& e) {
        return format(texts::REGEX_ERROR, command, fromUtf8(e.what()));
    } catch (const boost::regex_error& e) {
        return format(texts::REGEX_ERROR, command, fromUtf8(e.what()));
    } catch (const std::exception& e) {
        return format(texts::STD_EXCEPTION, command, fromUtf8(e.what()));
    } catch (...) {
        return format(texts::UNKNOWN_ERROR, command);
    }
}

void OstrelApplication::reportCurrentException(int command)
{
    const std::wstring text = describeCurrentException(command);
    logError(log, L"%s", text);
    // Null when there is no application object or it is of another class; the message box is then
    // used, as it is when no report function was set.
    auto* app = qobject_cast<OstrelApplication*>(QCoreApplication::instance());
    if (app && app->m_failureReport)
        app->m_failureReport(text);
    else
        static_cast<void>(MiscUtils::showMessage(text, MessageStyle::OK | MessageStyle::ICON_ERROR));
}

bool OstrelApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Reporting must not throw out of here either: the loop would end the program.
        try {
            reportCurrentException(static_cast<int>(event->type()));
        } catch (...) {
            logError(log, L"Failed to report an exception of event %d", static_cast<int>(event->type()));
        }
        return false;
    }
}

} // namespace ostrel
