// One table of Browser operations, run against the embedded view and the off-screen engine alike:
// each must browse, complete, read frames and content, run scripts and find elements in the same
// pages with the same answers.
#include "app/items/http/Request.h"
#include "core/browser/BrowserElements.h"
#include "core/browser/ElementReference.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "core/browser/FrameFinder.h"
#include "core/browser/Link.h"
#include "core/browser/Navigation.h"
#include "base/GenericException.h"
#include "base/Text.h"
#include "tests/support/ChromiumTestSupport.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/PlayHarness.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/browser/BrowserViewTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <map>

using namespace ostrel;
using namespace ostrel::test;
using nlohmann::json;

namespace {

// Runs a test body against one engine kind, taken from the test's parameter. The document and the
// browser are new for each test, and the browser is both the document's primary one and registered
// with it, so items that look for a browser through the document find this one. Tests load pages
// through load() and then ask the browser directly, or ask under() for the completions, records
// and context of the browse.
class BrowserOperations : public ::testing::TestWithParam<EngineKind> {
protected:
    BrowserOperations()
        : m_under(BrowserUnderTest::make(GetParam(), document))
        , browser(m_under->browser())
    {
        document.setPrimaryBrowser(&browser);
        document.browsers.registerBrowser(&browser);
    }
    // The body runs before the members are destroyed, so the browser leaves the document's list
    // while both still exist.
    ~BrowserOperations() override { document.browsers.unregister(&browser); }

    void load(const std::string& url, const std::wstring& frame = {})
    {
        // A failed ASSERT returns from this function and not from the test that called it: the
        // failure is recorded and the test goes on to its next line.
        ASSERT_TRUE(m_under->load(url, frame)) << "no completion for " << url;
    }
    std::string text(const std::wstring& expression, const FrameId& frame = {})
    {
        // evaluate answers in JSON, so a string arrives in quotes and must be parsed: "Frameset"
        // with its quotes becomes Frameset. A result that is no string makes get throw. An empty
        // frame id means the top document.
        return json::parse(browser.evaluate(frame, expression)).get<std::string>();
    }
    [[nodiscard]] BrowserUnderTest& under() { return *m_under; }

    // The order of the members matters: m_under is built from the document and browser refers into
    // m_under. On destruction the engine goes first and the document after it.
    EngineDocument document;

private:
    std::unique_ptr<BrowserUnderTest> m_under;

protected:
    DevToolsBrowser& browser;
};

// The name becomes the last part of the test's name, as in CompletesOnce.../View, so it must be
// unique and hold nothing but letters, digits and underscores.
std::string engineName(const ::testing::TestParamInfo<EngineKind>& info)
{
    return info.param == EngineKind::View ? "View" : "Offscreen";
}

// A play harness whose document plays in a browser of its own of the kind under test, the
// browser's completions reaching the document as the program's do.
struct PlayedBrowser {
    // Members are built in the order they are declared below: the harness, whose document the
    // browser needs, then the browser, then the connection. Destruction runs the other way, so the
    // forwarding is cut before the browser and the document it joins go away.
    explicit PlayedBrowser(EngineKind kind)
        : under(BrowserUnderTest::make(kind, harness.document))
        , browser(under->browser())
        , forwarding(browser.browseCompleteSignal.connect([this](const std::shared_ptr<BrowseContext>& context) {
            harness.document.navigationCompleteSignal(context);
        }))
    {
        harness.document.setPrimaryBrowser(&browser);
    }
    // Plays the script to its end, keeping the page's events and the play clock going; false when
    // play did not end in time.
    [[nodiscard]] bool play()
    {
        harness.start();
        static_cast<void>(harness.engine.getCurrentState().play());
        // The condition does work besides checking: each pass moves the play clock on by 20 and
        // then ticks the engine, so the tick sees the new time. Play time therefore advances with
        // the passes of the pump and not with the wall clock, while PAGE_WAIT limits the whole
        // wait.
        return under->pumpUntil(
            [&] {
                harness.clock->advance(20);
                harness.engine.tick();
                return !harness.engine.isPlaying();
            },
            PAGE_WAIT);
    }

    PlayHarness harness { PlayHarness::Browses::Real };
    std::unique_ptr<BrowserUnderTest> under;
    DevToolsBrowser& browser;
    boost::signals2::scoped_connection forwarding;
};

} // namespace

// Each TEST_P of this suite runs once for each of the two engines.
INSTANTIATE_TEST_SUITE_P(
    Engines, BrowserOperations, ::testing::Values(EngineKind::Offscreen, EngineKind::View), engineName);

