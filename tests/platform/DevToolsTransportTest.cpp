// Transports against real headless Chromium processes: start-up failures, a browser killed in the
// middle of a call, and the WebSocket endpoint with its page list.
#include "platform/devtools/LoopbackUrl.h"
#include "platform/devtools/PipeTransport.h"
#include "platform/devtools/WebSocketTransport.h"
#include "tests/platform/DevToolsTestSupport.h"

#include <gtest/gtest.h>

#include "platform/devtools/ChromiumProcess.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel::devtools;
using namespace ostrel::test;
using nlohmann::json;

namespace {

const std::string LISTENING = "DevTools listening on ";

std::uint16_t portOf(const std::string& url)
{
    const auto address = parseLoopbackUrl(url, "ws");
    return address ? address->port : 0;
}

} // namespace

OSTREL_TEST_LABEL(HeadlessChromium, browser);

TEST(HeadlessChromium, LaunchFailsClearlyWhenChromiumIsMissingOrDies)
{
    struct Case {
        const char* executable;
        const char* expected;
    };
    const Case cases[] = {
        { "/nonexistent/chromium-headless-shell", "install the package chromium-headless-shell" },
        { "/bin/false", "exited with status 1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        LaunchOptions options;
        options.executable = c.executable;
        try {
            (void)HeadlessChromium::launch(options);
            ADD_FAILURE() << "launched";
        } catch (const DevToolsError& error) {
            EXPECT_EQ(error.getKind(), DevToolsError::Kind::Closed);
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << error.what();
        }
    }
}

OSTREL_TEST_LABEL(PipeTransport, browser);

TEST(PipeTransport, KilledBrowserFailsPendingCallsWithItsLastOutput)
{
    LaunchOptions options;
    // Also opening a port makes Chromium write a line to stderr that the failure must carry.
    options.extraArguments = { "--remote-debugging-port=0" };
    expectBrowserLabel();
    const auto connection = HeadlessChromium::launch(options);
    const auto page = HeadlessChromium::openPage(*connection, soon());
    auto& pipe = dynamic_cast<PipeTransport&>(connection->transport());
    (void)pipe.process().waitForStderrLine(LISTENING, soon());
    const pid_t pid = pipe.process().getPid();
    bool killed = false;
    try {
        (void)page->call(
            "Runtime.evaluate", { { "expression", "new Promise(() => {})" }, { "awaitPromise", true } }, soon(), [&] {
                if (!killed)
                    killed = ::kill(pid, SIGKILL) == 0;
            });
        FAIL() << "the call returned";
    } catch (const DevToolsError& error) {
        EXPECT_TRUE(killed);
        EXPECT_EQ(error.getKind(), DevToolsError::Kind::Closed);
        const std::string message = error.what();
        EXPECT_NE(message.find("Runtime.evaluate"), std::string::npos) << message;
        EXPECT_NE(message.find("killed by signal 9"), std::string::npos) << message;
        EXPECT_NE(message.find(LISTENING), std::string::npos) << message;
    }
    EXPECT_TRUE(connection->isClosed());
    EXPECT_EQ(page->getState(), Session::State::Closed);
    EXPECT_THROW((void)connection->root().call("Browser.getVersion", json::object(), soon()), DevToolsError);
}

OSTREL_TEST_LABEL(WebSocketTransport, browser);

TEST(WebSocketTransport, DrivesTheBrowserAndItsPagesThroughTheEndpoint)
{
    expectBrowserLabel();
    ChromiumProcess browser(LaunchOptions {}, ChromiumProcess::Channel::WebSocketPort);
    const std::string url = browser.waitForStderrLine(LISTENING, soon());
    ASSERT_NE(portOf(url), 0) << url;
    Connection connection(std::make_unique<WebSocketTransport>(url, soon()), "browser");
    const json version = connection.root().call("Browser.getVersion", json::object(), soon());
    EXPECT_NE(version.value("product", "").find("Chrome"), std::string::npos);

    const auto page = HeadlessChromium::openPage(connection, soon());
    (void)page->call("Page.navigate", { { "url", dataUrl("<title>Find me 7</title>") } }, soon());
    (void)page->waitForEvent("Page.loadEventFired", soon());
    EXPECT_EQ(evaluate(*page, "document.title"), "Find me 7");

    // Qt WebEngine's way in: find the page in /json and talk to it over its own URL.
    const auto found = HeadlessChromium::findPage(
        portOf(url), [](const PageTarget& target) { return target.title == "Find me 7"; }, soon());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, page->getTargetId());
    EXPECT_FALSE(HeadlessChromium::findPage(
        portOf(url), [](const PageTarget& target) { return target.title == "absent"; }, soon()));
    Connection direct(std::make_unique<WebSocketTransport>(found->webSocketDebuggerUrl, soon()), found->id);
    EXPECT_EQ(evaluate(direct.root(), "document.title + ' direct'"), "Find me 7 direct");
    direct.root().setDialogHandler([](const JavaScriptDialog&) { return DialogAnswer { true, "over the socket" }; });
    (void)direct.root().call("Page.enable", json::object(), soon());
    EXPECT_EQ(evaluate(direct.root(), "prompt('q')"), "over the socket");
}

