// Schedule items: the runner started now with an argument list and its outcome folded into the
// item, the `at` job of a run later (read back through a real shell, and through a real atd where
// one runs), the guard that keeps a script from running itself now without end, labels and the
// archive forms.
#include "app/items/schedule/ScheduleCommand.h"
#include "app/items/schedule/ScheduleItem.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "base/ChildProcess.h"
#include "base/GenericException.h"
#include "base/Text.h"
#include "core/engine/Step.h"
#include "core/model/Variable.h"
#include "tests/app/CheckHarness.h"
#include "tests/app/EngineTestSupport.h"
#include "tests/app/TreeTestDocument.h"
#include "tests/support/ItemRoundTrip.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <sstream>
#include <filesystem>
#include <optional>
#include <thread>

#include <sys/stat.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// Names a script may have that a shell would take apart, expand or run.
const std::vector<std::string> HOSTILE_NAMES = {
    "plain.ol",
    "with space.ol",
    "it's.ol",
    "say \"hi\".ol",
    "$HOME and ${PATH}.ol",
    "`touch pwned`.ol",
    "$(touch pwned).ol",
    "semi;colon&amp|pipe>out<in.ol",
    "line\nbreak.ol",
    "back\\slash\\'.ol",
    "*?[a].ol",
    "'",
    "",
};

std::vector<std::string> splitNul(const std::string& bytes)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
        parts.push_back(bytes.substr(start, end - start));
    return parts;
}

// An executable shell script that records its arguments (NUL-separated), the inherited chain
// marker and the inherited variables file (its name, content and mode) beside itself, then runs
// `tail` (an exit or a kill).
std::filesystem::path recorder(const TempDir& dir, const std::string& tail)
{
    const std::filesystem::path program = dir.file("recorder.sh");
    const std::string variables = "\"$" + std::string(schedule::VARIABLES_FILE_VARIABLE) + "\"";
    writeFileBytes(program,
        "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + dir.file("args").string() + "'\nprintf '%s' \"$"
            + std::string(schedule::CHAIN_VARIABLE) + "\" > '" + dir.file("chain").string() + "'\nprintf '%s' "
            + variables + " > '" + dir.file("vars-path").string() + "'\nif [ -n " + variables + " ]; then cat "
            + variables + " > '" + dir.file("vars").string() + "'; stat -c %a " + variables + " > '"
            + dir.file("vars-mode").string() + "'; fi\n" + tail + "\n");
    ::chmod(program.c_str(), 0700);
    return program;
}

// Ticks play until the item's child has ended and play is over, or the time is up.
bool playUntilDone(CheckHarness& h, ScheduleItem& item, std::chrono::seconds limit = 60s)
{
    static_cast<void>(h.engine.getCurrentState().play());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (h.engine.isPlaying() || item.isChildRunning()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        h.tick();
        std::this_thread::sleep_for(2ms); // the next look at the child; the deadline decides
    }
    return true;
}

int runShell(const std::filesystem::path& script)
{
    int error = 0;
    const auto child = ChildProcess::spawn({ "/bin/sh", script.string() }, error);
    if (!child)
        return -1;
    child->waitForExit();
    const auto status = child->getExitStatus();
    return status ? status->code : -1;
}

TEST(ScheduleCommand, JobTextGivesTheShellEveryArgumentUnchanged)
{
    TempDir dir;
    const std::filesystem::path out = dir.file("args");
    for (const std::string& name : HOSTILE_NAMES) {
        SCOPED_TRACE(name);
        std::filesystem::remove(out);
        std::filesystem::remove(dir.file("pwned"));
        // The job's program is printf, so the shell's reading of the job is what gets recorded.
        const std::vector<std::string> arguments { "/usr/bin/printf", "%s\\0", name, "-D", "v=" + name, "last" };
        std::string job = schedule::jobText(arguments);
        ASSERT_EQ(job.rfind("exec ", 0), 0U);
        job.insert(job.size() - 1, " > '" + out.string() + "'");
        writeFileBytes(dir.file("job"), "cd '" + dir.path().string() + "'\n" + job);
        EXPECT_EQ(runShell(dir.file("job")), 0);
        const std::vector<std::string> expected { name, "-D", "v=" + name, "last" };
        EXPECT_EQ(splitNul(readFileBytes(out)), expected);
        EXPECT_FALSE(std::filesystem::exists(dir.file("pwned")));
    }
}

