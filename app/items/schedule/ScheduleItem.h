#pragma once
// Runs a script (this one or another file) in a separate runner: "Now" starts ostrun, found
// beside the running program, as a child process with an argument list and waits for it while
// play holds here; "Later" hands the same run to `at` after a delay of hours and minutes. A run
// now folds the child's outcome into the item's summary; a child that dies is an error on the
// item. The child inherits a marker naming the scripts of its chain, so a script that runs
// itself now ends after one child, and the document's variables through a private file, never
// its command line (see ScheduleCommand.h).

#include "core/engine/Playable.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace ostrel {

class ChildProcess;
class TempFile;
struct ExitStatus;

class ScheduleItem : public Playable {
    OSTREL_DECLARE_SERIAL(ScheduleItem)
public:
    static constexpr std::int32_t DELAY_NOW = 0;
    static constexpr std::int32_t DELAY_LATER = 1;
    static constexpr std::int32_t THIS_SCRIPT = 0;
    static constexpr std::int32_t ANOTHER_SCRIPT = 1;

    ScheduleItem();
    explicit ScheduleItem(ScriptDocument* document);
    // Kills and reaps a child still running.
    ~ScheduleItem() override;

    [[nodiscard]] const bool& getInheritVariables() const { return m_inheritVariables; }
    void setInheritVariables(const bool& inherit) { m_inheritVariables = inherit; }
    [[nodiscard]] const std::wstring& getDelayMinutes() const { return m_delayMinutes; }
    void setDelayMinutes(const std::wstring& minutes) { m_delayMinutes = minutes; }
    [[nodiscard]] const std::wstring& getDelayHours() const { return m_delayHours; }
    void setDelayHours(const std::wstring& hours) { m_delayHours = hours; }
    [[nodiscard]] const std::wstring& getScriptFile() const { return m_scriptFile; }
    void setScriptFile(const std::wstring& file) { m_scriptFile = file; }
    [[nodiscard]] const std::int32_t& getScheduleDelayType() const { return m_scheduleDelayType; }
    void setScheduleDelayType(const std::int32_t& type) { m_scheduleDelayType = type; }
    [[nodiscard]] const std::int32_t& getScriptType() const { return m_scriptType; }
    void setScriptType(const std::int32_t& type) { m_scriptType = type; }

    // The runner a play starts; by default "ostrun" beside the running program. Not stored.
    void setRunnerProgram(std::filesystem::path program) { m_runnerProgram = std::move(program); }
    [[nodiscard]] std::filesystem::path getRunnerProgram() const;
    // The `at` program of runs later; by default /usr/bin/at. Not stored.
    void setAtProgram(std::filesystem::path program) { m_atProgram = std::move(program); }
    [[nodiscard]] const std::filesystem::path& getAtProgram() const { return m_atProgram; }

    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    // Starts the child; false while it runs. Failures are errors on the item, which then finishes.
    bool execute() override;
    [[nodiscard]] bool isChildRunning() const { return m_child != nullptr; }

    // The script a play runs: the document's file, or the file named (variables expanded; a
    // run now resolves it against the script's folder). Empty for an unknown script type.
    [[nodiscard]] std::filesystem::path scriptToRun(bool resolve);
    // The `at` job of a run later, as the item would submit it.
    [[nodiscard]] std::string laterJobText();

    static log4cpp::Category& log;

    // The schedule settings, in stored order.
    [[nodiscard]] static const PropertyTable<ScheduleItem>& propertyTable();

protected:
    void serializePayload(CXArchive& archive, unsigned version) override;

private:
    enum class ChildKind { Run, Submit };
    bool runNow();
    bool scheduleLater();
    // On every program tick while a child runs: finishes the item once the child has ended, and
    // ends the child when play has left the item (stopped or moved on), which then no longer
    // gets the engine's ticks.
    void watchChild();
    void releaseChild();
    void childEnded(const ExitStatus& status);
    // Errors of play: logged and filed on the item.
    void fail(const std::wstring& message);

    bool m_inheritVariables = true;
    std::wstring m_delayMinutes { L"30" };
    std::wstring m_delayHours { L"0" };
    std::wstring m_scriptFile;
    std::int32_t m_scheduleDelayType = DELAY_LATER;
    std::int32_t m_scriptType = THIS_SCRIPT;

    std::filesystem::path m_runnerProgram;
    std::filesystem::path m_atProgram { "/usr/bin/at" };
    std::unique_ptr<ChildProcess> m_child;
    std::unique_ptr<TempFile> m_jobFile; // read by `at` until it has exited
    std::unique_ptr<TempFile> m_variablesFile; // the run now's inherited variables, until it has ended
    ChildKind m_childKind = ChildKind::Run;
    std::wstring m_childScript;
    long m_childStartMs = 0;
    boost::signals2::scoped_connection m_tickConnection;
};

// The same item preset to run another script now ("Aggregate Script").
class AggregateItem : public ScheduleItem {
    OSTREL_DECLARE_SERIAL(AggregateItem)
public:
    AggregateItem();
    explicit AggregateItem(ScriptDocument* document);
};

} // namespace ostrel