OSTREL_TEST_LABEL(BrowserOperations, browser);

TEST_P(BrowserOperations, CompletesOnceAfterTheQuietTimeAndReadsThePage)
{
    load(fixturePage("frame-fast.html"));
    const auto context = under().context();
    EXPECT_EQ(context->getState(), BrowseContext::COMPLETE);
    EXPECT_GT(context->quiescenceTimeMs(), 500);
    EXPECT_EQ(under().completions, 1);
    EXPECT_EQ(toUtf8(browser.getCurrentLocation()), fixturePage("frame-fast.html"));
    EXPECT_TRUE(browser.checkCompleteState());
    // The page's text must be found by two ways: here in the body of the recorded request, and
    // below in the content of the browser's elements.
    const RequestInfo::Ptr record = completeRecord(under().records(), fixturePage("frame-fast.html"));
    ASSERT_NE(record, nullptr);
    EXPECT_NE(bodyOf(*record).find("fast frame"), std::string::npos);
    const auto elements = browser.getBrowserElements();
    ASSERT_NE(elements, nullptr);
    EXPECT_EQ(toUtf8(elements->getURL()), fixturePage("frame-fast.html"));
    EXPECT_NE(elements->getContent().find("fast frame"), std::string::npos);
    EXPECT_EQ(elements->getReturnCode(), 200);
    // Quiet pages complete once: more ticks add nothing.
    under().pumpUntil([] { return false; }, std::chrono::milliseconds(800));
    EXPECT_EQ(under().completions, 1);
}

TEST_P(BrowserOperations, DocumentErrorsAreRecordedAndTheBrowseStillCompletes)
{
    // A refused connection has no HTTP status, so its code is 0, the same as for a good page; the
    // error flag alone tells them apart. The good page comes last and so also shows that the
    // errors before it do not stick to the browser.
    const struct {
        std::string url;
        bool error;
        std::uint32_t code;
    } cases[] = {
        { httpbinUrl("/status/404"), true, 404 },
        { "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/", true, 0 }, // refused
        { fixturePage("frame-fast.html"), false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        load(c.url);
        EXPECT_EQ(under().context()->getErrorFlag(), c.error);
        EXPECT_EQ(under().context()->getErrorCode(), c.code);
        EXPECT_EQ(under().context()->getInitialDispatch(), browser.getTopFrame());
    }
}

TEST_P(BrowserOperations, NavigatesWithPostDataAndHeadersThenPlainlyAgain)
{
    browser.resetState();
    // The test calls navigate itself, so it sets the count back first; any completion seen
    // afterwards belongs to this navigation.
    under().completions = 0;
    // The plus sign is a space in form encoding: the record must keep the bytes as sent, while the
    // server's echo shows "two words", which proves that the body was taken as a form.
    const std::string body = "a=1&b=two+words";
    browser.navigate(
        { fromUtf8(httpbinUrl("/post")), {}, L"X-Ostrel-Test: yes\r\nX-Second: 2", { body.begin(), body.end() } });
    ASSERT_TRUE(under().pumpUntil([&] { return under().completions > 0; }, PAGE_WAIT));
    const RequestInfo::Ptr record = completeRecord(under().records(), httpbinUrl("/post"), "POST");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::string(record->postData.begin(), record->postData.end()), body);
    const json echo = jsonBodyOf(*record);
    EXPECT_EQ(echo["form"], json({ { "a", "1" }, { "b", "two words" } })) << echo.dump();
    EXPECT_EQ(echo["headers"].value("X-Ostrel-Test", ""), "yes");
    EXPECT_EQ(echo["headers"].value("X-Second", ""), "2");
    // The answer to a POST is the page's source although Chromium keeps no resource for it.
    EXPECT_NE(browser.getBrowserElements()->getContent().find("two words"), std::string::npos);
    load(httpbinUrl("/get"));
    const RequestInfo::Ptr get = completeRecord(under().records(), httpbinUrl("/get"), "GET");
    ASSERT_NE(get, nullptr);
    // Extra headers belong to the one navigation they were given to and must not leak into the
    // next.
    EXPECT_FALSE(jsonBodyOf(*get)["headers"].contains("X-Ostrel-Test"));
}