// The variables file carries any name and value unchanged; anything but its form is refused.
TEST(ScheduleCommand, VariablesFileTextRoundTripsAndRefusesOtherTexts)
{
    schedule::NamedValues variables;
    for (const std::string& name : HOSTILE_NAMES)
        variables.emplace_back(name + "=x", "value of " + name + "\n\"=\\");
    EXPECT_EQ(schedule::parseVariablesFileText(schedule::variablesFileText(variables)), variables);
    EXPECT_EQ(schedule::parseVariablesFileText(schedule::variablesFileText({})), schedule::NamedValues {});
    for (const char* other : { "", "{}", "[[\"a\"]]", "[[\"a\", 1]]", "[[\"a\", \"b\", \"c\"]]", "[\"a=b\"]", "[[" })
        EXPECT_FALSE(schedule::parseVariablesFileText(other).has_value()) << other;
}

TEST(ScheduleCommand, ChainHoldsOnlyWholeEntries)
{
    std::string chain;
    for (const char* script : { "/s/a.ol", "/s/b%0A.ol", "/s/c\n/s/d.ol" })
        chain = schedule::extendChain(chain, script);
    for (const char* held : { "/s/a.ol", "/s/b%0A.ol", "/s/c\n/s/d.ol" })
        EXPECT_TRUE(schedule::chainHolds(chain, held)) << held;
    // Neither a part of an entry nor a line of an escaped one counts.
    for (const char* other : { "/s/a", "/s/c", "/s/d.ol", "/s/b\n.ol", "" })
        EXPECT_FALSE(schedule::chainHolds(chain, other)) << other;
    EXPECT_FALSE(schedule::chainHolds("", "/s/a.ol"));
}

TEST(ScheduleCommand, DelayFromHoursAndMinutes)
{
    struct Case {
        const wchar_t *hours, *minutes;
        long long total;
        const wchar_t* error;
    };
    const Case cases[] = {
        { L"0", L"30", 30, nullptr },
        { L"2", L"15", 135, nullptr },
        { L" 1h", L"5 min", 65, nullptr }, // "%d" stops at the first non-digit
        { L"168", L"59", 168 * 60 + 59, nullptr },
        { L"x", L"5", 0, L"Unable to parse hours from string ${h}" },
        { L"1", L"", 0, L"Unable to parse minutes from string ${m}" },
        { L"-1", L"30", 0, L"Unable to schedule a run 30 minutes in the past" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(std::wstring(c.hours) + L"|" + c.minutes));
        if (!c.error) {
            EXPECT_EQ(schedule::delayMinutes(c.hours, L"${h}", c.minutes, L"${m}"), c.total);
            continue;
        }
        try {
            static_cast<void>(schedule::delayMinutes(c.hours, L"${h}", c.minutes, L"${m}"));
            ADD_FAILURE() << "no error";
        } catch (const GenericException& e) {
            EXPECT_EQ(fromUtf8(e.what()), c.error);
        }
    }
}

