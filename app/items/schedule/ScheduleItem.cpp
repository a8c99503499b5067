/*
 * Plays a schedule item by starting a child process and watching it from tick to tick. execute()
 * picks runNow() or scheduleLater(); either one leaves the child in m_child with its kind, script
 * and start time noted beside it, and execute() then connects watchChild() to the document's tick
 * signal. Once the child has ended, watchChild() releases it with its files, passes the exit
 * status to childEnded() for errors and the summary, and calls finished(). Failures to start are
 * thrown and turned into an error on the item in execute(). The tables ahead of that describe the
 * item's tree node, settings page and stored fields.
 */
#include "app/items/schedule/ScheduleItem.h"
#include "app/tree/ItemMenus.h"
#include "core/model/ItemNodes.h"
#include "core/model/PropertyFields.h"

#include "app/items/schedule/ScheduleCommand.h"
#include "base/ChildProcess.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/TempFile.h"
#include "base/Text.h"
#include "core/archive/CXArchive.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/MiscFolders.h"
#include "core/model/ScriptDocument.h"
#include "core/model/Variable.h"
#include "core/engine/PlayDocument.h"

#include <cstdlib>
#include <cstring>

namespace ostrel {

// The newest gate in propertyTable() is schema 3, the number given here, so a newly gated setting
// changes both. The aggregate item adds no payload of its own.
OSTREL_IMPLEMENT_SERIAL(ScheduleItem, "ScheduleItem", 3 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)
OSTREL_IMPLEMENT_SERIAL(AggregateItem, "AggregateItem", 3 | VERSIONABLE_SCHEMA, &ScheduleItem::s_runtimeClass)

namespace {
// What the item runs and when, as stored.
std::wstring scheduleItemLabel(const ScheduleItem& item)
{
    // The default settings give "Schedule this Script in 0 hrs 30 mins". Delays and file name are
    // shown as stored, with variables unexpanded.
    std::wstring target = L"this Script";
    if (item.getScriptType() == ScheduleItem::ANOTHER_SCRIPT) {
        // Scripts written on Windows keep their backslashes: either separator ends a folder.
        const std::wstring& file = item.getScriptFile();
        // "C:\scripts\login.ol" and "scripts/login.ol" both become "Script login.ol"; a name
        // without a separator is shown whole.
        const std::size_t slash = file.find_last_of(L"\\/");
        target = L"Script " + (slash == std::wstring::npos ? file : file.substr(slash + 1));
    }
    if (item.getScheduleDelayType() == ScheduleItem::DELAY_LATER)
        return format(L"Schedule %s in %s hrs %s mins", target, item.getDelayHours(), item.getDelayMinutes());
    return format(L"Run %s", target);
}
// Later or now, as the item is scheduled.
int scheduleItemImage(const ScheduleItem& item)
{
    // A value other than DELAY_LATER gets the image of a run now, just as the label falls back to
    // "Run".
    return item.getScheduleDelayType() == ScheduleItem::DELAY_LATER ? 58 : 59;
}
} // namespace

// Its node, and the aggregate item's (which describes none of its own).
OSTREL_DESCRIBE_NODE(ScheduleItem,
    { .labelOf = nodeLabel<&scheduleItemLabel>,
        .menuId = itemmenus::SCHEDULE,
        .image = 59,
        .imageOf = nodeImage<&scheduleItemImage>,
        .play = NodePlay::PlayItem })

log4cpp::Category& ScheduleItem::log = logCategory("ScheduleItem");

namespace {
constexpr std::wstring_view CHILD_ASSERTION = L"child script assertion";
// The runner's exit code for a script that played with at least one failed assertion.
constexpr int RUNNER_ASSERTION_FAILED = 2;
} // namespace

// Built once on first use and shared by the items. The defaults repeat the member initialisers in
// the header, so a changed default has to be changed in both places.
const PropertyTable<ScheduleItem>& ScheduleItem::propertyTable()
{
    using P = ItemProperty<ScheduleItem>;
    // The entries stand in stored order, so moving one changes the file layout. inheritVariables
    // has two defaults: true for a new item, false for a file older than schema 3, which keeps old
    // scripts playing as they did.
    static const P properties[] = {
        P(L"scriptType", &ScheduleItem::m_scriptType, THIS_SCRIPT).since(FormatGate::Schema, 2),
        P(L"scheduleDelayType", &ScheduleItem::m_scheduleDelayType, DELAY_LATER).since(FormatGate::Schema, 2),
        P(L"scriptFile", &ScheduleItem::m_scriptFile, L"").since(FormatGate::Schema, 2),
        P(L"delayHours", &ScheduleItem::m_delayHours, L"0").since(FormatGate::Schema, 2),
        P(L"delayMinutes", &ScheduleItem::m_delayMinutes, L"30").since(FormatGate::Schema, 2),
        // Files before schema 3 never handed variables to the child.
        P(L"inheritVariables", &ScheduleItem::m_inheritVariables, true)
            .since(FormatGate::Schema, 3)
            .olderFilesMean(false),
    };
    static const PropertyTable<ScheduleItem> table(L"ScheduleItem", properties);
    return table;
}

// The "Schedule Item" page.
OSTREL_DESCRIBE_FIELDS(ScheduleItem,
    FieldPage { .caption = L"Schedule Item",
        .templateId = 412,
        .intro = L"The Schedule Item allows you to run a Ostrel Script either immediately or to schedule execution "
                 L"for a future point in time." },
    {
        { L"scriptType",
            { .control = FieldControl::Radio,
                .controlId = 1093,
                .choices = L"This Script|Another Script",
                .group = L"Script" } },
        { L"scriptFile",
            { .label = L"Script file",
                .control = FieldControl::Text,
                .controlId = 1115,
                .enabledBy = L"scriptType",
                .enabledValue = ScheduleItem::ANOTHER_SCRIPT,
                .group = L"Script",
                .refusedEmpty = L"Please enter a Ostrel Script to run in the text box provided!",
                .browseId = 1270,
                .fileExtension = L".ol" } },
        { L"scheduleDelayType",
            { .control = FieldControl::Radio, .controlId = 1273, .choices = L"Now|Later", .group = L"Schedule" } },
        { L"delayHours",
            { .label = L"Run in (hours)",
                .control = FieldControl::Text,
                .controlId = 1098,
                .enabledBy = L"scheduleDelayType",
                .enabledValue = ScheduleItem::DELAY_LATER,
                .group = L"Schedule" } },
        { L"delayMinutes",
            { .label = L"minutes",
                .control = FieldControl::Text,
                .controlId = 1099,
                .enabledBy = L"scheduleDelayType",
                .enabledValue = ScheduleItem::DELAY_LATER,
                .group = L"Schedule" } },
        { L"inheritVariables",
            { .label = L"Inherit variables",
                .control = FieldControl::Check,
                .controlId = 1361,
                .group = L"Schedule" } },
    })

ScheduleItem::ScheduleItem() { propertyTable().declare(); }

ScheduleItem::ScheduleItem(ScriptDocument* document)
    : Playable(document)
{
    propertyTable().declare();
}

// The tick connection goes first, so no tick can reach watchChild() while the members are being
// destroyed. m_child follows with the other members.
ScheduleItem::~ScheduleItem() { m_tickConnection.disconnect(); }

AggregateItem::AggregateItem()
{
    // Replaces the base defaults of a later run of this script. These are ordinary settings, so
    // the setters can still change them afterwards.
    setScheduleDelayType(DELAY_NOW);
    setScriptType(ANOTHER_SCRIPT);
}

AggregateItem::AggregateItem(ScriptDocument* document)
    : ScheduleItem(document)
{
    setScheduleDelayType(DELAY_NOW);
    setScriptType(ANOTHER_SCRIPT);
}

void ScheduleItem::serializePayload(CXArchive& archive, unsigned version)
{
    // Taken before the playable payload: the execution records it reads leave their own schema.
    const ArchivedFormat format = archivedFormat(archive, version, s_runtimeClass);
    // The base class's part comes before this class's settings in the archive, so the two calls
    // must keep this order.
    Playable::serializePayload(archive, version);
    propertyTable().archive(*this, archive, format);
}

// The program set by setRunnerProgram() wins. Otherwise a program running as /opt/app/bin/main
// gives /opt/app/bin/ostrun.
std::filesystem::path ScheduleItem::getRunnerProgram() const
{
    if (!m_runnerProgram.empty())
        return m_runnerProgram;
    // With an error code the call does not throw: an unreadable link gives an empty path, and the
    // result is then plain "ostrun".
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "ostrun";
}

// An empty result means there is nothing to run, and callers must test for it. It comes from a
// missing document, a document without a path or an unknown script type. The resolve flag matters
// only for another script.
std::filesystem::path ScheduleItem::scriptToRun(bool resolve)
{
    ScriptDocument* document = getDocument();
    const std::wstring documentPath = document ? document->getPathName() : std::wstring();
    if (m_scriptType == THIS_SCRIPT)
        return documentPath;
    if (m_scriptType != ANOTHER_SCRIPT)
        return {};
    const std::wstring expanded = document ? document->expandVariables(m_scriptFile) : m_scriptFile;
    return resolve ? MiscUtils::translatePath(documentPath, expanded, true) : expanded;
}

// Only reports: it neither throws nor finishes the item, so the caller still decides how play goes
// on.
void ScheduleItem::fail(const std::wstring& message)
{
    logError(log, L"Error executing schedule.  %s", message);
    warning(L"Error executing schedule.  %s", message);
}

// Returns true when there is nothing to wait for, which covers an unknown setting and a failed
// start, and false while a child runs and watchChild() will finish the item.
bool ScheduleItem::execute()
{
    // Playing the item again drops the child, files and tick connection of an earlier play before
    // new ones take their place.
    releaseChild();
    try {
        // runNow() and scheduleLater() answer true for "done already", the reverse of "started",
        // hence the negations. An unknown delay type starts nothing.
        const bool started = m_scheduleDelayType == DELAY_NOW ? !runNow()
            : m_scheduleDelayType == DELAY_LATER              ? !scheduleLater()
                                                              : false;
        if (!started)
            return true;
        ScriptDocument* document = getDocument();
        if (document)
            m_tickConnection = document->tickSignal.connect([this] { watchChild(); });
        return false;
    } catch (const std::exception& e) {
        // The throw may come after a file for the child was written, for instance when the spawn
        // fails, so the files are dropped here too.
        releaseChild();
        fail(fromUtf8(e.what()));
    }
    return true;
}

// Does nothing when no child is held, so it can be called at any point. The child goes before its
// files, which it may still be reading. Kind, script and start time are left alone because
// childEnded() reads them after the release.
void ScheduleItem::releaseChild()
{
    m_tickConnection.disconnect();
    m_child.reset(); // kills and reaps a child still running
    m_jobFile.reset();
    m_variablesFile.reset();
}

bool ScheduleItem::runNow()
{
    if (m_scriptType != THIS_SCRIPT && m_scriptType != ANOTHER_SCRIPT)
        return true;
    const std::filesystem::path script = scriptToRun(true);
    if (script.empty())
        throw GenericException(std::wstring(L"The script has no file to run: save it first"));
    // One spelling per script, so that the chain can compare text: /a/b/../run.ol and /a/run.ol
    // both become /a/run.ol.
    const std::string scriptPath = std::filesystem::absolute(script).lexically_normal().string();
    // getenv answers null for an unset variable, and a std::string must not be built from null.
    // data() will do as the name because the view covers a whole string literal, which ends in a
    // null character.
    const char* inherited = std::getenv(schedule::CHAIN_VARIABLE.data());
    const std::string chain = inherited ? inherited : "";
    // Say A runs B now and B runs A now. Playing A starts B with the chain B; that runner starts A
    // with the chain B, A; there A asks for B again, finds it in the chain and stops here with an
    // error on the item.
    if (schedule::chainHolds(chain, scriptPath))
        throw GenericException(
            L"Not starting %s: it is already running in this chain of scheduled runs", fromUtf8(scriptPath));

    // Copied at the moment of the start, so later changes in the document do not reach the child.
    // Null entries are skipped, and the list stays empty when inheriting is off.
    schedule::NamedValues variables;
    ScriptDocument* document = getDocument();
    if (m_inheritVariables && document)
        for (const auto& [name, variable] : document->getVariables())
            if (variable)
                variables.emplace_back(toUtf8(name), toUtf8(variable->getValue()));
    const std::vector<std::string> arguments = schedule::runnerArguments(getRunnerProgram(), scriptPath);
    std::vector<std::string> environment { ChildProcess::environmentEntry(
        schedule::CHAIN_VARIABLE, schedule::extendChain(chain, scriptPath)) };
    // The values go in a private file, not on the command line; the runner removes it once read,
    // and the item with the child, should the runner never read it.
    if (!variables.empty()) {
        m_variablesFile = std::make_unique<TempFile>("vars");
        m_variablesFile->write(schedule::variablesFileText(variables));
        environment.push_back(
            ChildProcess::environmentEntry(schedule::VARIABLES_FILE_VARIABLE, m_variablesFile->path().string()));
    }
    int error = 0;
    m_child = ChildProcess::spawn(arguments, error, environment);
    if (!m_child)
        throw GenericException(L"Unable to start %s to play %s: %s", fromUtf8(arguments.front()), fromUtf8(scriptPath),
            fromUtf8(std::strerror(error)));
    // Noted only once the child exists. childEnded() uses them to choose its rules, name the
    // script in messages and work out the duration.
    m_childKind = ChildKind::Run;
    m_childScript = fromUtf8(scriptPath);
    m_childStartMs = nowMs();
    logInfo(log, L"Started runner %d to play script %s", static_cast<long>(m_child->getPid()), m_childScript);
    return false;
}

// Runner path and script name are settled now, when the job is written, so variables in the file
// name have the values of this moment and not those of the later run.
std::string ScheduleItem::laterJobText()
{
    const std::filesystem::path script = scriptToRun(false);
    if (script.empty())
        throw GenericException(std::wstring(L"The script has no file to run: save it first"));
    return schedule::jobText(schedule::runnerArguments(getRunnerProgram(), script));
}

// The child here is `at` itself, so play waits only until the job has been submitted, not for the
// script. Neither the inherited variables nor the chain marker are handed over on this path.
bool ScheduleItem::scheduleLater()
{
    if (m_scriptType != THIS_SCRIPT && m_scriptType != ANOTHER_SCRIPT)
        return true;
    ScriptDocument* document = getDocument();
    const auto expand
        = [document](const std::wstring& text) { return document ? document->expandVariables(text) : text; };
    // The expanded texts are parsed and the stored ones serve the error message. Hours "1" and
    // minutes "30" give 90.
    const long long minutes
        = schedule::delayMinutes(expand(m_delayHours), m_delayHours, expand(m_delayMinutes), m_delayMinutes);
    // Built before the file is created, so an item with no script fails without leaving a file
    // behind.
    const std::string job = laterJobText();
    // at reads the job from a private file: the text never passes through another shell line.
    m_jobFile = std::make_unique<TempFile>("job");
    m_jobFile->write(job);
    int error = 0;
    m_child = ChildProcess::spawn(schedule::atArguments(m_atProgram, m_jobFile->path(), minutes), error);
    if (!m_child) {
        m_jobFile.reset();
        throw GenericException(
            L"Unable to start %s to schedule the run: %s", m_atProgram.wstring(), fromUtf8(std::strerror(error)));
    }
    m_childKind = ChildKind::Submit;
    m_childScript = scriptToRun(false).wstring();
    m_childStartMs = nowMs();
    logInfo(log, L"Scheduling script %s in %d minutes", m_childScript, static_cast<long>(minutes));
    return false;
}

void ScheduleItem::watchChild()
{
    // A tick without a child has nothing to watch, so the connection is dropped.
    if (!m_child) {
        m_tickConnection.disconnect();
        return;
    }
    ScriptEngine* engine = getScriptEngine();
    // Play was stopped or has moved on. The child is killed without a summary entry, and
    // finished() is not called because the engine is no longer on this item. The log line comes
    // first, as it needs the pid from m_child.
    if (!engine || engine->getCurrentPlayingItem() != this) {
        logInfo(log, L"Ending runner %d: play left schedule item %d", static_cast<long>(m_child->getPid()), getId());
        releaseChild();
        return;
    }
    const std::optional<ExitStatus> status = m_child->poll();
    if (!status)
        return;
    // The status is already a copy, so the child can go first. finished() comes last, when errors
    // and summary are in place.
    releaseChild();
    childEnded(*status);
    finished();
}

void ScheduleItem::childEnded(const ExitStatus& status)
{
    const bool submit = m_childKind == ChildKind::Submit;
    const std::wstring program = submit ? m_atProgram.wstring() : getRunnerProgram().wstring();
    // Exit code 2 is a normal end only for the runner, where it means a failed assertion; from
    // `at` it is an error like any other nonzero code.
    if (status.killed()) {
        fail(format(L"%s for %s was killed by signal %d (%s)", program, m_childScript, static_cast<long>(status.signal),
            fromUtf8(::strsignal(status.signal))));
    } else if (status.code != 0 && !(status.code == RUNNER_ASSERTION_FAILED && !submit)) {
        fail(format(L"%s for %s ended with exit code %d", program, m_childScript, static_cast<long>(status.code)));
    }
    // The script has not run yet, so there is no result to count.
    if (submit)
        return;
    Summary& summary = getSummary();
    // A child that ran 1500 ms counts as 1500 and passed with code 0, as 1500 and failed plus an
    // assertion with code 2, and as 0 and failed with code 1 or a signal.
    if (status.killed() || (status.code != 0 && status.code != RUNNER_ASSERTION_FAILED)) {
        summary.played(0, false);
    } else {
        // The time runs from the spawn to the tick that noticed the end, so it includes the
        // runner's own startup.
        summary.played(static_cast<double>(nowMs() - m_childStartMs), status.code == 0);
        if (status.code == RUNNER_ASSERTION_FAILED)
            summary.asserted(getId(), CHILD_ASSERTION);
    }
    // The cast gives null for a parent that is not playable, which is then left alone.
    if (auto* parent = dynamic_cast<Playable*>(getParent()))
        parent->setModified(getId());
}

} // namespace ostrel
