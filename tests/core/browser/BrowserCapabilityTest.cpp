// What each engine can do, asked as the callers ask: every capability is either there and works
// on a real page, or missing and answers the one "not available in this engine" text. The raw
// engine against the static fixture server on loopback, the off-screen engine in the shared
// headless Chromium; and the off-screen engine's sleep, which must keep its page going.
#include "core/browser/BrowserCapability.h"
#include "core/browser/BrowserElements.h"
#include "core/browser/BrowserEngine.h"
#include "core/browser/ChromiumBrowserEngine.h"
#include "core/browser/FileInputCapability.h"
#include "core/browser/MessageBoxCapability.h"
#include "core/browser/PageCapability.h"
#include "base/Text.h"
#include "tests/support/EngineOnPage.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace ostrel;
using namespace ostrel::test;
using nlohmann::json;

namespace {

// One capability: how to ask for it, and what it must do on the fixture page when it is there.
struct CapabilityCase {
    BrowserCapability kind;
    std::function<bool(Browser&)> provided; // as<...>() is not null
    std::function<void(Browser&)> require; // require<...>()
    std::function<void(Browser&)> works; // gtest assertions on the loaded upload page
};

template <class Capability> CapabilityCase capabilityCase(std::function<void(Browser&, Capability&)> works)
{
    return { Capability::KIND, [](Browser& browser) { return browser.as<Capability>() != nullptr; },
        [](Browser& browser) { (void)browser.require<Capability>(); },
        [works = std::move(works)](Browser& browser) { works(browser, browser.require<Capability>()); } };
}

// One use of the page, asked for as its callers ask: require<PageCapability>(use).
CapabilityCase pageCase(BrowserCapability use, std::function<void(Browser&, PageCapability&)> works)
{
    return { use, [](Browser& browser) { return browser.as<PageCapability>() != nullptr; },
        [use](Browser& browser) { (void)browser.require<PageCapability>(use); },
        [use, works = std::move(works)](Browser& browser) { works(browser, browser.require<PageCapability>(use)); } };
}

std::vector<CapabilityCase> capabilityCases(const TempDir& dir)
{
    return {
        pageCase(BrowserCapability::Scripts,
            [](Browser&, PageCapability& scripts) {
                EXPECT_EQ(scripts.evaluate({}, L"6 * 7"), "42");
                scripts.executeScript(L"window.marked = 'yes'");
                EXPECT_EQ(scripts.evaluateText({}, L"window.marked"), L"yes");
            }),
        pageCase(BrowserCapability::Elements,
            [](Browser&, PageCapability& elements) {
                const std::optional<FrameId> top = elements.getTopFrame();
                ASSERT_TRUE(top.has_value());
                const FrameTree frames = elements.getFrames();
                ASSERT_FALSE(frames.empty());
                EXPECT_EQ(frames.front().id, *top);
                const std::optional<ElementHandle> title
                    = elements.evaluateElement(*top, L"document.querySelector('input[name=title]')");
                ASSERT_TRUE(title.has_value());
                EXPECT_EQ(elements.callOnElement(*title, L"function () { return this.value; }", "[]"), "\"report\"");
                EXPECT_FALSE(elements.getFrameSource(*top).empty());
            }),
        pageCase(BrowserCapability::Windows,
            [](Browser&, PageCapability& window) {
                EXPECT_FALSE(window.isPopup());
                EXPECT_TRUE(window.matchWindowName(L""));
                EXPECT_FALSE(window.matchWindowName(L"other"));
            }),
        capabilityCase<MessageBoxCapability>([](Browser&, MessageBoxCapability&) {}),
        pageCase(BrowserCapability::Screenshots,
            [](Browser&, PageCapability& screen) {
                const std::vector<std::uint8_t> png = screen.captureScreenshot(ScreenshotArea::Viewport);
                ASSERT_GT(png.size(), 8u);
                EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
            }),
        capabilityCase<FileInputCapability>([&dir](Browser& browser, FileInputCapability& files) {
            // The input is found through the page's elements, as a form populator finds it.
            writeFileBytes(dir.file("chosen.txt"), "chosen");
            const std::optional<ElementHandle> input
                = browser.require<PageCapability>(BrowserCapability::Elements)
                      .evaluateElement({}, L"document.querySelector('input[type=file]')");
            ASSERT_TRUE(input.has_value());
            files.setInputFiles(*input, { dir.file("chosen.txt").wstring() });
            EXPECT_EQ(browser.require<PageCapability>(BrowserCapability::Scripts)
                          .evaluateText({}, L"document.querySelector('input[type=file]').files[0].name"),
                L"chosen.txt");
        }),
        pageCase(BrowserCapability::RequestCounts,
            [](Browser&, PageCapability& counter) {
                const PageRequestCounts counts = counter.getRequestCounts();
                EXPECT_GE(counts.started, counts.ended);
            }),
    };
}

// Every capability of the table on the browser with the upload page loaded: the provided ones
// work, the others are null and throw the one text.
void checkCapabilities(Browser& browser, const std::set<BrowserCapability>& provided, const TempDir& dir)
{
    const std::vector<CapabilityCase> cases = capabilityCases(dir);
    ASSERT_EQ(cases.size(), 7u) << "a capability without a row";
    for (const CapabilityCase& c : cases) {
        const std::wstring name(capabilityName(c.kind));
        SCOPED_TRACE(toUtf8(name));
        const bool expected = provided.contains(c.kind);
        ASSERT_EQ(c.provided(browser), expected);
        if (expected) {
            EXPECT_NO_THROW(c.require(browser));
            c.works(browser);
            continue;
        }
        try {
            c.require(browser);
            ADD_FAILURE() << "a missing capability was handed out";
        } catch (const CapabilityMissingException& e) {
            EXPECT_EQ(e.getCapability(), c.kind);
            EXPECT_EQ(e.getMessage(), name + L" not available in this engine");
        }
    }
}

std::chrono::milliseconds elapsedSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

} // namespace

