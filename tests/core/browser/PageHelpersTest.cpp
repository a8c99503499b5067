// Page helpers against a real page: properties by name, methods, visibility, highlight, the
// element under a point through an inline frame, clicks, screenshots and handles of gone pages;
// and scripts run only for the origin they were checked against.
#include "core/browser/PageHelpers.h"
#include "core/browser/ExecutionContexts.h"
#include "core/browser/PageFrames.h"
#include "base/GenericException.h"
#include "base/Text.h"
#include "platform/devtools/HeadlessChromium.h"
#include "tests/support/ChromiumTestSupport.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace ostrel;
using namespace ostrel::test;
using nlohmann::json;

namespace {

// The elements fixture in a fresh page of the shared browser, with its domains.
class PageHelpersTest : public ::testing::Test {
protected:
    // The fixed 800 by 600 viewport at scale 1 makes page coordinates and screenshot pixels
    // predictable. The frames and contexts are created before the page loads, so that they can
    // hear of its documents; deliverEvents then hands over what the load left queued, and the
    // tests start with both up to date.
    PageHelpersTest()
    {
        (void)channel.call("Emulation.setDeviceMetricsOverride",
            { { "width", 800 }, { "height", 600 }, { "deviceScaleFactor", 1 }, { "mobile", false } });
        frames = std::make_unique<PageFrames>(channel, PageFrames::Callbacks {});
        contexts = std::make_unique<ExecutionContexts>(
            channel, [this](const ScriptError& error) { errors.push_back(error); });
        helpers = std::make_unique<PageHelpers>(channel, *contexts);
        loadPage(channel, fixturePage("elements.html"));
        channel.deliverEvents();
    }
    // Tears down in reverse order of use: helpers works through contexts. It also ends contexts
    // while errors still exists; errors is declared last, so it would otherwise be destroyed
    // first, although the callback given to contexts appends to it.
    ~PageHelpersTest() override
    {
        helpers.reset();
        contexts.reset();
        frames.reset();
    }
    // Records a failure and returns an empty handle when the expression gives no object, since an
    // ASSERT cannot be used in a function that returns a value.
    ElementHandle object(const std::wstring& expression)
    {
        const auto handle = contexts->evaluateObject(frames->getTopFrame(), expression);
        EXPECT_TRUE(handle.has_value()) << toUtf8(expression);
        return handle.value_or(ElementHandle {});
    }
    std::string idOf(const ElementHandle& element)
    {
        return contexts->callOn(element, L"function() { return this.id; }", json::array()).get<std::string>();
    }
    // Returns the message of a GenericException, or a marker text when nothing is thrown, so a
    // missing exception fails the comparison. Other exception types pass through to the test
    // framework.
    std::wstring thrownBy(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const GenericException& error) {
            return error.getMessage();
        }
        return L"(nothing thrown)";
    }

    // Declared first so that it is destroyed last: channel is a reference into it, and the objects
    // below are built on that channel.
    SharedBrowserPage page;
    const PageChannel& channel = page.channel;
    std::unique_ptr<PageFrames> frames;
    std::unique_ptr<ExecutionContexts> contexts;
    std::unique_ptr<PageHelpers> helpers;
    std::vector<ScriptError> errors;
};

} // namespace

OSTREL_TEST_LABEL(PageHelpersTest, browser);

TEST_F(PageHelpersTest, ReadsPropertiesByNameWithTheTextRules)
{
    const ElementHandle window = object(L"window");
    struct Case {
        const wchar_t* name;
        const wchar_t* text;
    };
    const Case cases[] = {
        { L"count", L"12" }, { L"zero", L"" }, { L"nothing", L"" }, { L"label", L"text" },
        { L"flag", L"" }, // a value that is neither text nor integer reads as empty
        { L"missing", L"" }, // without mustExist a missing name reads as empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.name));
        EXPECT_EQ(helpers->getProperty(window, c.name, false), c.text);
    }
    EXPECT_EQ(thrownBy([&] { (void)helpers->getProperty(window, L"missing", true); }),
        L"Unable to retrieve property missing");
    // Names are case-sensitive: count exists, Count does not.
    EXPECT_EQ(
        thrownBy([&] { (void)helpers->getProperty(window, L"Count", true); }), L"Unable to retrieve property Count");
    const ElementHandle box = object(L"document.getElementById('box')");
    EXPECT_EQ(helpers->getProperty(box, L"id", true), L"box");
    const auto dataset = helpers->getObject(box, L"dataset");
    ASSERT_TRUE(dataset.has_value());
    EXPECT_EQ(helpers->getProperty(*dataset, L"count", true), L"12");
    // getObject has three outcomes: a handle, as for dataset above, an empty optional for a
    // property that exists but holds no object, and an exception for a name that does not exist.
    EXPECT_FALSE(helpers->getObject(window, L"nothing").has_value());
    EXPECT_EQ(thrownBy([&] { (void)helpers->getObject(window, L"absent"); }),
        L"Unable to resolve dispid for property absent");
}