TEST(ScheduleItem, LaterJobRunsTheRunnerOnTheNamedScript)
{
    TempDir dir;
    for (const std::string& name : HOSTILE_NAMES) {
        if (name.empty())
            continue;
        SCOPED_TRACE(name);
        CheckHarness h;
        h.document.defineVariable(L"dir", fromUtf8(dir.path().string()));
        auto& item = h.add<ScheduleItem>(h.script());
        item.setScriptType(ScheduleItem::ANOTHER_SCRIPT);
        item.setScriptFile(L"${dir}/" + fromUtf8(name));
        item.setRunnerProgram(recorder(dir, "exit 0"));
        writeFileBytes(dir.file("job"), item.laterJobText());
        EXPECT_EQ(runShell(dir.file("job")), 0);
        // The document expands the name before the shell sees it: "${PATH}" is a reference to a
        // variable the document does not have (the shell's own reading is the job text's test).
        const std::string expanded = toUtf8(h.document.expandVariables(fromUtf8(name)));
        const std::vector<std::string> expected { "-i", "1", (dir.path() / expanded).string() };
        EXPECT_EQ(splitNul(readFileBytes(dir.file("args"))), expected);
    }
}

TEST(ScheduleItem, RunNowFoldsHowTheRunnerEndedIntoTheItem)
{
    struct Case {
        const char* name;
        std::string tail; // of the runner script; empty: a runner that does not exist
        int succeeded, failed, assertions;
        std::wstring warning; // after "Error executing schedule.  <runner> for <script> "
    };
    const Case cases[] = {
        { "played", "exit 0", 1, 0, 0, L"" },
        { "an assertion failed", "exit 2", 0, 1, 1, L"" },
        { "could not play", "exit 1", 0, 1, 0, L"ended with exit code 1" },
        { "odd exit code", "exit 77", 0, 1, 0, L"ended with exit code 77" },
        { "killed", "kill -KILL $$", 0, 1, 0, L"was killed by signal 9 (Killed)" },
        { "crashed", "kill -SEGV $$", 0, 1, 0, L"was killed by signal 11 (Segmentation fault)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CheckHarness h;
        h.document.variables[L"user"] = std::make_shared<Variable>(&h.document, L"user", L"alice");
        h.document.variables[L"note"] = std::make_shared<Variable>(&h.document, L"note", L"a b'c");
        auto& item = h.add<ScheduleItem>(h.script());
        item.setScheduleDelayType(ScheduleItem::DELAY_NOW);
        item.setScriptType(ScheduleItem::ANOTHER_SCRIPT);
        item.setScriptFile(fromUtf8(dir.file("other script.ol").string()));
        const std::filesystem::path runner = recorder(dir, c.tail);
        item.setRunnerProgram(runner);
        ASSERT_TRUE(playUntilDone(h, item));

        // The variables reach the runner through a private file, never its command line, which
        // every local user may read; the file goes with the child.
        const std::vector<std::string> expected { "-i", "1", dir.file("other script.ol").string() };
        EXPECT_EQ(splitNul(readFileBytes(dir.file("args"))), expected);
        const schedule::NamedValues variables { { "note", "a b'c" }, { "user", "alice" } };
        EXPECT_EQ(schedule::parseVariablesFileText(readFileBytes(dir.file("vars"))), variables);
        EXPECT_EQ(readFileBytes(dir.file("vars-mode")), "600\n");
        EXPECT_FALSE(std::filesystem::exists(readFileBytes(dir.file("vars-path"))));
        EXPECT_EQ(readFileBytes(dir.file("chain")), dir.file("other script.ol").string());
        const Summary& summary = item.getSummary();
        EXPECT_EQ(summary.getAttribute(L"succeeded"), c.succeeded);
        EXPECT_EQ(summary.getAttribute(L"failed"), c.failed);
        EXPECT_EQ(summary.getAttribute(L"assertions"), c.assertions);
        const auto warnings = warningTexts(item);
        if (c.warning.empty()) {
            EXPECT_TRUE(warnings.empty()) << toUtf8(warnings.front());
        } else {
            EXPECT_EQ(warnings,
                std::vector<std::wstring> { L"Error executing schedule.  " + fromUtf8(runner.string()) + L" for "
                    + fromUtf8(dir.file("other script.ol").string()) + L" " + c.warning });
        }
    }
}

TEST(ScheduleItem, RunNowThatCannotStartIsAnErrorAndPlayGoesOn)
{
    struct Case {
        const char* name;
        std::int32_t scriptType;
        bool runnerExists;
        const wchar_t* warningStart;
    };
    const Case cases[] = {
        { "no runner", ScheduleItem::ANOTHER_SCRIPT, false, L"Error executing schedule.  Unable to start " },
        { "this script never saved", ScheduleItem::THIS_SCRIPT, true,
            L"Error executing schedule.  The script has no file to run: save it first" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CheckHarness h;
        auto& item = h.add<ScheduleItem>(h.script());
        auto& after = h.add<TestPlayable>(h.script());
        item.setScheduleDelayType(ScheduleItem::DELAY_NOW);
        item.setScriptType(c.scriptType);
        item.setScriptFile(L"/nowhere/x.ol");
        item.setRunnerProgram(c.runnerExists ? recorder(dir, "exit 0") : dir.file("missing"));
        ASSERT_TRUE(playUntilDone(h, item));
        const auto warnings = warningTexts(item);
        ASSERT_EQ(warnings.size(), 1U);
        EXPECT_EQ(warnings.front().rfind(c.warningStart, 0), 0U) << toUtf8(warnings.front());
        EXPECT_EQ(after.executions, 1);
        EXPECT_EQ(item.getSummary().getAttribute(L"played"), 0);
    }
}

TEST(ScheduleItem, StoppedPlayEndsTheRunner)
{
    TempDir dir;
    CheckHarness h;
    auto& item = h.add<ScheduleItem>(h.script());
    item.setScheduleDelayType(ScheduleItem::DELAY_NOW);
    item.setScriptType(ScheduleItem::ANOTHER_SCRIPT);
    item.setScriptFile(fromUtf8(dir.file("s.ol").string()));
    item.setRunnerProgram(recorder(dir, "exec sleep 600"));
    static_cast<void>(h.engine.getCurrentState().play());
    ASSERT_TRUE(item.isChildRunning());
    h.tick();
    EXPECT_TRUE(item.isChildRunning());
    h.engine.setPlayPosition(h.script()); // play moved elsewhere
    h.tick();
    EXPECT_FALSE(item.isChildRunning());
}

// A script that runs itself now, played by the real runner: one child starts, and its own
// schedule item refuses to start the script again instead of starting runners without end.
TEST(ScheduleItem, AScriptThatRunsItselfNowStartsOneChildOnly)
{
    TempDir dir;
    const std::filesystem::path script = dir.file("self.ol");
    {
        FakePreferences preferences;
        COstrelDoc doc(&preferences);
        auto& step = *doc.getRoot().addItem(std::make_unique<Step>(&doc, L"again"));
        auto& self = static_cast<ScheduleItem&>(*step.addItem(std::make_unique<ScheduleItem>(&doc)));
        self.setScheduleDelayType(ScheduleItem::DELAY_NOW);
        self.setScriptType(ScheduleItem::THIS_SCRIPT);
        ASSERT_TRUE(doc.file().onSaveDocument(fromUtf8(script.string())));
    }
    const std::filesystem::path runner
        = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "runner" / "ostrun";
    ASSERT_TRUE(std::filesystem::exists(runner)) << runner;
    const ScopedEnvironment noChain(std::string(schedule::CHAIN_VARIABLE), std::nullopt);
    CheckHarness h;
    auto& item = h.add<ScheduleItem>(h.script());
    item.setScheduleDelayType(ScheduleItem::DELAY_NOW);
    item.setScriptType(ScheduleItem::ANOTHER_SCRIPT);
    item.setScriptFile(fromUtf8(script.string()));
    item.setRunnerProgram(runner);
    ASSERT_TRUE(playUntilDone(h, item, 120s));
    EXPECT_TRUE(warningTexts(item).empty());
    // The child played once; its own schedule item refused, which fails the child's run.
    EXPECT_EQ(item.getSummary().getAttribute(L"played"), 1);
    EXPECT_EQ(item.getSummary().getAttribute(L"succeeded"), 0);

    // Started inside that chain, the item refuses at once.
    const ScopedEnvironment chain(std::string(schedule::CHAIN_VARIABLE), schedule::extendChain("", script.string()));
    CheckHarness inner;
    auto& again = inner.add<ScheduleItem>(inner.script());
    again.setScheduleDelayType(ScheduleItem::DELAY_NOW);
    again.setScriptType(ScheduleItem::ANOTHER_SCRIPT);
    again.setScriptFile(fromUtf8(script.string()));
    again.setRunnerProgram(runner);
    ASSERT_TRUE(playUntilDone(inner, again));
    EXPECT_EQ(warningTexts(again),
        std::vector<std::wstring> { L"Error executing schedule.  Not starting " + fromUtf8(script.string())
            + L": it is already running in this chain of scheduled runs" });
}

// Against the real atd, where one runs here: the job is queued for the right time and holds the
// quoted command; it is removed again at once.
TEST(ScheduleItem, LaterQueuesAnAtJobWhereAtdRuns)
{
    // A command's output; none when it failed.
    const auto output = [](const std::string& command) -> std::optional<std::string> {
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return std::nullopt;
        std::string text;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        if (::pclose(pipe) != 0)
            return std::nullopt;
        return text;
    };
    if (!std::filesystem::exists("/usr/bin/at") || !output("pidof atd") || !output("atq"))
        GTEST_SKIP() << "no atd runs here";
    TempDir dir;
    CheckHarness h;
    auto& item = h.add<ScheduleItem>(h.script());
    item.setScriptType(ScheduleItem::ANOTHER_SCRIPT);
    item.setScriptFile(fromUtf8(dir.file("it's $(late).ol").string()));
    item.setDelayHours(L"${h}");
    h.document.defineVariable(L"h", L"5");
    item.setDelayMinutes(L"7");
    const std::string before = output("atq").value_or("");
    const std::time_t played = std::time(nullptr);
    ASSERT_TRUE(playUntilDone(h, item));
    EXPECT_TRUE(warningTexts(item).empty()) << toUtf8(warningTexts(item).front());
    const std::string after = output("atq").value_or("");
    std::string job;
    std::tm when {};
    std::istringstream lines(after);
    for (std::string line; std::getline(lines, line);)
        if (before.find(line) == std::string::npos) {
            // "<job>\t<Sun Dec 13 06:22:00 2026> <queue> <user>"
            job = line.substr(0, line.find('\t'));
            ::strptime(line.c_str() + job.size() + 1, "%a %b %d %H:%M:%S %Y", &when);
        }
    ASSERT_FALSE(job.empty()) << after;
    const std::string text = output("at -c " + job).value_or("");
    static_cast<void>(output("atrm " + job));
    EXPECT_NE(text.find(item.laterJobText()), std::string::npos) << text;
    // 5 h 7 min after the play, to the minute (at starts jobs on minute boundaries).
    when.tm_isdst = -1;
    const double delay = std::difftime(std::mktime(&when), played);
    EXPECT_GT(delay, (5 * 60 + 6) * 60.0);
    EXPECT_LE(delay, (5 * 60 + 8) * 60.0);

    // Due at once, the job runs the runner with the hostile name intact.
    CheckHarness now;
    auto& soon = now.add<ScheduleItem>(now.script());
    soon.setScriptType(ScheduleItem::ANOTHER_SCRIPT);
    soon.setScriptFile(fromUtf8(dir.file("it's $(late).ol").string()));
    soon.setDelayHours(L"0");
    soon.setDelayMinutes(L"0");
    soon.setRunnerProgram(recorder(dir, "exit 0"));
    ASSERT_TRUE(playUntilDone(now, soon));
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!std::filesystem::exists(dir.file("chain")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms); // atd's run; the deadline decides
    const std::vector<std::string> expected { "-i", "1", dir.file("it's $(late).ol").string() };
    EXPECT_EQ(splitNul(readFileBytes(dir.file("args"))), expected);
}

TEST(ScheduleItemHandler, LabelsAndImages)
{
    struct Case {
        std::int32_t delay, script;
        const wchar_t* file;
        const wchar_t* label;
        int image;
    };
    const Case cases[] = {
        { ScheduleItem::DELAY_LATER, ScheduleItem::THIS_SCRIPT, L"", L"Schedule this Script in 0 hrs 30 mins", 58 },
        { ScheduleItem::DELAY_NOW, ScheduleItem::THIS_SCRIPT, L"", L"Run this Script", 59 },
        { ScheduleItem::DELAY_NOW, ScheduleItem::ANOTHER_SCRIPT, L"C:\\tests\\login.ol", L"Run Script login.ol", 59 },
        { ScheduleItem::DELAY_LATER, ScheduleItem::ANOTHER_SCRIPT, L"/srv/tests/nightly.ol",
            L"Schedule Script nightly.ol in 0 hrs 30 mins", 58 },
        { ScheduleItem::DELAY_NOW, ScheduleItem::ANOTHER_SCRIPT, L"bare.ol", L"Run Script bare.ol", 59 },
    };
    TreeTestDocument document;
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.label));
        auto& item = document.add<ScheduleItem>(*document.script);
        item.setScheduleDelayType(c.delay);
        item.setScriptType(c.script);
        item.setScriptFile(c.file);
        const auto handler = document.factory->createHandler(item);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->getTypeName(), L"DescribedItemHandler");
        EXPECT_EQ(handler->getLabel(), c.label);
        EXPECT_EQ(handler->getImageIndex(), c.image);
    }
    // The aggregate item is the same item preset to run another script now.
    auto& aggregate = document.add<AggregateItem>(*document.script);
    aggregate.setScriptFile(L"/a/b.ol");
    EXPECT_EQ(document.factory->createHandler(aggregate)->getLabel(), L"Run Script b.ol");
}