TEST(RawEngineCapabilities, NoneIsProvidedAndEachAnswersTheOneText)
{
    TempDir dir;
    BrowserEngine engine(L"Ostrel capability test");
    engine.setPrintResponses(false);
    engine.navigate({ fromUtf8(fixturePage("upload.html")), {}, {}, {} });
    ASSERT_NE(engine.getBrowserElements()->getContent().find("type=\"file\""), std::string::npos);
    checkCapabilities(engine, {}, dir);
}

TEST(RawEngineCapabilities, SleepWaitsTheTimeAsked)
{
    BrowserEngine engine(L"Ostrel capability test");
    for (const long ms : { 0L, 120L }) {
        const auto start = std::chrono::steady_clock::now();
        engine.sleep(ms);
        EXPECT_GE(elapsedSince(start).count(), ms);
    }
}

OSTREL_TEST_LABEL(ChromiumBrowserEngine, browser);

TEST(ChromiumBrowserEngine, CapabilitiesAreThoseOfAPageWithoutAScreenForMessageBoxes)
{
    TempDir dir;
    BoundEngine bound;
    ASSERT_TRUE(bound.load(fixturePage("upload.html")));
    checkCapabilities(bound.engine,
        { BrowserCapability::Scripts, BrowserCapability::Elements, BrowserCapability::Windows,
            BrowserCapability::Screenshots, BrowserCapability::FileInputs, BrowserCapability::RequestCounts },
        dir);
}

TEST(ChromiumBrowserEngine, SleepWaitsTheTimeAskedWhileThePageGoesOn)
{
    BoundEngine bound;
    ChromiumBrowserEngine& engine = bound.engine;
    // Unbound first: nothing to deliver, a plain wait.
    ChromiumBrowserEngine unbound;
    auto start = std::chrono::steady_clock::now();
    unbound.sleep(100);
    EXPECT_GE(elapsedSince(start).count(), 100);

    ASSERT_TRUE(bound.load(fixturePage("upload.html")));
    const int before = bound.completions;
    // A navigation started and left alone: only the sleep delivers its events and ticks it, so it
    // completes (every frame loaded, then the quiet time) within the sleep, as it would while the
    // view waits in its event loop.
    engine.resetState();
    engine.navigate({ fromUtf8(fixturePage("popup-child.html")), {}, {}, {} });
    constexpr long SLEEP_MS = 2500;
    start = std::chrono::steady_clock::now();
    engine.sleep(SLEEP_MS);
    const auto slept = elapsedSince(start);
    EXPECT_GE(slept.count(), SLEEP_MS);
    EXPECT_LT(slept.count(), SLEEP_MS + 1500) << "overslept";
    EXPECT_EQ(bound.completions, before + 1) << "the browse did not complete while sleeping";
    EXPECT_EQ(toUtf8(engine.getCurrentLocation()), fixturePage("popup-child.html"));
    // Script errors of the page arrive as events too: one thrown by a timer during the sleep is
    // reported by the time it returns.
    engine.executeScript(L"setTimeout(() => { throw new Error('late failure'); }, 100)");
    engine.sleep(600);
    ASSERT_EQ(engine.getScriptErrors().size(), 1u);
    EXPECT_NE(engine.getScriptErrors()[0].find(L"late failure"), std::wstring::npos);
}

TEST(ChromiumBrowserEngine, APopupClosesThroughItsWindowAndTheProgramsWindowStays)
{
    BoundEngine bound;
    ChromiumBrowserEngine& engine = bound.engine;
    ASSERT_TRUE(bound.load(fixturePage("popup.html")));
    const std::optional<ElementHandle> button = engine.evaluateElement({}, L"document.getElementById('open')");
    ASSERT_TRUE(button.has_value());
    engine.clickElement(*button);
    ASSERT_TRUE(pumpUntil(engine, bound.document, [&] { return engine.getPopups().size() == 1; }));
    ASSERT_TRUE(pumpUntil(engine, bound.document, [&] { return bound.document.browsers.size() == 2; }));
    // The program's own window is no popup: closing it does nothing.
    engine.require<PageCapability>(BrowserCapability::Windows).close();
    Browser& popup = *engine.getPopups()[0];
    popup.require<PageCapability>(BrowserCapability::Windows).close();
    ASSERT_TRUE(pumpUntil(engine, bound.document, [&] { return engine.getPopups().empty(); }));
    EXPECT_EQ(bound.document.browsers.size(), 1u);
    EXPECT_EQ(engine.require<PageCapability>(BrowserCapability::Scripts).evaluate({}, L"1 + 1"), "2")
        << "the page is still there";
}
