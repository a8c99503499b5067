#include "tests/ui/browser/WebEngineTestSupport.h"
#include "platform/devtools/Connection.h"
#include "platform/devtools/DevToolsError.h"
#include "platform/devtools/HeadlessChromium.h"
#include "platform/devtools/WebSocketTransport.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QEventLoop>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

// GCC says so by a macro, clang by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_WITH_ASAN 1
#endif
#endif

#if defined(OSTREL_WITH_ASAN)
// Qt WebEngine 6.4 frees some of its own objects with a sized delete of another size; that is the
// library's, not ours, and would end every run of this program under AddressSanitizer.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
// What Qt WebEngine and the system libraries it starts keep until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore\nleak:libQt6Core\nleak:libQt6Gui\nleak:libudev\nleak:libfontconfig\n"
           "leak:libglib\nleak:libdbus\n";
}
#endif

namespace ostrel::test {

namespace {

int s_port = 0;

// The application lives from before the first test to after the last: WebEngine crashes when its
// application is destroyed after main has returned.
class WebEngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        s_port = unusedLoopbackPort();
        ::setenv("QTWEBENGINE_REMOTE_DEBUGGING", ("127.0.0.1:" + std::to_string(s_port)).c_str(), 1);
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static int argc = 1;
        static char name[] = "test_ui_browser";
        static char* argv[] = { name, nullptr };
        m_application = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_application.reset(); }

private:
    std::unique_ptr<QApplication> m_application;
};

// gtest owns the environment it is given.
[[maybe_unused]] ::testing::Environment* const s_environment
    = ::testing::AddGlobalTestEnvironment(new WebEngineEnvironment);

void processQtEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }

// Runs `work` on a helper thread while this thread processes Qt's events: the endpoint answers
// its page list and WebSocket handshake from the GUI thread.
template <typename Work> auto whilePumping(Work work)
{
    auto result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        processQtEvents();
    return result.get();
}

} // namespace

HttpFixtureServer& downloadSite()
{
    static HttpFixtureServer server(fixturesDir() / "servers" / "downloads.py", {});
    return server;
}

int webEnginePort() { return s_port; }

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        processQtEvents();
    }
    return true;
}

std::optional<bool> loadPage(QWebEngineView& view, const std::string& url)
{
    std::optional<bool> finished;
    const QMetaObject::Connection connection
        = QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) { finished = ok; });
    view.load(QUrl(QString::fromStdString(url)));
    waitFor([&] { return finished.has_value(); });
    QObject::disconnect(connection);
    return finished;
}

bool runScript(QWebEngineView& view, const std::string& script)
{
    bool done = false;
    view.page()->runJavaScript(QString::fromStdString(script), [&](const QVariant&) { done = true; });
    return waitFor([&] { return done; });
}

ViewDevTools::ViewDevTools(const std::string& marker)
{
    const auto deadline = devtools::deadlineAfter(PAGE_WAIT);
    std::optional<devtools::PageTarget> page;
    while (!page && devtools::Clock::now() < deadline) {
        page = whilePumping([&] {
            try {
                return devtools::HeadlessChromium::findPage(
                    static_cast<std::uint16_t>(s_port),
                    [&](const devtools::PageTarget& target) { return target.url.find(marker) != std::string::npos; },
                    devtools::deadlineAfter(std::chrono::seconds(2)));
            } catch (const devtools::DevToolsError&) { // the endpoint is not up yet
                return std::optional<devtools::PageTarget>();
            }
        });
    }
    if (!page)
        throw std::runtime_error("the view's page was never listed on port " + std::to_string(s_port));
    auto transport = whilePumping([&] {
        return std::make_unique<devtools::WebSocketTransport>(
            page->webSocketDebuggerUrl, devtools::deadlineAfter(PAGE_WAIT));
    });
    m_connection = std::make_unique<devtools::Connection>(std::move(transport), page->id);
    channel.connection = m_connection.get();
    channel.session = m_connection->findSession("");
    channel.pump = processQtEvents;
}

ViewDevTools::~ViewDevTools() = default;

} // namespace ostrel::test
