#pragma once
// Helpers for tests against real headless Chromium pages: one browser shared by the tests of a
// test program (on its main thread), a document with a browser list for engines, waits that keep
// the browser's events flowing, fixture addresses, and the capture scenario that every page
// source (headless Chromium, the embedded view) must pass. An engine bound to a document on a
// page: tests/support/EngineOnPage.h.

#include "core/browser/BrowserList.h"
#include "core/browser/ChromiumBrowserEngine.h"
#include "core/browser/PageChannel.h"
#include "core/browser/RequestInfo.h"
#include "core/engine/ScriptEngine.h"
#include "tests/support/TestDocument.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace ostrel::test {

// Generous for a loaded build machine, short enough that a hang fails the test quickly.
inline constexpr std::chrono::seconds PAGE_WAIT { 15 };

// The browser shared by the tests of this program; started on first use, on the main thread.
// With the variable below set, the connection goes through a shared browser's multiplexer, as
// load-test sessions' engines do (engines must then open their pages in contexts of their own).
[[nodiscard]] std::shared_ptr<devtools::Connection> sharedChromium();
inline constexpr const char* MULTIPLEXED_CHROMIUM_VARIABLE = "OSTREL_TEST_MULTIPLEXED_CHROMIUM";

// A fresh page of the shared browser, attached, closed on destruction.
class SharedBrowserPage {
public:
    SharedBrowserPage();
    SharedBrowserPage(const SharedBrowserPage&) = delete;
    SharedBrowserPage& operator=(const SharedBrowserPage&) = delete;
    ~SharedBrowserPage();

    PageChannel channel;

private:
    std::string m_targetId;
};

// A test document whose browser list engines register in.
class EngineDocument : public TestDocument {
public:
    BrowserList* getBrowserList() override { return &browsers; }
    BrowserList browsers;
};

// Keeps the engine's events flowing and the document ticking (as a background session does every
// 50 ms, here every 20) until the condition holds or the time is up; returns the condition.
bool pumpUntil(ChromiumBrowserEngine& engine, ScriptDocument& document, const std::function<bool()>& condition,
    std::chrono::milliseconds timeout = PAGE_WAIT);
// The same with the script engine that plays or records in the document ticked as well, as the
// window's play timer ticks it.
bool pumpUntil(ChromiumBrowserEngine& engine, ScriptDocument& document, ScriptEngine& playing,
    const std::function<bool()>& condition, std::chrono::milliseconds timeout = PAGE_WAIT);
// The same for a bare page channel.
bool pumpUntil(
    const PageChannel& channel, const std::function<bool()>& condition, std::chrono::milliseconds timeout = PAGE_WAIT);

// A page of tests/fixtures/www/browser on the static fixture server.
[[nodiscard]] std::string fixturePage(const std::string& name);
// An address on the shared httpbin.
[[nodiscard]] std::string httpbinUrl(const std::string& path);

// The newest complete record among `records` whose URL starts with `prefix` (and whose request
// used the method, when one is given), or null.
[[nodiscard]] RequestInfo::Ptr completeRecord(
    const RequestInfo::List& records, const std::string& prefix, const std::string& method = {});
// The response body as text, and parsed as JSON (discarded when it is none).
[[nodiscard]] std::string bodyOf(const RequestInfo& record);
[[nodiscard]] nlohmann::json jsonBodyOf(const RequestInfo& record);

// Runs Page.navigate and waits for the load event.
void loadPage(const PageChannel& channel, const std::string& url);
// Captures a form POST and a fetch POST of the fixture pages in the page behind the channel and
// checks both records with their bodies (gtest assertions).
void checkPostCapture(const PageChannel& channel);

} // namespace ostrel::test