TEST_F(PageHelpersTest, WritesPropertiesAndCallsMethodsByName)
{
    const ElementHandle window = object(L"window");
    helpers->setProperty(window, L"label", std::wstring(L"new text"));
    helpers->setProperty(window, L"count", -7L);
    EXPECT_EQ(contexts->evaluate(frames->getTopFrame(), L"[window.label, window.count]"), json({ "new text", -7 }));
    // Neither overload creates a missing property, but they report it differently: the text one
    // fails with the retrieve message, the integer one with the set message and a code.
    EXPECT_EQ(thrownBy([&] { helpers->setProperty(window, L"unknownName", std::wstring(L"x")); }),
        L"Unable to retrieve property unknownName");
    EXPECT_EQ(thrownBy([&] { helpers->setProperty(window, L"unknownName", 1L); }),
        L"Unable to set property unknownName: 0x80020006");
    (void)contexts->evaluate(
        frames->getTopFrame(), L"window.bump = () => { window.count = 100; }; window.fail = () => { throw 1; }; 0");
    // bump changes count from the -7 written above to 100, which proves that the method ran in the
    // page. A method that throws and one that is absent give different messages below.
    helpers->invokeMethod(window, L"bump");
    EXPECT_EQ(helpers->getProperty(window, L"count", true), L"100");
    EXPECT_EQ(thrownBy([&] { helpers->invokeMethod(window, L"fail"); }), L"Unable to invoke method fail");
    EXPECT_EQ(thrownBy([&] { helpers->invokeMethod(window, L"absent"); }), L"Unable to retrieve property absent");
    EXPECT_TRUE(helpers->hasMethod(window, L"bump"));
    EXPECT_FALSE(helpers->hasMethod(window, L"absent"));
    // An empty handle answers false instead of throwing.
    EXPECT_FALSE(helpers->hasMethod(ElementHandle {}, L"bump"));
}

TEST_F(PageHelpersTest, VisibilityFollowsAncestorsAndHighlightMarksTheElement)
{
    EXPECT_TRUE(helpers->checkVisibility(object(L"document.getElementById('box')")));
    EXPECT_FALSE(helpers->checkVisibility(object(L"document.getElementById('hidden')")))
        << "its own display does not matter under a hidden parent";
    helpers->highlightElement(object(L"document.getElementById('box')"));
    EXPECT_EQ(contexts->evaluate(frames->getTopFrame(),
                  L"(s => [s.borderStyle, s.borderWidth, s.backgroundColor])("
                  L"document.getElementById('box').style)"),
        json({ "dashed", "2px", "rgb(157, 245, 145)" }));
}

TEST_F(PageHelpersTest, FindsTheElementUnderAPointThroughAnInlineFrame)
{
    const auto box = helpers->elementFromPoint(10, 10);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(idOf(*box), "box");
    // The inline frame sits at (200, 100): its button is at (10, 10) of the frame's document.
    const auto inner = helpers->elementFromPoint(210, 110);
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(idOf(*inner), "inner-button");
    // The handle names the frame its element lives in, which is how later calls such as
    // getProperty reach the inner document.
    EXPECT_NE(inner->frame, frames->getTopFrame());
    EXPECT_EQ(helpers->getProperty(*inner, L"textContent", true), L"Inner");
}

TEST_F(PageHelpersTest, ClicksAreTrustedAndHandlesOfAGonePageSayElementIsGone)
{
    const ElementHandle box = object(L"document.getElementById('box')");
    helpers->click(box);
    EXPECT_EQ(contexts->evaluate(frames->getTopFrame(), L"window.clicks"), 1);
    // Loading another page leaves box pointing into a document that no longer exists. That is an
    // error even with mustExist false, which excuses a missing property but not a missing element.
    loadPage(channel, fixturePage("frame-fast.html"));
    EXPECT_EQ(thrownBy([&] { (void)helpers->getProperty(box, L"id", false); }), L"element is gone");
    EXPECT_EQ(thrownBy([&] { helpers->click(box); }), L"element is gone");
}

