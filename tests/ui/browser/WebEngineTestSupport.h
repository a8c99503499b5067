#pragma once
// Qt WebEngine pages under this program's tests (the one application is BrowserViewTestSupport's): the download fixture
// site, waits that keep Qt's events flowing, and a DevTools session on a plain view's page.

#include "core/browser/PageChannel.h"
#include "tests/support/ChromiumTestSupport.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWebEngineView;

namespace ostrel::test {

class HttpFixtureServer;

// The fixture site of pages whose links start downloads (tests/fixtures/servers/downloads.py).
[[nodiscard]] HttpFixtureServer& downloadSite();
// Processes Qt events until the condition holds or the time is up; returns the condition.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = PAGE_WAIT);
// Loads the address in the view and waits for the end: its success, or none when it did not end
// in time.
[[nodiscard]] std::optional<bool> loadPage(QWebEngineView& view, const std::string& url);
// Runs a script in the view's page and waits for it to have run; false when it did not in time.
bool runScript(QWebEngineView& view, const std::string& script);

// A DevTools session on the page a view shows, reached inside the program as the views reach
// theirs.
class ViewDevTools {
public:
    explicit ViewDevTools(QWebEngineView& view);
    ViewDevTools(const ViewDevTools&) = delete;
    ViewDevTools& operator=(const ViewDevTools&) = delete;
    ~ViewDevTools();

    PageChannel channel;

private:
    std::unique_ptr<devtools::Connection> m_connection;
};

} // namespace ostrel::test