TEST(ScheduleItem, ArchiveFormsWithSchemaGates)
{
    TestDocument document;
    ScheduleItem item(&document);
    item.setScriptType(ScheduleItem::ANOTHER_SCRIPT);
    item.setScheduleDelayType(ScheduleItem::DELAY_NOW);
    item.setScriptFile(L"${dir}/other.ol");
    item.setDelayHours(L"2");
    item.setDelayMinutes(L"15");
    item.setInheritVariables(true);
    for (const ArchiveForm form : BOTH_FORMS) {
        for (const std::uint32_t schema : { 3U, 2U }) {
            SCOPED_TRACE(std::string(formName(form)) + " schema " + std::to_string(schema));
            StoredForm stored;
            stored.written.schemas = { { "ScheduleItem", schema } };
            stored.storedSchemas = { { "ScheduleItem", schema } };
            TestDocument into;
            const auto read = storeAndLoad<ScheduleItem>(form, item, into, stored);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->getScriptType(), ScheduleItem::ANOTHER_SCRIPT);
            EXPECT_EQ(read->getScheduleDelayType(), ScheduleItem::DELAY_NOW);
            EXPECT_EQ(read->getScriptFile(), L"${dir}/other.ol");
            EXPECT_EQ(read->getDelayHours(), L"2");
            EXPECT_EQ(read->getDelayMinutes(), L"15");
            EXPECT_EQ(read->getInheritVariables(), schema >= 3); // older files never handed them on
        }
        SCOPED_TRACE(formName(form));
        AggregateItem aggregate(&document);
        aggregate.setScriptFile(L"agg.ol");
        TestDocument into;
        const auto read = storeAndLoad<ScheduleItem>(form, aggregate, into);
        ASSERT_TRUE(dynamic_cast<AggregateItem*>(read.get()));
        EXPECT_EQ(read->getScriptFile(), L"agg.ol");
        EXPECT_EQ(read->getScheduleDelayType(), ScheduleItem::DELAY_NOW);
        EXPECT_EQ(read->getScriptType(), ScheduleItem::ANOTHER_SCRIPT);
    }
}

} // namespace