TEST_P(BrowserOperations, FramesScriptsInAFrameAndNavigationIntoANamedFrame)
{
    load(fixturePage("frameset.html?slow=" + httpbinUrl("/delay/1")));
    const FrameTree frames = browser.getFrames();
    // Three frames are the top document and its two children. This is an ASSERT because frames[0]
    // is read next.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].id, browser.getTopFrame());
    const auto fast = FrameFinder(L"fast").search(frames, frames[0].id);
    ASSERT_TRUE(fast.has_value());
    EXPECT_FALSE(FrameFinder(L"FAST").search(frames, frames[0].id).has_value()) << "names compare exactly";
    // The slow frame held the browse until it had loaded.
    EXPECT_NE(completeRecord(under().records(), httpbinUrl("/delay/1")), nullptr);
    const auto elements = browser.getBrowserElements();
    ASSERT_EQ(elements->getChildren().size(), 2u);
    const std::vector<std::uint8_t> source = browser.getFrameSource(*fast);
    EXPECT_NE(std::string(source.begin(), source.end()).find("fast frame"), std::string::npos);

    // window.name is evaluated inside the page, so the text "changed in fast" proves that the
    // script ran in the frame and not in the top document.
    browser.executeScript(L"document.getElementById('text').textContent = 'changed in ' + window.name", *fast);
    EXPECT_EQ(text(L"document.getElementById('text').textContent", *fast), "changed in fast");
    EXPECT_EQ(text(L"document.title"), "Frameset"); // the top document kept its own
    // The frame's id found earlier still serves after the frame has loaded another page, and the
    // browser's location stays that of the frameset.
    load(fixturePage("popup-child.html"), L"fast");
    EXPECT_EQ(text(L"document.title", *fast), "Popup child");
    EXPECT_EQ(toUtf8(browser.getCurrentLocation()), fixturePage("frameset.html?slow=" + httpbinUrl("/delay/1")));
    // An unknown frame name is an error the caller hears of; the page is not loaded into the top
    // frame instead.
    EXPECT_THROW(
        browser.navigate({ fromUtf8(fixturePage("frame-fast.html")), L"nosuchframe", {}, {} }), GenericException);
    // An exception in the page's script comes back as a GenericException and not as a JSON value.
    EXPECT_THROW((void)browser.evaluate({}, L"(() => { throw new Error('thrown by the page'); })()"), GenericException);
}

TEST_P(BrowserOperations, ElementReferencesLinksClicksAndThePointInAFrame)
{
    load(fixturePage("elements.html"));
    const auto reference = ElementReference::fromType(ElementReference::REFERENCE_TYPE_NAME_OR_ID);
    reference->setValue(L"box");
    const auto box = reference->findElement(browser);
    ASSERT_TRUE(box.has_value());
    // The arguments are passed as a JSON array. The attribute is text, so the unary plus makes it
    // a number first: 12 + 30 = 42, where joining the text would have given "1230".
    EXPECT_EQ(
        json::parse(browser.callOnElement(*box, L"function (add) { return +this.dataset.count + add; }", "[30]")), 42);
    browser.clickElement(*box);
    browser.clickElement(*box);
    // Two clicks must count as exactly two, so neither is lost nor delivered twice.
    EXPECT_EQ(json::parse(browser.evaluate({}, L"window.clicks")), 2);
    reference->setValue(L"absent");
    EXPECT_FALSE(reference->findElement(browser).has_value());

    // The point is given in the top page's coordinates: with the frame at 200,100 it lies at 50,20
    // within the frame. The element found carries the id of its own frame, which callOnElement
    // needs to run in the right document.
    const auto inner = browser.elementFromPoint(250, 120); // inside the frame at 200,100
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(json::parse(browser.callOnElement(*inner, L"function () { return this.id; }", "[]")), "inner-button");
    EXPECT_NE(inner->frame, browser.getTopFrame());

    load(fixturePage("login.html"));
    const auto link = browser.resolveLink(L"Welcome");
    ASSERT_NE(link, nullptr);
    EXPECT_NE(toUtf8(link->getUrl()).find("welcome.html?via=link"), std::string::npos);
    // A link that is not found is a null pointer, not an exception as with an unknown frame.
    EXPECT_EQ(browser.resolveLink(L"No such link"), nullptr);
}

