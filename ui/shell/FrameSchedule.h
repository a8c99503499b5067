#pragma once
// The main window's Schedule Execution: hands the saved script's unattended run to `at` after the
// delay the user chose, and shows `at`'s answer when it has ended. One submission at a time. The
// window owns it. GUI thread only.

#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace log4cpp {
class Category;
}

namespace ostrel {

class ScriptDocument;
class ScheduleSubmission;

class FrameSchedule {
public:
    // Asks for the delay of a scheduled run (the run's name and command shown); nothing: cancelled.
    using Asker
        = std::function<std::optional<long long>(const std::wstring& name, const std::vector<std::string>& arguments)>;

    // `window` (the parent of its dialogs and submissions), `document` and `log` (the window's
    // category) must outlive it; `stateChanged` runs when a submission starts or ends.
    FrameSchedule(
        QWidget& window, ScriptDocument& document, log4cpp::Category& log, std::function<void()> stateChanged);
    FrameSchedule(const FrameSchedule&) = delete;
    FrameSchedule& operator=(const FrameSchedule&) = delete;
    // A submission still running no longer reports here.
    ~FrameSchedule();

    // `at` and the program a scheduled run starts; by default `at` on the PATH and this program.
    void setPrograms(std::filesystem::path at, std::filesystem::path program);
    void setAsker(Asker asker) { m_asker = std::move(asker); }
    // Asks for the delay and submits the run; a script not yet saved, a missing `at` and a failed
    // submission are shown.
    void create();
    [[nodiscard]] bool isPending() const { return !m_submission.isNull(); }

private:
    QWidget& m_window;
    ScriptDocument& m_document;
    log4cpp::Category& m_log;
    std::function<void()> m_stateChanged;
    std::filesystem::path m_atProgram;
    std::filesystem::path m_scheduledProgram;
    Asker m_asker;
    QPointer<ScheduleSubmission> m_submission; // while `at` runs; a child of the window
};

} // namespace ostrel
