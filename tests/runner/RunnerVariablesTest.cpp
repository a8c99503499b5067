// Variables in scripts played by the ostrun program: a value taken from one page and sent with
// the next request, per load-test thread.
#include "app/items/checks/Assertion.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/items/schedule/ScheduleCommand.h"
#include "app/items/variables/VariableSetter.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "base/Text.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "platform/http/HttpClient.h"
#include "runner/RunnerMain.h"
#include "tests/runner/RunnerProcess.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace ostrel::runner {
namespace {

// The one capture group is the hex token itself. The raw string needs its own delimiter, re,
// because the pattern contains a closing parenthesis followed by a quote, which would end a plain
// raw string.
constexpr std::wstring_view TOKEN_EXPRESSION = LR"re(name="token" value="([0-9a-f]+)")re";

// The token form of tests/fixtures/servers/form_token.py, one per test.
class TokenSite {
public:
    // The counters in stats belong to this server process, so a test that expects exact counts
    // creates a new TokenSite for each run of the program.
    TokenSite()
        : m_server(test::fixturesDir() / "servers" / "form_token.py", {})
    {
    }
    // The argument for -D that gives ${site} in the saved script its value. The port is known only
    // once the server runs, so the script carries the variable and not an address.
    [[nodiscard]] std::string definition() const { return "site=127.0.0.1:" + std::to_string(m_server.port()); }
    struct Stats {
        // If the answer has no line of the expected form these stay at -1, which no test expects,
        // so an unreadable answer cannot pass for a count of zero.
        int issued = -1, accepted = -1, distinct = -1, rejected = -1;
    };
    // Asks the running server for its counts, so call it after the program has ended and while
    // this object still lives. The search accepts the line anywhere in the body: "issued 10
    // accepted 10 distinct 10 rejected 0" fills the four fields in that order.
    [[nodiscard]] Stats stats() const
    {
        http::HttpClient client;
        http::HttpRequest request;
        request.url = m_server.url("/stats");
        const http::HttpResponse response = client.send(request);
        Stats stats;
        std::smatch match;
        const std::regex line(R"(issued (\d+) accepted (\d+) distinct (\d+) rejected (\d+))");
        if (std::regex_search(response.body, match, line)) {
            stats.issued = std::stoi(match[1]);
            stats.accepted = std::stoi(match[2]);
            stats.distinct = std::stoi(match[3]);
            stats.rejected = std::stoi(match[4]);
        }
        return stats;
    }

private:
    test::HttpFixtureServer m_server;
};

// Log in, take the form's token from the page, post the form with it, check the answer. The
// script carries the token recorded long ago, which the site no longer takes.
class TokenScript {
public:
    // Builds the whole script in playing order: the setter stands between the two requests because
    // it has to read the login page before the post uses ${token}, and the assertion follows the
    // post to look at its answer.
    explicit TokenScript(bool setterEnabled)
    {
        auto& step = *m_document.getScript()->addItem(std::make_unique<Step>(&m_document, L"order"));
        request(step, L"/login", Request::METHOD_GET);
        auto& setter = static_cast<VariableSetter&>(*step.addItem(std::make_unique<VariableSetter>(&m_document)));
        setter.setType(VariableSetter::TYPE_REGEX);
        setter.setVariableName(L"token");
        setter.setRegex(std::wstring(TOKEN_EXPRESSION));
        // With the setter disabled nothing replaces the value defined for the document below, so
        // the post carries the stale token and the check for "order accepted" fails.
        setter.setDisabled(!setterEnabled);
        Request& post = request(step, L"/submit", Request::METHOD_POST);
        post.addItem(std::make_unique<Parameter>(&m_document, L"token", L"${token}", true, Request::METHOD_POST));
        post.addItem(std::make_unique<Parameter>(&m_document, L"item", L"book", true, Request::METHOD_POST));
        auto& assertion = static_cast<Assertion&>(*step.addItem(std::make_unique<Assertion>(&m_document)));
        // The failed check has to count as a failure of the play, since the test reads the result
        // from the program's exit code.
        assertion.setViolationAction(Assertion::MARK_AS_FAILED);
        auto check = std::make_unique<ContentCheckItem>(&m_document);
        check->setPattern(L"order accepted");
        check->setType(ContentCheckItem::TYPE_CONTAINS);
        assertion.addItem(std::move(check));
        m_document.defineVariable(L"token", L"0123456789abcdef01234567"); // recorded, long stale
    }
    // Uses EXPECT_TRUE because an ASSERT macro returns without a value and cannot stand in a
    // function that returns a string. The narrow path returned is what goes on the program's
    // command line.
    std::string save(const std::filesystem::path& path)
    {
        EXPECT_TRUE(m_document.file().onSaveDocument(path.wstring())) << path;
        return path.string();
    }

private:
    // The cast holds because the item just added is a Request. The step takes over the item, and
    // the returned reference lets the constructor add parameters to it afterwards.
    Request& request(ScriptItem& step, const std::wstring& path, std::int32_t method)
    {
        auto& added = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&m_document)));
        added.setHost(L"${site}");
        added.setPath(path);
        added.setDefaultMethod(method);
        return added;
    }

    // Items are constructed with the address of this document, so it has to stay in place while
    // they exist.
    COstrelDoc m_document;
};

