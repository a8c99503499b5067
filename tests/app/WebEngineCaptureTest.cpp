// The capture that headless Chromium passes, run against the embedded view: a QWebEngineView page
// reached through Qt WebEngine's DevTools endpoint over a WebSocket, its events read on the GUI
// thread while it keeps processing Qt events.
#ifdef QT_WEBENGINEWIDGETS_LIB

#include "core/browser/PageChannel.h"
#include "base/Text.h"
#include "platform/devtools/HeadlessChromium.h"
#include "platform/devtools/WebSocketTransport.h"
#include "tests/support/ChromiumTestSupport.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"

#include <QApplication>
#include <QEventLoop>
#include <QUrl>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

using namespace ostrel;
using namespace ostrel::test;

// The sanitizer options Qt WebEngine needs, once in this program.
#include "tests/support/WebEngineSanitizerOptions.h"

namespace {

// The debugging endpoint must be set before the first WebEngine object exists; WebEngine runs
// as root here only without its sandbox, and without a GPU. The application ends with the test:
// WebEngine crashes when its application is destroyed after main has returned.
std::unique_ptr<QApplication> webEngineApplication(int port)
{
    ::setenv("QTWEBENGINE_REMOTE_DEBUGGING", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = { name, nullptr };
    return std::make_unique<QApplication>(argc, argv);
}

// Chromium's browser thread is the GUI thread: every wait on it keeps Qt's events flowing.
void pumpQtEventsOnce() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }

// Runs `work` on a helper thread while the GUI thread processes its events: the endpoint answers
// its HTTP list and WebSocket handshake from the GUI thread.
template <typename Work> auto whilePumping(Work work)
{
    auto result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        pumpQtEventsOnce();
    return result.get();
}

} // namespace

OSTREL_TEST_LABEL(WebEngineCapture, browser);

TEST(WebEngineCapture, FormAndFetchPostsAreCapturedThroughTheEmbeddedView)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr) << "WebEngine needs its endpoint set before the application";
    const int port = unusedLoopbackPort();
    const std::unique_ptr<QApplication> application = webEngineApplication(port);
    QWebEngineView view;
    view.resize(800, 600);
    const std::string marker = "view=" + std::to_string(::getpid());
    view.setUrl(QUrl(QString::fromStdString(fixturePage("frame-fast.html?" + marker))));
    view.show();

    const auto deadline = devtools::deadlineAfter(PAGE_WAIT);
    std::optional<devtools::PageTarget> page;
    while (!page && devtools::Clock::now() < deadline) {
        page = whilePumping([&] {
            try {
                return devtools::HeadlessChromium::findPage(
                    static_cast<std::uint16_t>(port),
                    [&](const devtools::PageTarget& target) { return target.url.find(marker) != std::string::npos; },
                    devtools::deadlineAfter(std::chrono::seconds(2)));
            } catch (const devtools::DevToolsError&) { // the endpoint is not up yet
                return std::optional<devtools::PageTarget>();
            }
        });
    }
    ASSERT_TRUE(page.has_value()) << "the view's page was never listed on port " << port;
    auto transport = whilePumping([&] {
        return std::make_unique<devtools::WebSocketTransport>(
            page->webSocketDebuggerUrl, devtools::deadlineAfter(PAGE_WAIT));
    });
    devtools::Connection connection(std::move(transport), page->id);
    PageChannel channel;
    channel.connection = &connection;
    channel.session = connection.findSession("");
    channel.pump = pumpQtEventsOnce;
    (void)channel.call("Page.enable");
    checkPostCapture(channel);
}

#endif
