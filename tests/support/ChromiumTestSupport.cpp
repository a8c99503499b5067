/*
 * Keeps one Chromium connection for the whole test program, opens and closes pages on it, and
 * waits for their events. Each wait is a loop that tests a condition, then hands a short slice of
 * time to event processing, so replies and captured records arrive while the condition is being
 * polled. Loading a page and the capture scenario are both built on these waits, and a wait that
 * runs out shows up as a test failure.
 */
#include "tests/support/ChromiumTestSupport.h"

#include "core/browser/NetworkCapture.h"
#include "base/Text.h"
#include "platform/devtools/HeadlessChromium.h"
#include "platform/devtools/SharedChromium.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ostrel::test {

namespace {
// The deadline is looked at only between slices, so a wait can overrun its timeout by about one
// round.
constexpr auto PUMP_SLICE = std::chrono::milliseconds(20);
} // namespace

std::shared_ptr<devtools::Connection> sharedChromium()
{
    // Stands outside the static's initializer, so it runs for every caller and not only for the
    // test that happens to start the browser.
    expectBrowserLabel();
    // Initialized by the first caller and kept until the program exits. The environment variable
    // is read only then, so changing it later has no effect on the connection.
    static const std::shared_ptr<devtools::Connection> browser = [] {
        if (!std::getenv(MULTIPLEXED_CHROMIUM_VARIABLE))
            return std::shared_ptr<devtools::Connection>(devtools::HeadlessChromium::launch());
        // Static because the connection outlives this lambda. Its construction finishes before
        // that of `browser`, so at exit the connection's reference is released first and the
        // multiplexer is destroyed after it.
        static devtools::SharedChromium shared;
        return std::shared_ptr<devtools::Connection>(shared.connect());
    }();
    return browser;
}

SharedBrowserPage::SharedBrowserPage()
{
    // One deadline covers both steps: time spent creating the page is no longer available for
    // attaching to it.
    const auto until = devtools::deadlineAfter(PAGE_WAIT);
    m_targetId = sharedChromium()
                     ->root()
                     .call("Target.createTarget", { { "url", "about:blank" } }, until)
                     .value("targetId", "");
    // A plain pointer is enough here, since the static in sharedChromium holds the connection for
    // the rest of the program.
    channel.connection = sharedChromium().get();
    channel.session = devtools::HeadlessChromium::attachToPage(*sharedChromium(), m_targetId, until);
}

SharedBrowserPage::~SharedBrowserPage()
{
    // An exception leaving a destructor would terminate the whole test program, so a failed close
    // is recorded as a failure of the current test instead.
    try {
        (void)sharedChromium()->root().call(
            "Target.closeTarget", { { "targetId", m_targetId } }, devtools::deadlineAfter(PAGE_WAIT));
    } catch (const std::exception& error) {
        ADD_FAILURE() << "closing the page failed: " << error.what();
    }
}

namespace {

// Tests the condition before the deadline: a condition that already holds succeeds even with a
// timeout of zero, and one that came true in the last slice still counts. In each round the
// browser's events come first, then the document's tick, then the playing engine's, so the ticks
// see what the events changed. `playing` may be null.
bool pumpEngineUntil(ChromiumBrowserEngine& engine, ScriptDocument& document, ScriptEngine* playing,
    const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        engine.processEvents(PUMP_SLICE);
        document.tickSignal();
        if (playing)
            playing->tick();
    }
    return true;
}

} // namespace

bool pumpUntil(ChromiumBrowserEngine& engine, ScriptDocument& document, const std::function<bool()>& condition,
    std::chrono::milliseconds timeout)
{
    return pumpEngineUntil(engine, document, nullptr, condition, timeout);
}

bool pumpUntil(ChromiumBrowserEngine& engine, ScriptDocument& document, ScriptEngine& playing,
    const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    return pumpEngineUntil(engine, document, &playing, condition, timeout);
}

// Same loop as for an engine, but with no document or script engine to tick; the condition must
// depend on the channel's events or on calls it makes itself.
bool pumpUntil(const PageChannel& channel, const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        channel.processEvents(PUMP_SLICE);
    }
    return true;
}

std::string fixturePage(const std::string& name) { return HttpFixtureServer::staticFiles().url("/browser/" + name); }

std::string httpbinUrl(const std::string& path) { return HttpFixtureServer::httpbin().url(path); }

