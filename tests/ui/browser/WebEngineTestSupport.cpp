#include "tests/ui/browser/WebEngineTestSupport.h"
#include "platform/devtools/Connection.h"
#include "platform/devtools/DevToolsError.h"
#include "platform/devtools/HeadlessChromium.h"
#include "platform/devtools/WebSocketTransport.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestSupport.h"

#include "ui/browser/DevToolsEndpoint.h"

#include <QApplication>
#include <QEventLoop>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

namespace ostrel::test {

namespace {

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

int webEnginePort() { return DevToolsEndpoint::port(); }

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
                    DevToolsEndpoint::port(),
                    [&](const devtools::PageTarget& target) { return target.url.find(marker) != std::string::npos; },
                    devtools::deadlineAfter(std::chrono::seconds(2)));
            } catch (const devtools::DevToolsError&) { // the endpoint is not up yet
                return std::optional<devtools::PageTarget>();
            }
        });
    }
    if (!page)
        throw std::runtime_error(
            "the view's page was never listed on port " + std::to_string(DevToolsEndpoint::port()));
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
