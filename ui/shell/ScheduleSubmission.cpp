/*
 * Runs `at` as a child process on a prepared job file and turns its end into a single signal. The
 * constructor writes the file and connects the handlers before start launches anything, so even an
 * immediate failure is heard. Both handlers go through report, which passes on the first outcome
 * only.
 */
#include "ui/shell/ScheduleSubmission.h"

#include "app/items/schedule/ScheduleCommand.h"
#include "base/TempFile.h"

#include <QProcess>

namespace ostrel {

namespace {

// What `at` says is a line or two; more is cut.
constexpr qint64 MAX_MESSAGE_BYTES = 4096;

} // namespace

ScheduleSubmission::ScheduleSubmission(
    const std::filesystem::path& at, const std::vector<std::string>& arguments, long long minutes, QObject* parent)
    : QObject(parent)
    , m_jobFile(std::make_unique<TempFile>("job"))
    , m_process(new QProcess(this))
{
    m_jobFile->write(schedule::jobText(arguments));
    m_atArguments = schedule::atArguments(at, m_jobFile->path(), minutes);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    // No finished signal follows a failed start, so it is reported here; a crash does bring one
    // and is left to the handler below.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            report(false, m_process->errorString());
    });
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        const QString said = QString::fromLocal8Bit(m_process->read(MAX_MESSAGE_BYTES)).trimmed();
        if (status != QProcess::NormalExit)
            report(false, tr("at ended abnormally. %1").arg(said));
        else
            report(exitCode == 0, said);
    });
}

void ScheduleSubmission::start()
{
    QStringList list;
    // The first entry is the program itself, so the argument list begins at index 1.
    for (std::size_t i = 1; i < m_atArguments.size(); ++i)
        list << QString::fromStdString(m_atArguments[i]);
    m_process->start(QString::fromStdString(m_atArguments.front()), list);
}

ScheduleSubmission::~ScheduleSubmission()
{
    // `at` may still read the job file: it ends first.
    if (m_process->state() != QProcess::NotRunning) {
        // Members are destroyed before child objects, so without this the job file would go while
        // the process still ran. The wait is at most one second.
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

void ScheduleSubmission::report(bool accepted, const QString& message)
{
    if (m_reported)
        return;
    m_reported = true;
    emit finished(accepted, message);
}

} // namespace ostrel