TEST_P(BrowserOperations, ScreenshotsAreImagesOfTheViewportAndOfTheWholePage)
{
    load(fixturePage("login.html"));
    const struct {
        ScreenshotArea area;
        const char* name;
    } areas[] = { { ScreenshotArea::Viewport, "viewport" }, { ScreenshotArea::WholePage, "whole page" } };
    for (const auto& a : areas) {
        SCOPED_TRACE(a.name);
        const std::vector<std::uint8_t> png = browser.captureScreenshot(a.area);
        QImage image;
        // Decoding the bytes with Qt shows that they are a whole PNG before its size is looked at;
        // the sizes are lower bounds that hold for both areas.
        ASSERT_TRUE(image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
        EXPECT_GE(image.width(), 700);
        EXPECT_GE(image.height(), 500);
    }
}

TEST_P(BrowserOperations, CookiesOfThePageAreReadAndClearedByHost)
{
    load(httpbinUrl("/cookies/set?flavour=oat"));
    // Gives the value of the first cookie of that name, or an empty string when there is none,
    // which is what the check after clearCookies relies on.
    const auto named = [&](const std::wstring& url) {
        for (const BrowserCookie& cookie : browser.getCookies(url))
            if (cookie.name == L"flavour")
                return toUtf8(cookie.value);
        return std::string();
    };
    EXPECT_EQ(named(fromUtf8(httpbinUrl("/"))), "oat");
    browser.clearCookies();
    EXPECT_EQ(named({}), "");
}

TEST_P(BrowserOperations, WindowNameIsReadFromThePageEachTime)
{
    load(fixturePage("login.html"));
    EXPECT_TRUE(browser.matchWindowName(L""));
    // The page's script changes the name without the browser being told, so a name remembered from
    // the first match would be out of date here.
    browser.executeScript(L"window.name = 'main'");
    EXPECT_TRUE(browser.matchWindowName(L"main"));
    EXPECT_FALSE(browser.matchWindowName(L"Main"));
    EXPECT_FALSE(browser.isPopup());
}

// The populator finds the form, fills it and submits it; the browser then loads the answer.
TEST_P(BrowserOperations, FormPopulatorFillsAndSubmitsTheForm)
{
    // This browser is a second one, made for the harness's document, on which the items play; the
    // fixture's own browser takes no part.
    PlayedBrowser played(GetParam());
    ASSERT_TRUE(played.under->load(fixturePage("login.html")));

    auto& populator = played.harness.add<FormPopulator>(played.harness.script());
    populator.setFormName(L"login");
    populator.setSubmit(true);
    populator.setQuiescenceTimeMs(100);
    played.harness.add<FormValue>(populator, L"user", L"ann", false);
    played.harness.add<FormValue>(populator, L"lang", L"fr", false);
    ASSERT_TRUE(played.play()) << "play did not end";
    // The submitted values are read from the query of the page reached. Each is looked for by
    // itself, so the order of the fields does not matter.
    const std::string location = toUtf8(played.browser.getCurrentLocation());
    EXPECT_NE(location.find("welcome.html?"), std::string::npos) << location;
    EXPECT_NE(location.find("user=ann"), std::string::npos) << location;
    EXPECT_NE(location.find("lang=fr"), std::string::npos) << location;
}

// A passive click recorded with requests of its own waits for that many of the page's requests to
// have ended (and none to run), however long past its passive time; without recorded requests, or
// when they never come, it ends at its passive time.
TEST_P(BrowserOperations, PassiveNavigationWaitsForTheRequestsItRecordedAndNoLongerThanItsTimeForOnesThatNeverCome)
{
    PlayedBrowser played(GetParam());
    ASSERT_TRUE(played.under->load(fixturePage("xhr-on-click.html?url=" + httpbinUrl("/delay/1"))));
    // The title counts the answers that have come in. The first click outlasts its 500 ms and ends
    // with "loaded 1". The second sends nothing, so the title stays. The third sends a request but
    // ends before the answer, so the title is still "loaded 1" and becomes "loaded 2" after play.
    const struct {
        const char* label;
        const wchar_t* button;
        int subRequests;
        const char* titleAtEnd; // the answer to the button's request is in, or not yet
        bool warned;
    } cases[] = {
        { "its recorded XHR, answered a second later, ends it", L"fetch", 1, "loaded 1", false },
        { "a recorded request that never comes ends it at its passive time", L"nothing", 1, "loaded 1", true },
        { "with nothing recorded it ends at its passive time", L"fetch", 0, "loaded 1", false },
    };
    PlayHarness& harness = played.harness;
    std::vector<Navigation*> items;
    for (const auto& c : cases) {
        auto& item = harness.add<Navigation>(harness.script(), nullptr);
        item.selectReferenceType(ElementReference::REFERENCE_TYPE_NAME_OR_ID);
        item.setReferenceValue(c.button);
        item.setQuiescenceTimeMs(100);
        item.setIsPassive(true);
        item.setPassiveTimeoutMs(500);
        // The inactive requests just give the navigation its number of recorded requests: one in
        // the first two cases, none in the third.
        for (int i = 0; i < c.subRequests; ++i)
            harness.add<Request>(item).setActive(false); // recorded with it, never played
        items.push_back(&item);
    }
    std::map<long, std::string> titles; // by item, as each ended
    std::map<long, int> ends;
    // The title is read at the moment an item ends, since a later answer would change it. The
    // connection is declared after the two maps, so it is cut before they are destroyed.
    const boost::signals2::scoped_connection noting = harness.document.itemPlayedSignal.connect([&](Playable* item) {
        titles[item->getId()] = json::parse(played.browser.evaluate({}, L"document.title")).get<std::string>();
        ++ends[item->getId()];
    });
    ASSERT_TRUE(played.play()) << "play did not end";
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        // An item that did not end has no entry; the map then gives 0 and the check fails, as it
        // does for an item that ended twice.
        EXPECT_EQ(ends[items[i]->getId()], 1);
        EXPECT_EQ(titles[items[i]->getId()], cases[i].titleAtEnd);
        const auto warned = playWarnings(*items[i]);
        if (!cases[i].warned) {
            EXPECT_TRUE(warned.empty());
            continue;
        }
        ASSERT_EQ(warned.size(), 1u);
        // The time between the two checked parts varies from run to run, so only the beginning and
        // the end of the message are compared.
        EXPECT_TRUE(warned[0].starts_with(format(L"Navigation %d ended after ", items[i]->getId())));
        EXPECT_TRUE(warned[0].ends_with(L" with 0 of its 1 recorded subrequests: the others never started"))
            << toUtf8(warned[0]);
    }
    // The last click's answer came after its navigation had ended.
    ASSERT_TRUE(played.under->pumpUntil(
        [&] { return json::parse(played.browser.evaluate({}, L"document.title")) == "loaded 2"; }, PAGE_WAIT));
}

