#pragma once
// One job handed to `at` without waiting for it: the job text (the run's arguments, each quoted
// for the shell) goes into a private file that `at` reads, `at` gets its own arguments as a list,
// and the outcome comes back through `finished` on the thread that made the submission.

#include <QObject>
#include <QString>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QProcess;

namespace ostrel {

class TempFile;

class ScheduleSubmission : public QObject {
    Q_OBJECT
public:
    // Prepares `at` (see start) for a job that runs `arguments` once, `minutes` from now. Throws
    // GenericException when the job file cannot be written.
    ScheduleSubmission(const std::filesystem::path& at, const std::vector<std::string>& arguments, long long minutes,
        QObject* parent = nullptr);
    ~ScheduleSubmission() override;
    // Starts `at`; `finished` may come before this returns (when `at` cannot be started).
    void start();

signals:
    // Once: whether `at` took the job, and what it said (its error output, or why it could not
    // be started).
    void finished(bool accepted, const QString& message);

private:
    void report(bool accepted, const QString& message);

    std::unique_ptr<TempFile> m_jobFile; // read by `at` until it ends
    QProcess* m_process; // a child of this object
    std::vector<std::string> m_atArguments;
    bool m_reported = false;
};

} // namespace ostrel