OSTREL_TEST_LABEL(RunnerVariables, e2e);

TEST(RunnerVariables, ATokenTakenFromTheLoginPageIsPostedAndTheStaleOneFails)
{
    // The second pass is the counter-check: without it, a site that accepted the recorded token
    // would let the first pass succeed even if the setter did nothing.
    for (const bool setterEnabled : { true, false }) {
        SCOPED_TRACE(setterEnabled ? "setter enabled" : "setter disabled");
        TokenSite site;
        test::TempDir folder;
        TokenScript script(setterEnabled);
        const std::string path = script.save(folder.file("token.ox"));
        const ProgramRun run = start({ "-i", "1", "-D", site.definition(), path });
        EXPECT_EQ(run.code, setterEnabled ? EXIT_OK : EXIT_PLAY_FAILED) << run.out << run.err;
        const TokenSite::Stats stats = site.stats();
        // The login page is played in both passes, so one token is issued either way; only the
        // fate of the post moves from accepted to rejected.
        EXPECT_EQ(stats.issued, 1);
        EXPECT_EQ(stats.accepted, setterEnabled ? 1 : 0);
        EXPECT_EQ(stats.rejected, setterEnabled ? 0 : 1);
    }
}

// Every load-test thread logs in on its own, so each must post the token of its own session.
TEST(RunnerVariables, EachThreadPostsTheTokenOfItsOwnSession)
{
    TokenSite site;
    test::TempDir folder;
    TokenScript script(true);
    const std::string path = script.save(folder.file("token.ox"));
    // Ten threads with one iteration each make ten logins and ten posts, which is where the
    // expected counts below come from.
    const ProgramRun run = start({ "-n", "10", "-i", "1", "-s", "0", "-D", site.definition(), path });
    EXPECT_EQ(run.code, EXIT_OK) << run.out << run.err;
    const TokenSite::Stats stats = site.stats();
    EXPECT_EQ(stats.issued, 10);
    EXPECT_EQ(stats.accepted, 10);
    EXPECT_EQ(stats.distinct, 10);
    EXPECT_EQ(stats.rejected, 0);
}

} // namespace
} // namespace ostrel::runner

namespace ostrel::runner {
namespace {

// A run now of a schedule item hands the runner its variables through a private file named in
// the environment (never its command line): the runner takes them, removes the file, and a -D
// typed on the command line still works and wins.
TEST(RunnerVariables, InheritedVariablesComeFromTheirFileWhichIsRemoved)
{
    // Only host and port, without the variable's name, because the cases below use it both as a
    // value in the file and in a -D argument.
    const std::string httpbin = "127.0.0.1:" + std::to_string(test::HttpFixtureServer::httpbin().port());
    test::TempDir folder;
    COstrelDoc document;
    auto& step = *document.getScript()->addItem(std::make_unique<Step>(&document, L"inherit"));
    auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
    request.setHost(L"${httpbin}");
    // The value of who becomes part of the requested path, so the URL in the program's output
    // tells which definition was used.
    request.setPath(L"/anything/${who}");
    const std::string script = folder.file("inherit.ox").string();
    ASSERT_TRUE(document.file().onSaveDocument(fromUtf8(script)));
    struct Case {
        const char* what;
        std::string file; // the variables file's text; empty: no file
        std::vector<std::string> defines;
        int code;
        std::string shown;
    };
    // In the second case who is alice in the file and bob on the command line, and bob must show,
    // while httpbin still comes from the file. The last case defines httpbin by -D, so the host is
    // known and it is the file's form that ends the run, with EXIT_FAILED and not the code of a
    // failed play.
    const Case cases[] = {
        { "from the file", schedule::variablesFileText({ { "httpbin", httpbin }, { "who", "alice" } }), {}, EXIT_OK,
            "/anything/alice" },
        { "a -D wins", schedule::variablesFileText({ { "httpbin", httpbin }, { "who", "alice" } }), { "who=bob" },
            EXIT_OK, "/anything/bob" },
        { "-D alone", "", { "httpbin=" + httpbin, "who=carol" }, EXIT_OK, "/anything/carol" },
        { "a file of another form", "who=mallory", { "httpbin=" + httpbin }, EXIT_FAILED,
            "The inherited variables in " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share this path, so each relies on the file of the one before being gone.
        const std::filesystem::path file = folder.file("vars");
        std::vector<std::string> environment;
        if (!c.file.empty()) {
            test::writeFileBytes(file, c.file);
            environment.push_back(std::string(schedule::VARIABLES_FILE_VARIABLE) + "=" + file.string());
        }
        std::vector<std::string> arguments { "-v", "-i", "1" };
        for (const std::string& define : c.defines) {
            arguments.emplace_back("-D");
            arguments.push_back(define);
        }
        arguments.push_back(script);
        const ProgramRun run = start(arguments, {}, environment);
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        // Both output streams are searched together, so a case need not say whether its text is a
        // played URL or an error message.
        EXPECT_NE((run.out + run.err).find(c.shown), std::string::npos) << run.out << run.err;
        // Holds for the refused file too: it must be removed even though its variables were not
        // taken.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

} // namespace
} // namespace ostrel::runner