TEST_P(BrowserOperations, ARedirectedBrowseCompletesOnceAtItsEnd)
{
    load(httpbinUrl("/redirect/2"));
    EXPECT_EQ(toUtf8(browser.getCurrentLocation()), httpbinUrl("/get"));
    EXPECT_EQ(under().completions, 1);
    EXPECT_FALSE(under().context()->getErrorFlag());
    // The whole chain is one record, found by the address first asked for: two redirects are
    // listed in it, yet the browse completes once.
    const RequestInfo::Ptr record = completeRecord(under().records(), httpbinUrl("/redirect/2"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->redirects.size(), 2u);
}

// A posted form answered by a redirect (as a login or a save is): the browser follows it with a
// GET of its own, neither held nor changed. Repeated, as such a GET once stayed held for good
// when the body's override ended while it was on its way.
TEST_P(BrowserOperations, APostAnsweredByARedirectIsFollowedEveryTime)
{
    const std::string target = httpbinUrl("/get");
    // The target travels in the query, and the status is set to 302, after which browsers turn a
    // POST into a GET.
    const std::string post = httpbinUrl("/redirect-to?status_code=302&url=") + target;
    const std::string body = "token=abc";
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // Each round starts from a reset browser and a count of 0, so a completion of the round
        // before cannot pass for this one's.
        browser.resetState();
        under().completions = 0;
        browser.navigate({ fromUtf8(post), {}, {}, { body.begin(), body.end() } });
        ASSERT_TRUE(under().pumpUntil([&] { return under().completions > 0; }, PAGE_WAIT))
            << "the redirect was never followed";
        EXPECT_EQ(toUtf8(browser.getCurrentLocation()), target);
        // The record is asked for without the query of the posted address. It covers both hops:
        // the last redirect is the target, and the response code is the target's 200, not the 302
        // before it.
        const RequestInfo::Ptr chain = completeRecord(under().records(), httpbinUrl("/redirect-to"));
        ASSERT_NE(chain, nullptr);
        ASSERT_FALSE(chain->redirects.empty());
        EXPECT_EQ(toUtf8(chain->redirects.back()), target);
        EXPECT_EQ(chain->responseCode, 200U);
        // The target echoes the headers it received, so a Content-Type there would mean that
        // headers of the POST were carried over to the GET, which has no body.
        EXPECT_FALSE(jsonBodyOf(*chain)["headers"].contains("Content-Type")) << "the GET kept the form's type";
    }
}
