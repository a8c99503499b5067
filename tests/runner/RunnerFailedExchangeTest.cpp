// A session played by the ostrun program goes on after an exchange that failed, however it
// failed: the requests after it in the same session, and in the iterations after, are sent and
// answered, and the run counts exactly the failures. (A name that did not resolve once left the
// session's kept handle unusable: every later request failed at once, the next iteration's too.)
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "base/Text.h"
#include "core/engine/Step.h"
#include "runner/RunnerMain.h"
#include "runner/RunnerTexts.h"
#include "tests/runner/RunnerProcess.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace ostrel::runner {
namespace {

Request& addRequest(COstrelDoc& document, ScriptItem& step, const std::wstring& protocol, const std::wstring& host,
    const std::wstring& path, std::int32_t method)
{
    auto& request = static_cast<Request&>(*step.addItem(std::make_unique<Request>(&document)));
    request.setProtocol(protocol);
    request.setHost(host);
    request.setPath(path);
    request.setDefaultMethod(method);
    return request;
}

OSTREL_TEST_LABEL(RunnerFailedExchange, e2e);

TEST(RunnerFailedExchange, ASessionGoesOnAfterAFailedExchangeAndCountsExactlyTheFailures)
{
    static test::HttpFixtureServer raw(test::fixturesDir() / "servers" / "raw_answers.py", {});
    const std::wstring rawHost = L"127.0.0.1:" + std::to_wstring(raw.port());
    const std::wstring httpbin = L"127.0.0.1:" + std::to_wstring(test::HttpFixtureServer::httpbin().port());
    struct Case {
        const char* name;
        std::wstring protocol, host, path;
    };
    const Case cases[] = {
        { "a name that does not resolve", L"http", L"no-such-host.invalid", L"/anything" },
        { "a refused connection", L"http", L"127.0.0.1:" + std::to_wstring(test::unusedLoopbackPort()), L"/x" },
        { "a connection reset by the peer", L"http", rawHost, L"/reset" },
        { "a broken TLS handshake", L"https", rawHost, L"/peer" },
        { "a server error", L"http", httpbin, L"/status/503" },
        { "a body cut short", L"http", rawHost, L"/cut-body" },
    };
    constexpr int ITERATIONS = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        COstrelDoc document;
        auto& step = *document.getScript()->addItem(std::make_unique<Step>(&document, L"session"));
        addRequest(document, step, c.protocol, c.host, c.path, Request::METHOD_GET);
        addRequest(document, step, L"http", httpbin, L"/get", Request::METHOD_GET);
        auto& post = addRequest(document, step, L"http", httpbin, L"/post", Request::METHOD_POST);
        post.addItem(std::make_unique<Parameter>(&document, L"a", L"1", true, Request::METHOD_POST));
        const std::string script = folder.file("failing.ox").string();
        ASSERT_TRUE(document.file().onSaveDocument(fromUtf8(script)));
        for (const int threads : { 1, 4 }) {
            SCOPED_TRACE(std::to_string(threads) + " thread(s)");
            const ProgramRun run = start(
                { "-e", "Raw", "-n", std::to_string(threads), "-i", std::to_string(ITERATIONS), "-s", "0", script });
            // The failing request's, once a session and iteration; none of the others'.
            const int failures = threads * ITERATIONS;
            EXPECT_EQ(run.code, EXIT_PLAY_FAILED) << run.out << run.err;
            EXPECT_NE(run.out.find("\n" + std::to_string(failures) + std::string(ERRORS_IN_RUN)), std::string::npos)
                << run.out << run.err;
            // The good requests after it: answered every time, none failed.
            for (const char* path : { "/get", "/post" }) {
                const std::regex row(
                    std::string(path) + R"( \(\d+\)\s+\d+\s+)" + std::to_string(failures) + R"(\s+0\s)");
                EXPECT_TRUE(std::regex_search(run.out, row)) << path << "\n" << run.out;
            }
            EXPECT_EQ(run.out.find("bad argument"), std::string::npos) << run.out;
        }
    }
}

} // namespace
} // namespace ostrel::runner