TEST_F(PageHelpersTest, ScreenshotsAreViewportOrWholePagePngs)
{
    // PNG: signature, then the IHDR chunk with width and height, big-endian.
    const auto size = [](const std::vector<std::uint8_t>& png) {
        // The signature takes 8 bytes and the chunk's length and type 4 each, so width starts at
        // 16, height at 20, and 24 bytes are needed. A width of 800 is stored as 00 00 03 20: 3 *
        // 256 + 32.
        EXPECT_GE(png.size(), 24u);
        EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
        const auto number
            = [&](std::size_t at) { return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3]; };
        return std::pair { number(16), number(20) };
    };
    EXPECT_EQ(size(frames->captureScreenshot(ScreenshotArea::Viewport)), std::pair(800, 600));
    (void)contexts->evaluate(
        frames->getTopFrame(), L"document.body.style.height = '1500px'; window.scrollTo(0, 40); 0");
    // Read from the page after it has grown, so the expected width does not rest on the viewport's
    // 800. The 1500 pixel body leaves room to scroll in a 600 pixel viewport, so the offset of 40
    // takes effect.
    const int width = contexts->evaluate(frames->getTopFrame(), L"document.documentElement.scrollWidth").get<int>();
    EXPECT_EQ(size(frames->captureScreenshot(ScreenshotArea::WholePage)), std::pair(width, 1500));
    EXPECT_EQ(contexts->evaluate(frames->getTopFrame(), L"window.scrollY"), 40) << "the scroll position is left alone";
}

TEST_F(PageHelpersTest, AScriptForOneOriginNeverRunsInTheDocumentThatReplacedOneOfIt)
{
    // A frame of the page's own origin, its document known to the contexts.
    loadPage(channel, fixturePage("automation-frame.html?" + fixturePage("elements.html")));
    // Asks the browser itself for the child's id and URL, so it sees a navigation before the
    // contexts do. Without a child frame both parts are empty.
    const auto childFrame = [&]() -> std::pair<FrameId, std::string> {
        const json tree = channel.call("Page.getFrameTree");
        const json& children = tree["frameTree"]["childFrames"];
        if (children.empty())
            return {};
        const json& frame = children[0]["frame"];
        return { FrameId { frame["id"].get<std::string>() }, frame["url"].get<std::string>() };
    };
    // Two waits, because the frame tree can show the new URL before the contexts have learned the
    // document's origin.
    ASSERT_TRUE(pumpUntil(channel, [&] { return childFrame().second.find("elements.html") != std::string::npos; }));
    const FrameId child = childFrame().first;
    ASSERT_TRUE(pumpUntil(channel, [&] { return !contexts->originOf(child).empty(); }));
    const std::string own = contexts->originOf(child);
    const auto onlyOwn = [&own](const std::string& origin) { return origin == own; };

    // It moves on to another origin (the same host, another port). Calls only queue the page's
    // events: the contexts hear of the new document when events are next delivered.
    const std::string other = httpbinUrl("/html");
    (void)channel.call(
        "Runtime.evaluate", { { "expression", "document.getElementById('child').src = " + json(other).dump() } });
    // Waits by sleeping, not with pumpUntil, because delivering events would tell the contexts of
    // the new document and remove the stale state this test needs. The ASSERTs after the loop
    // confirm both halves: the browser has moved on, and the contexts still hold the old origin.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (childFrame().second != other && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(childFrame().second, other);
    ASSERT_EQ(contexts->originOf(child), own) << "the contexts heard of the new document early";

    // Checked on the document it would run in, the script for the old origin runs nowhere.
    EXPECT_FALSE(contexts->executeFor(child, L"window.reached = true", onlyOwn));
    // The refused call has brought the contexts up to date, though the test delivered no events
    // itself. The typeof check then shows that the script did not run in the new document; the
    // same check gives "boolean" once a script is allowed to run.
    EXPECT_NE(contexts->originOf(child), own);
    EXPECT_EQ(contexts->evaluate(child, L"typeof window.reached"), "undefined");
    // One for the new document's origin runs there.
    EXPECT_TRUE(contexts->executeFor(child, L"window.reached = true", [](const std::string&) { return true; }));
    EXPECT_EQ(contexts->evaluate(child, L"typeof window.reached"), "boolean");
}