TEST(WebSocketTransport, RefusesEndpointsOffThisMachineOrNotThere)
{
    struct Case {
        const char* url;
        DevToolsError::Kind kind;
    };
    const Case cases[] = {
        { "ws://192.0.2.1:9222/devtools/browser/x", DevToolsError::Kind::Closed },
        { "http://127.0.0.1:9222/json", DevToolsError::Kind::Closed },
        { "ws://127.0.0.1:1/devtools/browser/x", DevToolsError::Kind::Closed }, // nobody listens on port 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        try {
            WebSocketTransport transport(c.url, soon());
            ADD_FAILURE() << "connected";
        } catch (const DevToolsError& error) {
            EXPECT_EQ(error.getKind(), c.kind);
            EXPECT_NE(std::string(error.what()).find(c.url), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW((void)HeadlessChromium::listPages(1, soon()), DevToolsError);
}

// A process killed with -9 leaves its browser's profile folder behind; the next start of any of
// ours removes those of our naming whose owner has gone, and leaves live ones and others alone.
// Root gets no sandbox (Chromium refuses it); everyone else gets it where the system has one.
TEST(HeadlessChromium, StaleProfileFoldersOfOursAreRemovedAtStart)
{
    namespace fs = std::filesystem;
    const TempDir temp;
    const char* oldTemp = std::getenv("TMPDIR");
    const std::string keptTemp = oldTemp ? oldTemp : "";
    ::setenv("TMPDIR", temp.path().c_str(), 1);
    const auto makeProfile = [&](const std::string& name) {
        const fs::path folder = temp.path() / name;
        fs::create_directory(folder);
        writeFileBytes(folder / ".ostrel-lock", "");
        writeFileBytes(folder / "Local State", "{}");
        // Untouched for an hour, as a killed owner leaves it.
        const timespec times[2] = { { ::time(nullptr) - 3600, 0 }, { ::time(nullptr) - 3600, 0 } };
        ::utimensat(AT_FDCWD, folder.c_str(), times, 0);
        return folder;
    };
    const fs::path stale = makeProfile("ostrel-chromium-Stale1");
    const fs::path live = makeProfile("ostrel-chromium-Live12");
    const fs::path other = makeProfile("other-chromium-Stale1");
    const int liveLock = ::open((live / ".ostrel-lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(liveLock, LOCK_EX | LOCK_NB), 0);
    {
        expectBrowserLabel();
        const auto connection = HeadlessChromium::launch(LaunchOptions {});
        EXPECT_FALSE(fs::exists(stale));
        EXPECT_TRUE(fs::exists(live));
        EXPECT_TRUE(fs::exists(other));
    }
    ::close(liveLock);
    if (oldTemp)
        ::setenv("TMPDIR", keptTemp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    if (::geteuid() == 0) {
        EXPECT_FALSE(ChromiumProcess::sandboxAllowed());
    }
}
