#pragma once
// The desktop program's application object: the one place where an exception escaping an event
// handler is caught. Qt's event loop must never see one: it is logged, shown with the text of its
// kind, and the program goes on.

#include <QApplication>

#include <functional>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class OstrelApplication : public QApplication {
    Q_OBJECT
public:
    // Shows the text of a caught failure; by default a message box through the library's
    // presenter (silent runs only log).
    using FailureReport = std::function<void(const std::wstring& text)>;

    OstrelApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    void setFailureReport(FailureReport report) { m_failureReport = std::move(report); }

    // The text for the exception being handled (call only inside a catch block); `command` is
    // the command id, or the type of the event being delivered.
    [[nodiscard]] static std::wstring describeCurrentException(int command);
    // Logs the exception being handled and shows it; for the command wrappers of the frame.
    static void reportCurrentException(int command);

    static log4cpp::Category& log;

private:
    FailureReport m_failureReport;
};

} // namespace ostrel
