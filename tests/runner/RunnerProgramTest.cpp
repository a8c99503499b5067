// The ostrun program itself, started as a child process: what main adds to the run sequence is
// the process's exit code and its two streams.
#include "app/items/checks/Assertion.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/http/FormPartItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/browser/MessageBoxItem.h"
#include "core/browser/ResponseCheckItem.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "core/model/TemplateBinding.h"
#include "base/Text.h"
#include "runner/RunnerMain.h"
#include "tests/runner/RunnerProcess.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <map>
#include <regex>
#include <sstream>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. The launcher test passes it to posix_spawn so that
// the shell inherits this process's environment.
extern char** environ;

namespace ostrel::runner {
namespace {

OSTREL_TEST_LABEL(RunnerProgram, e2e);

TEST(RunnerProgram, ExitCodesAndStreams)
{
    ASSERT_TRUE(std::filesystem::exists(ostrunProgram())) << ostrunProgram();
    test::TempDir dir;
    const std::string script = dir.file("s.ox").string();
    // The file exists but its content is no script, so the last run below gets past opening it and
    // fails while loading.
    test::writeFileBytes(script, "script");

    // Without arguments the program prints its version and usage on standard output, keeps
    // standard error empty and still exits with 1.
    const ProgramRun usage = start({});
    EXPECT_EQ(usage.code, 1);
    EXPECT_NE(usage.out.find("Ostrel Command Line Runner Version "), std::string::npos);
    // The usage line repeats the path the program was started by, which start() takes from
    // ostrunProgram().
    EXPECT_NE(usage.out.find("Usage: " + ostrunProgram().string() + " [options] <file>"), std::string::npos);
    EXPECT_EQ(usage.err, "");

    const ProgramRun badOption = start({ "-s", "soon", script });
    EXPECT_EQ(badOption.code, 1);
    // The whole stream is compared, so the blank lines around the message are part of what is
    // pinned.
    EXPECT_EQ(badOption.err, "\nError: unable to parse stagger time from arg [soon]\n\n");

    // A file that is not a script: the load fails, the message says why and the exit is not 0.
    const ProgramRun play = start({ "-n", "2", script });
    EXPECT_NE(play.code, 0);
    EXPECT_NE(play.err.find("Unable to load script " + script + ": "), std::string::npos) << play.err;
    // Loading comes before the threads are started, so a script that fails to load must not
    // announce any launch.
    EXPECT_EQ(play.out.find("Launching"), std::string::npos) << play.out;
}

// What the program does with each command line a tester may type: help and unknown options are
// reported with the usage and never opened as a script; a script plays as often as -i says.
TEST(RunnerProgram, CommandLinesATesterTypes)
{
    // The examples folder is found from the fixtures folder, two levels up, so the test does not
    // depend on the folder it is started in.
    const std::string example
        = (test::fixturesDir().parent_path().parent_path() / "examples" / "httpbin-smoke.ox").string();
    // The example script names its host as ${httpbin}. This definition, passed with -D, points it
    // at the local fixture server.
    const std::string httpbin = "httpbin=127.0.0.1:" + std::to_string(test::HttpFixtureServer::httpbin().port());
    const std::string usage = "Usage: " + ostrunProgram().string() + " [options] <file>\n";
    // This sentence is looked for together with the usage line, so help that leaves out the
    // endless default fails the test.
    const std::string endless = "Without -i, or with -i -1, each thread plays the script over and over without end";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int code;
        std::string err; // the whole of standard error, or a part of it when `played`
        bool usage; // whether standard output holds the usage text
        bool played;
    };
    // In every case but the last nothing is played and the exit code is 1. Two of those, options
    // without a script and no argument at all, are answered by the usage with an empty error
    // stream.
    const Case cases[] = {
        { "-h", { "-h" }, 1, "\nError: unknown option [-h]\n\n", true, false },
        { "--help", { "--help" }, 1, "\nError: unknown option [--help]\n\n", true, false },
        { "-?", { "-?" }, 1, "\nError: unknown option [-?]\n\n", true, false },
        { "-x before a script", { "-x", example }, 1, "\nError: unknown option [-x]\n\n", true, false },
        { "--bogus after an option", { "-n", "1", "--bogus", example }, 1, "\nError: unknown option [--bogus]\n\n",
            true, false },
        { "-i without a value before the script", { "-i", example }, 1,
            "\nError: -i option requires number of iterations\n\n", true, false },
        { "-i without a value and no script", { "-i" }, 1, "\nError: -i option requires number of iterations\n\n", true,
            false },
        { "options and no script", { "-n", "1", "-c" }, 1, "", true, false },
        { "no argument", {}, 1, "", true, false },
        { "a script played once", { "-i", "1", "-s", "0", "-D", httpbin, example }, 0, "", false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = start(c.arguments);
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        // This message would mean that an option had been taken for a script file and opened.
        EXPECT_EQ(run.err.find("Unable to open file"), std::string::npos) << run.err;
        // Standard error is compared whole only for the runs that play nothing.
        if (!c.played) {
            EXPECT_EQ(run.err, c.err);
        }
        // Comparing two truth values checks both directions at once: the text must be there when
        // the case says so and must be missing otherwise.
        EXPECT_EQ(run.out.find(usage) != std::string::npos, c.usage) << run.out;
        EXPECT_EQ(run.out.find(endless) != std::string::npos, c.usage) << run.out;
        EXPECT_EQ(run.out.find("All threads finished\n") != std::string::npos, c.played) << run.out;
        if (c.played) { // one pass of the request: its row
            // The number in brackets is the item's id, which is part of the row's name in the
            // table.
            EXPECT_NE(run.out.find("${httpbin}/get (3)"), std::string::npos) << run.out;
        }
    }
}

// A hand-edited script that does not load says what is wrong and where, and blames a newer
// version only for an item this version does not know.
TEST(RunnerProgram, DamagedScriptsSayWhatIsWrongAndWhere)
{
    // The undamaged example is read once. Every case edits its own copy, so the damages do not add
    // up.
    const std::string example = test::readFileBytes(
        (test::fixturesDir().parent_path().parent_path() / "examples" / "httpbin-smoke.ox").string());
    struct Case {
        const char* what;
        // The first occurrence of `from` is replaced by `to`, and `message` is what the error
        // stream must then contain.
        std::string from, to, message;
        bool version;
    };
    const auto lineOf = [&example](const std::string& text) {
        return std::to_string(
            1 + std::count(example.begin(), example.begin() + static_cast<std::ptrdiff_t>(example.find(text)), '\n'));
    };
    const Case cases[] = {
        { "a closing tag misspelt", "<path>/get</path>", "<path>/get</pat>",
            "Expected the closing tag </path> at line " + lineOf("<path>/get</path>") + " but found \"</pat>", false },
        { "an item of a class this version does not know", "<Request v='10'>", "<Rocket v='10'>", "", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        std::string damaged = example;
        // Were the text no longer in the example, find() would give npos and replace() would throw
        // std::out_of_range, so a case cannot silently test an undamaged script.
        damaged.replace(damaged.find(c.from), c.from.size(), c.to);
        const std::string script = dir.file("edited.ox").string();
        test::writeFileBytes(script, damaged);
        const ProgramRun run = start({ script });
        EXPECT_EQ(run.code, EXIT_FAILED);
        EXPECT_NE(run.err.find("Unable to load script " + script + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The hint at an incompatible version must appear for the unknown item class and must stay
        // away for the misspelt tag.
        EXPECT_EQ(run.err.find("incompatible version") != std::string::npos, c.version) << run.err;
    }
}

// Average time, responses and errors of the row that starts with the name, or -1s without one.
struct Row {
    // -1 stands for a value that was not read, which keeps it apart from a real count of 0.
    double average = -1;
    int responses = -1;
    int errors = -1;
};
// Finds the first line that begins with the name and reads the three numbers after it. A rest of
// "12.5 6 0" gives an average of 12.5, 6 responses and 0 errors; a rest that ends after the 6
// leaves errors at -1.
Row findRow(const std::string& out, const std::string& name)
{
    Row row;
    // The line break in front ties the name to the start of a line, and the blank behind it stops
    // a longer name from matching.
    const auto at = out.find("\n" + name + " ");
    if (at == std::string::npos)
        return row;
    // Skips the line break and the name, then takes what is left of the line. With the match at
    // 10, a name of 5 characters and the next break at 40, it starts at 16 and takes 40 - 10 - 1 -
    // 5 = 24 characters. A last line without a break simply runs to the end of the output.
    const std::string line = out.substr(at + 1 + name.size(), out.find('\n', at + 1) - at - 1 - name.size());
    std::istringstream(line) >> row.average >> row.responses >> row.errors;
    return row;
}

// The example of the README, played by two in-process workers three times each against httpbin:
// every request of the script has its row, with one response per play.
TEST(RunnerProgram, PlaysTheExampleScriptAndPrintsTheTable)
{
    const std::string example
        = (test::fixturesDir().parent_path().parent_path() / "examples" / "httpbin-smoke.ox").string();
    const std::string httpbin = "httpbin=127.0.0.1:" + std::to_string(test::HttpFixtureServer::httpbin().port());
    // Two threads playing three passes each make the 6 responses expected of every row below. The
    // 0 for -s removes the wait between thread starts.
    const ProgramRun run = start({ "-n", "2", "-i", "3", "-s", "0", "-D", httpbin, example });
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("Launching 2 threads...\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("All threads finished\n"), std::string::npos) << run.out;
    struct Case {
        std::string timeRow, errorRow;
    };
    for (const auto& c : { Case { "${httpbin}/get (3)", "${httpbin}/get (3)" },
             Case { "[form] ${httpbin}/post (4)", "[form] ${httpbin}/post (4)" }, // one row for both
             Case { "${httpbin}/anything (7)", "${httpbin}/anything (7)" } }) {
        SCOPED_TRACE(c.timeRow);
        const Row times = findRow(run.out, c.timeRow);
        // A missing row leaves the average at -1 and fails here, with the whole output shown.
        EXPECT_GE(times.average, 0) << run.out;
        EXPECT_EQ(times.responses, 6) << run.out;
        const Row errors = findRow(run.out, c.errorRow);
        // A row without an error column reads as -1, which std::max turns into 0; a real error
        // count stays above 0 and fails.
        EXPECT_EQ(std::max(errors.errors, 0), 0) << run.out; // httpbin answers every request
    }
    EXPECT_EQ(run.out.find("Response status="), std::string::npos) << "only verbose runs list responses";
}

// With -v every response a worker plays is one console line: status, URL and elapsed time.
TEST(RunnerProgram, VerboseRunsPrintEveryResponse)
{
    const std::string example
        = (test::fixturesDir().parent_path().parent_path() / "examples" / "httpbin-smoke.ox").string();
    const std::string base = "127.0.0.1:" + std::to_string(test::HttpFixtureServer::httpbin().port());
    // There is no -n here, so the default of one thread plays the script twice, which gives the
    // two lines per path counted below.
    const ProgramRun run = start({ "-v", "-i", "2", "-D", "httpbin=" + base, example });
    EXPECT_EQ(run.code, 0) << run.err;
    std::map<std::string, int> lines;
    // The groups are the status, the URL without its scheme, and the elapsed time. The URL group
    // stops at a blank, so it takes in a query if there is one.
    const std::regex line(R"(Response status=(\d+) url=http://([^ ]+) elapsed=(\d+) ms)");
    std::istringstream out(run.out);
    for (std::string text; std::getline(out, text);) {
        std::smatch match;
        // The expression must cover the entire line, so the table and the other console lines are
        // passed over.
        if (!std::regex_match(text, match, line))
            continue;
        EXPECT_EQ(match[1], "200") << text;
        const std::string path = match[2].str().substr(base.size());
        ++lines[path.substr(0, path.find('?'))];
    }
    // A path that was never seen is created with a count of 0 by the map, so it fails the
    // comparison like a wrong count does.
    EXPECT_EQ(lines["/get"], 2) << run.out;
    EXPECT_EQ(lines["/post"], 2) << run.out;
    EXPECT_EQ(lines["/anything"], 2) << run.out;
}

// --- Hand-written scripts played against httpbin on loopback ---

// A script of one step, written through the archive as the program writes it.
class ReplayScript {
public:
    // The document takes ownership of the step; m_step merely points to it and stays valid as long
    // as the document does. The methods that add items rely on it being set here.
    ReplayScript()
    {
        m_step = static_cast<Step*>(m_document.getScript()->addItem(std::make_unique<Step>(&m_document, L"replay")));
    }
    // Adds a request at the end of the step, so the order of the calls is the order of play. The
    // returned reference belongs to the document and may be used for further settings until the
    // script is saved.
    Request& request(const std::wstring& path, std::int32_t method = Request::METHOD_GET)
    {
        auto& added = static_cast<Request&>(*m_step->addItem(std::make_unique<Request>(&m_document)));
        added.setHost(L"${httpbin}");
        added.setPath(path);
        added.setDefaultMethod(method);
        return added;
    }
    // The check moves into the new assertion, which judges the response of the request added
    // before it. Violations are set to mark the run as failed, since the cases read the outcome
    // from the exit code.
    Assertion& assertion(std::unique_ptr<CheckItem> check, const std::wstring& name = {})
    {
        auto& added = static_cast<Assertion&>(*m_step->addItem(std::make_unique<Assertion>(&m_document)));
        added.setViolationAction(Assertion::MARK_AS_FAILED);
        added.setItemName(name);
        added.addItem(std::move(check));
        return added;
    }
    // The method here is the parameter's own and may differ from the request's: the redirect cases
    // give a POST request GET parameters for its query beside a POST parameter for its form.
    void parameter(Request& request, const std::wstring& name, const std::wstring& value, std::int32_t method)
    {
        request.addItem(std::make_unique<Parameter>(&m_document, name, value, true, method));
    }
    // Like contentCheck(), this returns a check that belongs to no item yet. It takes part in the
    // script once it is handed to assertion().
    std::unique_ptr<ResponseCheckItem> responseCheck(int maxSeconds)
    {
        auto check = std::make_unique<ResponseCheckItem>(&m_document);
        check->setMaxSeconds(maxSeconds);
        return check;
    }
    std::unique_ptr<ContentCheckItem> contentCheck(const std::wstring& pattern, std::int16_t type)
    {
        auto check = std::make_unique<ContentCheckItem>(&m_document);
        check->setPattern(pattern);
        check->setType(type);
        return check;
    }
    MessageBoxItem& messageBox(const std::wstring& text)
    {
        return static_cast<MessageBoxItem&>(*m_step->addItem(std::make_unique<MessageBoxItem>(
            &m_document, text, MessageBoxItem::DEFAULT_TYPE, MessageBoxItem::RESPONSE_OK)));
    }
    COstrelDoc& document() { return m_document; }
    // Writes the items as they are at this moment, so changes made afterwards do not reach the
    // file. A failed save is recorded but does not stop the test, and the path comes back for the
    // command line.
    std::string save(const std::filesystem::path& path)
    {
        EXPECT_TRUE(m_document.file().onSaveDocument(path.wstring())) << path;
        return path.string();
    }

private:
    COstrelDoc m_document;
    Step* m_step = nullptr;
};

std::string httpbinDefinition()
{
    return "httpbin=127.0.0.1:" + std::to_string(test::HttpFixtureServer::httpbin().port());
}

// What a played script must show: the exit code, texts the output holds and texts it must not.
struct ReplayCase {
    const char* what;
    // Fills the empty script before it is saved. The folder is the one the script will be saved
    // in, so a case can put files beside it.
    std::function<void(ReplayScript&, const std::filesystem::path& folder)> build;
    // Placed after the common -i and -D arguments and before the script path, which has to come
    // last.
    std::vector<std::string> options;
    int code;
    // These texts and the unwanted ones below are looked for on standard output. Standard error is
    // only printed to explain a wrong exit code.
    std::vector<std::string> shown;
    std::vector<std::string> notShown;
};

// Every case gets a new script and new folders, so item ids start afresh and no file is carried
// over from one case to the next.
void playCases(const std::vector<ReplayCase>& cases)
{
    for (const ReplayCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir scriptFolder;
        test::TempDir elsewhere; // the runner is started from another folder than the script's
        ReplayScript script;
        c.build(script, scriptFolder.path());
        const std::string path = script.save(scriptFolder.file("replay.ox"));
        std::vector<std::string> arguments { "-i", "1", "-D", httpbinDefinition() };
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(path);
        // Because the working folder differs from the script's, a relative file name in the script
        // can only be found if it is resolved against the script's own folder.
        const ProgramRun run = start(arguments, elsewhere.path());
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        for (const std::string& text : c.shown)
            EXPECT_NE(run.out.find(text), std::string::npos) << "missing: " << text << "\n" << run.out;
        for (const std::string& text : c.notShown)
            EXPECT_EQ(run.out.find(text), std::string::npos) << "unexpected: " << text << "\n" << run.out;
        // Reads the output as raw bytes, so a carriage return from any item or message would be
        // seen here.
        EXPECT_EQ(run.out.find('\r'), std::string::npos) << "console lines end with \\n only";
    }
}

TEST(RunnerProgram, ChecksOfPlayedScriptsPassAndFailAsTheResponsesSay)
{
    using C = ContentCheckItem;
    const std::vector<ReplayCase> cases = {
        { "a response check finds the response of the request before it",
            [](ReplayScript& s, const auto&) {
                // The request comes first because the check needs a response to look at; without
                // one the output would hold "No Response Found".
                s.request(L"/get");
                s.assertion(s.responseCheck(30));
            },
            {}, EXIT_OK, { "All threads finished" }, { "No Response Found", "assertion failure" } },
        { "a failed assertion sets the exit code",
            [](ReplayScript& s, const auto&) {
                s.request(L"/get");
                s.assertion(s.contentCheck(L"no such text anywhere", C::TYPE_CONTAINS));
            },
            {}, EXIT_PLAY_FAILED, { "1 assertion failure(s) in this run", "1 error(s) in this run" }, {} },
        { "a request the server fails sets the exit code",
            [](ReplayScript& s, const auto&) {
                // The good request before it shows that exactly one error is counted. A failed
                // status is an error but no assertion failure, hence the unwanted text.
                s.request(L"/get");
                s.request(L"/status/500");
            },
            {}, EXIT_PLAY_FAILED, { "1 error(s) in this run" }, { "assertion failure" } },
        { "a file part is read from the script's folder",
            [](ReplayScript& s, const std::filesystem::path& folder) {
                // The file is written beside the script, while the item below names it without a
                // folder and the runner works elsewhere.
                test::writeFileBytes((folder / "upload.txt").string(), "uploaded-file-bytes");
                Request& post = s.request(L"/post", Request::METHOD_POST);
                // The same boundary has to stand here and in the Content-Type header, because the
                // server splits the body by the one in the header.
                post.setMultipartBoundary(L"----boundary42");
                post.setHeaders(L"Content-Type: multipart/form-data; boundary=----boundary42\r\n");
                auto part = std::make_unique<FormPartItem>(&s.document(), "");
                part->setHeaders(L"Content-Disposition: form-data; name=\"f\"; filename=\"upload.txt\"\r\n"
                                 L"Content-Type: text/plain");
                part->setSourceType(std::wstring(FormPartItem::SOURCE_FILE));
                part->setSourceFile(L"upload.txt");
                post.addItem(std::move(part));
                // httpbin's answer to a POST repeats the contents of uploaded files, so finding
                // the bytes proves that the file itself was sent and not just its name.
                s.assertion(s.contentCheck(L"uploaded-file-bytes", C::TYPE_CONTAINS));
            },
            { "-v" }, EXIT_OK, { "Response status=200" }, { "assertion failure" } },
        { "a compressed page is checked as the page it is",
            [](ReplayScript& s, const auto&) {
                // The server sends this page gzip-compressed. The pattern can only match if the
                // check is given the decoded text.
                s.request(L"/gzip");
                s.assertion(s.contentCheck(L"\"gzipped\":true", C::TYPE_CONTAINS));
            },
            {}, EXIT_OK, {}, { "assertion failure" } },
        { "a 303 answers a form with a page fetched by GET",
            [](ReplayScript& s, const auto&) {
                Request& post = s.request(L"/redirect-to", Request::METHOD_POST);
                // The target and the status go in the query, where httpbin's redirect-to reads
                // them, and the form holds just the field a. /anything then reports the method it
                // was called with.
                s.parameter(post, L"url", L"/anything", Request::METHOD_GET);
                s.parameter(post, L"status_code", L"303", Request::METHOD_GET);
                s.parameter(post, L"a", L"1", Request::METHOD_POST);
                s.assertion(s.contentCheck(L"\"method\":\"GET\"", C::TYPE_CONTAINS));
            },
            {}, EXIT_OK, {}, { "assertion failure" } },
        { "a 307 sends the form again to the new place",
            [](ReplayScript& s, const auto&) {
                Request& post = s.request(L"/redirect-to", Request::METHOD_POST);
                s.parameter(post, L"url", L"/anything", Request::METHOD_GET);
                s.parameter(post, L"status_code", L"307", Request::METHOD_GET);
                s.parameter(post, L"a", L"1", Request::METHOD_POST);
                // A 307 keeps both method and body, unlike the 303 above, so the echo must show
                // POST as well as the form field a.
                s.assertion(s.contentCheck(L"\"method\":\"POST\"", C::TYPE_CONTAINS));
                s.assertion(s.contentCheck(L"\"a\":\"1\"", C::TYPE_CONTAINS));
            },
            {}, EXIT_OK, {}, { "assertion failure" } },
        { "query names and values go in the form's charset",
            [](ReplayScript& s, const auto&) {
                Request& get = s.request(L"/get");
                get.setFormCharset(L"UTF-8");
                s.parameter(get, L"gr\u00f6\u00dfe", L"s\u00fc\u00df", Request::METHOD_GET);
                // The parameter above holds the real characters, while this pattern holds a
                // backslash and the letters u00f6, because httpbin's JSON writes characters
                // outside ASCII as escapes. Names or values sent in another charset would be
                // echoed differently.
                s.assertion(s.contentCheck(L"\"gr\\u00f6\\u00dfe\":\"s\\u00fc\\u00df\"", C::TYPE_CONTAINS));
            },
            {}, EXIT_OK, {}, { "assertion failure" } },
        { "a failed assertion says which one failed, on what, and why",
            [](ReplayScript& s, const auto&) {
                s.request(L"/get");
                // The name given here must stand in the failure line and in the table's row. The
                // unwanted text shows the form with a class name and number, which a named
                // assertion must not take.
                s.assertion(s.contentCheck(L"no such text anywhere", C::TYPE_CONTAINS), L"greeting");
            },
            {}, EXIT_PLAY_FAILED,
            { "Assertion failed: 'greeting' on ${httpbin}/get: ", "no such text anywhere",
                "\n'greeting' on ${httpbin}/get (" },
            { "Assertion 4 (4)" } },
    };
    playCases(cases);
}

// A message-box item expects a box the page may raise: the raw engine has no page to raise one,
// so the item's playback warning says so without making the run a failed one; a failure beside it
// still fails the run.
TEST(RunnerProgram, AMessageBoxItemWarnsWithoutFailingARawRun)
{
    // Both cases ask for the raw engine by name, since the warning depends on there being no page.
    const std::vector<ReplayCase> cases = {
        { "the message box alone",
            [](ReplayScript& s, const auto&) {
                s.request(L"/get");
                s.messageBox(L"Are you sure?");
                s.request(L"/get");
            },
            { "-e", "Raw" }, EXIT_OK, { "All threads finished" }, { "error(s) in this run" } },
        { "beside a request the server fails",
            [](ReplayScript& s, const auto&) {
                // The item plays first and its warning is not counted: the failed request alone
                // makes up the single error in the expected output.
                s.messageBox(L"Are you sure?");
                s.request(L"/status/500");
            },
            { "-e", "Raw" }, EXIT_PLAY_FAILED, { "1 error(s) in this run" }, {} },
    };
    playCases(cases);
}

// Chromium keeps no resource for the answer to a POST or a "no-store" page: checks must still
// read those pages, and verbose lines show their real status.
TEST(RunnerProgram, ChromiumSessionsCheckPagesChromiumDoesNotKeep)
{
    using C = ContentCheckItem;
    // httpbin's response-headers page sends the query's names and values both as headers and in
    // its JSON body. One request therefore makes the page no-store and puts the marker text into
    // it.
    const auto noStore = [](ReplayScript& s) {
        Request& get = s.request(L"/response-headers");
        s.parameter(get, L"Cache-Control", L"no-store", Request::METHOD_GET);
        s.parameter(get, L"marker", L"kept-nowhere", Request::METHOD_GET);
    };
    const std::vector<ReplayCase> cases = {
        { "the answer to a POST",
            [](ReplayScript& s, const auto&) {
                // The posted value comes back in the body, so the check passes only when the
                // engine supplies the text of the answer to the POST.
                Request& post = s.request(L"/post", Request::METHOD_POST);
                s.parameter(post, L"field", L"posted-value", Request::METHOD_POST);
                s.assertion(s.contentCheck(L"posted-value", C::TYPE_CONTAINS));
            },
            { "-e", "MSHTML", "-v" }, EXIT_OK, { "Response status=200 url=" }, { "status=-1", "assertion failure" } },
        { "a no-store page holds its text",
            [noStore](ReplayScript& s, const auto&) {
                noStore(s);
                s.assertion(s.contentCheck(L"kept-nowhere", C::TYPE_CONTAINS));
            },
            { "-e", "MSHTML" }, EXIT_OK, {}, { "assertion failure" } },
        { "a no-store page fails a check that its text is absent",
            [noStore](ReplayScript& s, const auto&) {
                // The counterpart of the case before: if the page's text were lost and came out
                // empty, this check would pass. It has to fail, which shows that the real text was
                // read.
                noStore(s);
                s.assertion(s.contentCheck(L"kept-nowhere", C::TYPE_NOT_CONTAINS));
            },
            { "-e", "MSHTML" }, EXIT_PLAY_FAILED, { "1 assertion failure(s) in this run" }, {} },
    };
    playCases(cases);
}

// Requests that fail say so on the console without -v, with what failed.
TEST(RunnerProgram, FailedRequestsPrintWhatFailed)
{
    // A port on which nothing listens, so the connection is refused at once and no server has to
    // play along.
    const int closedPort = test::unusedLoopbackPort();
    const std::vector<ReplayCase> cases = {
        { "an error status", [](ReplayScript& s, const auto&) { s.request(L"/status/404"); }, {}, EXIT_PLAY_FAILED,
            { "Request failed url=http://127.0.0.1:", "/status/404: HTTP status 404 elapsed=" }, {} },
        { "a refused connection",
            [closedPort](ReplayScript& s, const auto&) {
                // Overrides the ${httpbin} host that request() sets, so this item alone goes to
                // the closed port.
                s.request(L"/refused").setHost(L"127.0.0.1:" + std::to_wstring(closedPort));
            },
            {}, EXIT_PLAY_FAILED,
            { "Request failed url=http://127.0.0.1:" + std::to_string(closedPort) + "/refused: " }, { "status=7" } },
        { "a file part that cannot be read",
            [](ReplayScript& s, const auto&) {
                Request& post = s.request(L"/post", Request::METHOD_POST);
                post.setMultipartBoundary(L"----boundary42");
                post.setHeaders(L"Content-Type: multipart/form-data; boundary=----boundary42\r\n");
                auto part = std::make_unique<FormPartItem>(&s.document(), "");
                part->setHeaders(L"Content-Disposition: form-data; name=\"f\"; filename=\"gone.txt\"");
                part->setSourceType(std::wstring(FormPartItem::SOURCE_FILE));
                // Unlike upload.txt in the earlier upload case, this file is not written to the
                // script's folder. The failure line must name it.
                part->setSourceFile(L"gone.txt");
                post.addItem(std::move(part));
            },
            {}, EXIT_PLAY_FAILED, { "Request failed url=http://127.0.0.1:", "gone.txt" }, {} },
    };
    playCases(cases);
}

// The item's time-out cuts a slow response off on the raw engine and counts as an error.
TEST(RunnerProgram, ATimeOutCutsTheResponseOffAndCountsAsAnError)
{
    test::TempDir folder;
    ReplayScript script;
    // The server holds this answer back for 3 seconds, well beyond the 1 second the item allows.
    Request& slow = script.request(L"/delay/3");
    slow.setTimeoutEnabled(true);
    slow.setTimeoutSeconds(1);
    const std::string path = script.save(folder.file("slow.ox"));
    const ProgramRun run = start({ "-i", "1", "-D", httpbinDefinition(), path });
    EXPECT_EQ(run.code, EXIT_PLAY_FAILED) << run.err;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.out, match, std::regex(R"(/delay/3: timed out after 1 s elapsed=(\d+) ms)")))
        << run.out;
    // The limit lies between the 1 second time-out and the 3 second answer: it leaves a slow
    // machine 1.5 seconds to spare and still proves that the full answer was not awaited.
    EXPECT_LT(std::stoi(match[1]), 2500) << run.out;
    // A response cut off must also reach the table. The row's name is built from the item's id, as
    // the table does it.
    EXPECT_EQ(findRow(run.out, "${httpbin}/delay/3 (" + std::to_string(slow.getId()) + ")").errors, 1) << run.out;
}

} // namespace
} // namespace ostrel::runner

namespace ostrel::runner {
namespace {

// A runner launched as a load-test worker ends with its launcher, however that ends: a launcher
// killed with -9 left its workers (and their browsers) playing on for a run that was over.
TEST(RunnerProgram, AWorkerEndsWithItsLauncher)
{
    test::TempDir dir;
    const std::string example
        = (test::fixturesDir().parent_path().parent_path() / "examples" / "httpbin-smoke.ox").string();
    const std::string httpbin = "httpbin=127.0.0.1:" + std::to_string(test::HttpFixtureServer::httpbin().port());
    // The way the worker's pid gets back to this test, which did not start the worker itself and
    // so cannot learn it from posix_spawn.
    const std::string pidFile = dir.file("worker.pid").string();
    // The launcher: a shell that starts the worker as its child, tells its pid and waits.
    const std::string command = "OSTREL_WORKER_PARENT=$$ \"$0\" -i 1000000 -D " + httpbin + " \"$1\" >/dev/null 2>&1 & "
        + "echo $! > \"$2\"; wait";
    const std::string program = ostrunProgram().string();
    // What follows the command text becomes $0, $1 and $2 in the shell: the program, the script
    // and the pid file. Passing the paths this way, quoted in the command, keeps blanks in them
    // harmless. The shell's own pid, $$, goes to the worker in OSTREL_WORKER_PARENT.
    std::vector<char*> argv { const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()),
        const_cast<char*>(program.c_str()), const_cast<char*>(example.c_str()), const_cast<char*>(pidFile.c_str()),
        nullptr };
    pid_t launcher = 0;
    ASSERT_EQ(posix_spawn(&launcher, "/bin/sh", nullptr, nullptr, argv.data(), environ), 0);
    pid_t worker = 0;
    // A file that does not exist gives an empty text, which the callers read as "not written yet"
    // for the pid file and as "ended" for a process.
    const auto readText = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const auto alive = [&readText](pid_t pid) {
        // A zombie has ended too; it waits only for whoever adopted it to reap it.
        const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
        // The line has the form "123 (ostrun) S ...", so the state letter comes two characters
        // after the closing bracket found here.
        const auto state = stat.find(") ");
        return !stat.empty() && state != std::string::npos && stat[state + 2] != 'Z';
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The shell writes the file at its own pace, so it is polled every 10 ms for up to 30 seconds.
    // Without a pid by then the assertion below ends the test.
    while (worker == 0 && std::chrono::steady_clock::now() < until) {
        const std::string text = readText(pidFile);
        // echo ends the number with a line break, so its presence shows that the pid is complete
        // and not, say, the "12" of "1234".
        if (!text.empty() && text.back() == '\n')
            worker = static_cast<pid_t>(std::stoi(text));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(worker, 0);
    // The worker must be running before the launcher dies, otherwise its absence later would prove
    // nothing. The million iterations on its command line keep it from finishing by itself in the
    // meantime.
    ASSERT_TRUE(alive(worker));
    ::kill(launcher, SIGKILL);
    // Collecting the launcher waits until it is really gone and leaves no zombie of it. From then
    // on the time allowed to the worker runs.
    int status = 0;
    ::waitpid(launcher, &status, 0);
    bool ended = false;
    // The worker is no child of this process and cannot be waited for, so its state is polled for
    // at most 10 seconds, and the loop ends as soon as it is gone.
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !ended && std::chrono::steady_clock::now() < deadline;) {
        ended = !alive(worker);
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended)
        ::kill(worker, SIGKILL); // leave nothing running behind a failed test
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace ostrel::runner

namespace ostrel::runner {
namespace {

// A script given by a relative path finds its tools beside it (they were looked for in the
// default tools folder, and the run then played nothing and exited 0); a tool that cannot be
// found is named on the error stream.
TEST(RunnerProgram, ToolsBesideAScriptGivenByARelativePath)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("scripts"));
    {
        // Writes the tool the first script refers to: one step with a single request, whose path
        // marks it in the output table.
        COstrelDoc tool;
        auto& step = *tool.getRoot().addItem(std::make_unique<Step>(&tool, L"tool"));
        auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&tool)));
        request.setHost(L"${httpbin}");
        request.setPath(L"/anything/tool");
        // Set before saving, so that the document is written as a tool and not as a script.
        tool.file().setToolDocument(true);
        ASSERT_TRUE(tool.file().onSaveDocument(fromUtf8(dir.file("scripts/tool.oxt").string())));
    }
    // Two scripts that differ just in the tool they name. tool.oxt was saved above and gone.oxt
    // does not exist, so the second script has a binding that cannot be resolved.
    for (const std::string& name : { std::string("tool.oxt"), std::string("gone.oxt") }) {
        COstrelDoc script;
        auto& step = *script.getRoot().addItem(std::make_unique<Step>(&script, L"uses a tool"));
        // The binding holds a bare file name, so finding the tool depends entirely on which folder
        // the program searches.
        step.addItem(std::make_unique<TemplateBinding>(&script, fromUtf8(name)));
        ASSERT_TRUE(script.file().onSaveDocument(fromUtf8(dir.file("scripts/" + name + ".ox").string())));
    }
    const std::string httpbin = "httpbin=127.0.0.1:" + std::to_string(test::HttpFixtureServer::httpbin().port());

    // The runner works in the parent folder and gets the script as a relative path, so the tool
    // lies in neither the working folder nor at an absolute place the command line names.
    const ProgramRun found = start({ "-i", "1", "-D", httpbin, "scripts/tool.oxt.ox" }, dir.path());
    EXPECT_EQ(found.code, 0) << found.err;
    EXPECT_EQ(found.err, "");
    // Exit code 0 and an empty error stream would also fit a run that played nothing. The row of
    // the tool's request proves that it was loaded and played.
    EXPECT_NE(found.out.find("\n${httpbin}/anything/tool ("), std::string::npos) << found.out;

    const ProgramRun missing = start({ "-i", "1", "-D", httpbin, "scripts/gone.oxt.ox" }, dir.path());
    EXPECT_NE(missing.err.find("Warning: Unable to load external tool/template from path "), std::string::npos)
        << missing.err;
    // The warning has to name the tool itself, so that a tester can tell which binding failed.
    EXPECT_NE(missing.err.find("gone.oxt"), std::string::npos) << missing.err;
}

} // namespace
} // namespace ostrel::runner
