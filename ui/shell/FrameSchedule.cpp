/*
 * Turns the open script into one unattended run queued with `at`. create() settles the script's
 * path, the `at` program, the program to run and the delay, in that order, and returns at the
 * first one it cannot get, so nothing is submitted by halves. The submission then works on its
 * own, and its finished signal brings the outcome back to a handler that clears m_submission and
 * shows a message. m_submission is the state that links the steps: isPending() reads it, and the
 * destructor uses it to cut the handler off.
 */
#include "ui/shell/FrameSchedule.h"

#include "app/shell/ScheduleExecution.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"
#include "ui/shell/ScheduleDlg.h"
#include "ui/shell/ScheduleSubmission.h"
#include "ui/shell/ShellTexts.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QWidget>

namespace ostrel {

FrameSchedule::FrameSchedule(
    QWidget& window, ScriptDocument& document, log4cpp::Category& log, std::function<void()> stateChanged)
    : m_window(window)
    , m_document(document)
    , m_log(log)
    , m_stateChanged(std::move(stateChanged))
{
}

FrameSchedule::~FrameSchedule()
{
    // The submission is a child of the window and may outlive this object, while its handler
    // captures `this`. The handler is connected with the window as receiver, so that is the
    // receiver to disconnect.
    if (m_submission)
        QObject::disconnect(m_submission, nullptr, &m_window, nullptr);
}

void FrameSchedule::setPrograms(std::filesystem::path at, std::filesystem::path program)
{
    m_atProgram = std::move(at);
    m_scheduledProgram = std::move(program);
}

void FrameSchedule::create()
{
    const std::wstring path = m_document.getPathName();
    if (path.empty()) {
        static_cast<void>(MiscUtils::showMessage(
            std::wstring(texts::SCHEDULE_NEEDS_FILE), MessageStyle::OK | MessageStyle::ICON_INFORMATION));
        return;
    }
    std::filesystem::path at = m_atProgram;
    // findExecutable() gives an empty string when the PATH has no `at`, which the next check turns
    // into a message.
    if (at.empty())
        at = QStandardPaths::findExecutable(QStringLiteral("at")).toStdString();
    if (at.empty()) {
        logError(m_log, L"%s", texts::SCHEDULE_NO_AT);
        static_cast<void>(
            MiscUtils::showMessage(std::wstring(texts::SCHEDULE_NO_AT), MessageStyle::OK | MessageStyle::ICON_ERROR));
        return;
    }
    const std::filesystem::path program = m_scheduledProgram.empty()
        ? std::filesystem::path(QCoreApplication::applicationFilePath().toStdString())
        : m_scheduledProgram;
    const std::wstring name = schedule::scheduleName(path);
    const std::vector<std::string> arguments = schedule::scheduledRunArguments(program, path);

    std::optional<long long> minutes;
    if (m_asker) {
        minutes = m_asker(name, arguments);
    } else {
        ScheduleDlg dialog(name, arguments, schedule::DEFAULT_DELAY_MINUTES, &m_window);
        if (dialog.exec() == QDialog::Accepted)
            minutes = dialog.getDelayMinutes();
    }
    // Only a missing value means cancelled: a delay of 0 is still a value and goes on.
    if (!minutes)
        return;

    logInfo(m_log, L"Scheduling %s: %s in %d minutes", name, path, static_cast<long>(*minutes));
    try {
        m_submission = new ScheduleSubmission(at, arguments, *minutes, &m_window);
    } catch (const std::exception& error) {
        const std::wstring text = format(texts::SCHEDULE_FAILED, fromUtf8(error.what()));
        logError(m_log, L"%s", text);
        static_cast<void>(MiscUtils::showMessage(text, MessageStyle::OK | MessageStyle::ICON_ERROR));
        return;
    }
    const long delay = static_cast<long>(*minutes);
    // The handler runs after create() has returned, so name, path and delay are copied into it.
    QObject::connect(m_submission, &ScheduleSubmission::finished, &m_window,
        [this, submission = m_submission, name, path, delay](bool accepted, const QString& message) {
            // The submission is still emitting its signal here, so it is deleted later, from the
            // event loop.
            submission->deleteLater();
            // Cleared before m_stateChanged(), so that a callback asking isPending() already gets
            // false.
            m_submission.clear();
            m_stateChanged();
            if (accepted) {
                logInfo(m_log, L"Scheduled %s: %s", name, message.toStdWString());
                static_cast<void>(MiscUtils::showMessage(format(texts::SCHEDULE_CREATED, name, path, delay),
                    MessageStyle::OK | MessageStyle::ICON_INFORMATION));
            } else {
                const std::wstring text = format(texts::SCHEDULE_FAILED, message.toStdWString());
                logError(m_log, L"%s", text);
                static_cast<void>(MiscUtils::showMessage(text, MessageStyle::OK | MessageStyle::ICON_ERROR));
            }
        });
    // Started only once the handler is connected, so that even an immediate end is reported.
    m_submission->start();
    m_stateChanged();
}

} // namespace ostrel
