/*
 * Keeps Qt's events flowing while a test waits, since the results of page loads and scripts reach
 * their callbacks through the event loop. loadPage and runScript each start work on a view, then
 * stay in waitFor until a callback sets a local variable. ViewDevTools opens a connection to the
 * page and gives its channel the same pump.
 */
#include "tests/ui/browser/WebEngineTestSupport.h"
#include "platform/devtools/Connection.h"
#include "platform/devtools/DevToolsError.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include "ui/browser/DevToolsEndpoint.h"

#include <QApplication>
#include <QEventLoop>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cstdlib>

namespace ostrel::test {

namespace {

void pumpQtEventsOnce() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }

} // namespace

HttpFixtureServer& downloadSite()
{
    // Created on the first call and shared by later ones, so the tests of one process use a single
    // server.
    static HttpFixtureServer server(fixturesDir() / "servers" / "downloads.py", {});
    return server;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        pumpQtEventsOnce();
    }
    return true;
}

std::optional<bool> loadPage(QWebEngineView& view, const std::string& url)
{
    expectBrowserLabel();
    std::optional<bool> finished;
    const QMetaObject::Connection connection
        = QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) { finished = ok; });
    view.load(QUrl(QString::fromStdString(url)));
    waitFor([&] { return finished.has_value(); });
    // The lambda writes to a local of this function, so a load that ends after the timeout must no
    // longer reach it.
    QObject::disconnect(connection);
    return finished;
}

bool runScript(QWebEngineView& view, const std::string& script)
{
    bool done = false;
    view.page()->runJavaScript(QString::fromStdString(script), [&](const QVariant&) { done = true; });
    return waitFor([&] { return done; });
}

ViewDevTools::ViewDevTools(QWebEngineView& view)
{
    m_connection = DevToolsEndpoint::connect(*view.page(), devtools::deadlineAfter(PAGE_WAIT));
    // The channel only borrows the connection, which m_connection owns.
    channel.connection = m_connection.get();
    channel.session = m_connection->findSession("");
    channel.pump = pumpQtEventsOnce;
}

// Defined here, where Connection.h is included, because the unique_ptr needs the complete type to
// delete it.
ViewDevTools::~ViewDevTools() = default;

} // namespace ostrel::test