RequestInfo::Ptr completeRecord(const RequestInfo::List& records, const std::string& prefix, const std::string& method)
{
    // Walks from the back, so the latest match wins. The method is compared with the start of the
    // raw request headers, and the added space makes it match as a whole word. With "POST", an
    // OPTIONS preflight to the same address is passed over.
    for (auto record = records.rbegin(); record != records.rend(); ++record)
        if ((*record)->complete && toUtf8((*record)->url).starts_with(prefix)
            && (method.empty() || toUtf8((*record)->requestHeaders).starts_with(method + " ")))
            return *record;
    return nullptr;
}

nlohmann::json jsonBodyOf(const RequestInfo& record)
{
    return nlohmann::json::parse(record.content.begin(), record.content.end(), nullptr, false);
}

std::string bodyOf(const RequestInfo& record) { return std::string(record.content.begin(), record.content.end()); }

void loadPage(const PageChannel& channel, const std::string& url)
{
    // A load event still queued from the page before (one the view was loading when the test took
    // it over) would end a wait on Page.loadEventFired at once: the old document is marked instead,
    // and the wait is for a complete document without the mark.
    const auto evaluate = [&](const std::string& expression) {
        // A reply with no value at that path counts as false, just like a DevToolsError, so the
        // wait below simply asks again.
        try {
            const nlohmann::json reply = channel.call("Runtime.evaluate", { { "expression", expression } });
            return reply.value(nlohmann::json::json_pointer("/result/value"), false);
        } catch (const devtools::DevToolsError&) { // no context between two documents
            return false;
        }
    };
    (void)evaluate("window.__replacedByNavigation = true");
    (void)channel.call("Page.navigate", { { "url", url } });
    // Both halves are needed: the old document may be complete but still carries the mark, while
    // the new one lacks the mark but may still be loading.
    EXPECT_TRUE(pumpUntil(channel,
        [&] { return evaluate("document.readyState === 'complete' && window.__replacedByNavigation === undefined"); }))
        << "the page never finished loading " << url;
}

void checkPostCapture(const PageChannel& channel)
{
    // Created before the first navigation, so that the page's own requests are captured along with
    // the POST.
    NetworkCapture capture(channel, {});
    const std::string target = httpbinUrl("/post");
    // A fetch with a JSON body is preceded by its CORS preflight to the same address.
    const auto posted = [&] { return completeRecord(capture.getRecords(), target, "POST"); };

    loadPage(channel, fixturePage("form-post.html?target=" + target));
    (void)channel.call("Runtime.evaluate", { { "expression", "document.getElementById('form').submit()" } });
    // A failed ASSERT leaves this function only, and the caller goes on. It also guards the
    // dereferences of the record below.
    ASSERT_TRUE(pumpUntil(channel, [&] { return posted() != nullptr; })) << "no record of the form POST";
    const RequestInfo::Ptr form = posted();
    // The second field holds "x y&z": form encoding turns its space into + and its ampersand into
    // %26, leaving the bare & as the separator between fields. The echoed JSON below shows the
    // decoded value again.
    EXPECT_EQ(std::string(form->postData.begin(), form->postData.end()), "user=ann&words=x+y%26z");
    EXPECT_EQ(form->responseCode, 200u);
    EXPECT_EQ(jsonBodyOf(*form)["form"], nlohmann::json({ { "user", "ann" }, { "words", "x y&z" } })) << bodyOf(*form);
    // The request line has to be part of the captured headers, because completeRecord reads the
    // method from it.
    EXPECT_NE(toUtf8(form->requestHeaders).find("POST /post HTTP/1.1\r\n"), std::string::npos)
        << toUtf8(form->requestHeaders);
    EXPECT_NE(toUtf8(form->contentType).find("application/json"), std::string::npos);
    EXPECT_TRUE(form->terminated);

    // The form's record has the same address and method as the coming fetch. Left in place, it
    // would satisfy the second wait at once and be checked in the fetch's stead.
    capture.clearRecords();
    loadPage(channel, fixturePage("fetch-post.html?target=" + target));
    ASSERT_TRUE(pumpUntil(channel, [&] { return posted() != nullptr; })) << "no record of the fetch POST";
    const RequestInfo::Ptr fetched = posted();
    EXPECT_EQ(std::string(fetched->postData.begin(), fetched->postData.end()), R"({"item":42,"name":"fetch"})");
    EXPECT_EQ(jsonBodyOf(*fetched)["json"], nlohmann::json({ { "item", 42 }, { "name", "fetch" } }))
        << bodyOf(*fetched);
    // The page document itself was captured too, before the POST it made.
    EXPECT_NE(completeRecord(capture.getRecords(), fixturePage("fetch-post.html")), nullptr);
}

} // namespace ostrel::test
