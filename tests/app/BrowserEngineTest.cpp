/*
 * Drives a BrowserEngine against loopback HTTP servers and checks what it sends, which page it
 * puts in place and how it reports failures. Tests on the EngineTest fixture mostly go through
 * navigate(), which begins a new browse and turns a BrowseErrorException into a number, while the
 * signal and console hooks collect what the engine fired and printed. What went over the wire is
 * read back from the answer: httpbin echoes the request as JSON for json() to parse, and other
 * fixture servers keep a log. The hooks' collections grow over a whole test, so a test that counts
 * entries either clears them first or counts from its start. The hand-over test stands outside the
 * fixture, because it needs an engine subclass that runs its fetches on another thread.
 */
#include "core/browser/BrowserEngine.h"
#include "core/browser/BrowseErrorException.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowserElements.h"
#include "core/browser/PageCapability.h"
#include "core/browser/FileInputCapability.h"
#include "core/browser/MessageBoxCapability.h"
#include "core/browser/Link.h"
#include "core/browser/RequestInfo.h"
#include "core/browser/Response.h"
#include "core/engine/ConsolePrint.h"
#include "core/engine/ResponseError.h"
#include "platform/http/Forms.h"

#include "tests/app/EngineTestSupport.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <thread>

namespace ostrel {
namespace {

using test::HttpFixtureServer;
using test::ScopedEnvironment;

// The address comes from the running fixture server, port included, so expected addresses have to
// be built with these helpers too and cannot be written as literals.
std::wstring httpbin(std::string_view path) { return fromUtf8(HttpFixtureServer::httpbin().url(path)); }
std::wstring www(std::string_view path) { return fromUtf8(HttpFixtureServer::staticFiles().url(path)); }

HttpFixtureServer& answers()
{
    // Being a function-local static, the server is made at the first call and shared by later
    // callers in the process; a run that never asks for it does not construct it.
    static HttpFixtureServer server(test::fixturesDir() / "servers" / "raw_answers.py", {});
    return server;
}

NavigationRequest get(std::wstring url, std::wstring target = {})
{
    // Headers and body stay empty. An empty target means the page itself is replaced, a name sends
    // the answer into a frame.
    return NavigationRequest { std::move(url), std::move(target), {}, {} };
}

NavigationRequest post(std::wstring url, std::string body, std::wstring headers = {})
{
    // No method is named anywhere: this request differs from one made by get() just in its body
    // and headers, and httpbin sees a POST for it. The body is copied byte by byte, so it must
    // already be encoded as its content type demands.
    return NavigationRequest { std::move(url), {}, std::move(headers), { body.begin(), body.end() } };
}

// The parser throws on content that is not JSON, such as the empty page of a failed connection, so
// callers assert first that navigate() returned 0.
nlohmann::json json(BrowserEngine& engine) { return nlohmann::json::parse(engine.getBrowserElements()->getContent()); }

// An engine with direct connections (a proxy in the environment must not see loopback traffic),
// a fresh browse, and the signals it fires counted.
struct EngineTest : ::testing::Test {
    // The name given here is what the engine sends as its User-Agent; one of the tests reads it
    // back from httpbin.
    BrowserEngine engine { L"Ostrel Web Test Session" };
    int started = 0;
    // Holds the contexts themselves and not just a count, so that a test can look at the error
    // state of an earlier browse after the next one began.
    std::vector<std::shared_ptr<BrowseContext>> completed;
    std::vector<std::wstring> console;

    void SetUp() override
    {
        engine.setProxy("");
        engine.resetState();
        engine.browseStartedSignal.connect([this](const std::shared_ptr<BrowseContext>&) { ++started; });
        engine.browseCompleteSignal.connect(
            [this](const std::shared_ptr<BrowseContext>& context) { completed.push_back(context); });
        // The printer is set by a free function, not on the engine, and the lambda captures this
        // fixture; TearDown has to remove it or later output would reach a destroyed object.
        setConsolePrinter([this](std::string_view text) { console.push_back(fromUtf8(text)); });
        // The request cache is shared beyond one engine, so records of an earlier test could
        // otherwise turn up in this one.
        RequestInfo::clearCache();
    }
    void TearDown() override { setConsolePrinter(nullptr); }

    // Navigates in a new browse, as the playing items do, and returns the error code it raised
    // (0: none).
    std::uint32_t navigate(const NavigationRequest& request)
    {
        // Without the reset a second navigation would carry on in the browse of the first. The
        // started count, the completed list and the console lines are not cleared here.
        engine.resetState();
        try {
            engine.navigate(request);
            return 0;
        } catch (const BrowseErrorException& e) {
            // Only errors with a code end up here. Other failures, such as a redirect loop or
            // frames nested too deep, pass through as exceptions, which is why the tests for them
            // call engine.navigate() directly.
            return e.getErrorCode();
        }
    }
};

TEST_F(EngineTest, GetPlacesThePageAndFiresBothSignalsOnce)
{
    ASSERT_EQ(navigate(get(www("/raw/hundred.txt"))), 0u);
    const auto page = engine.getBrowserElements();
    EXPECT_EQ(page->getContent(), std::string(100, 'x'));
    EXPECT_EQ(page->getSize(), 100);
    EXPECT_EQ(page->getTotalSize(), 100);
    EXPECT_EQ(page->getReturnCode(), 200);
    EXPECT_EQ(engine.getCurrentLocation(), www("/raw/hundred.txt"));
    EXPECT_EQ(started, 1);
    ASSERT_EQ(completed.size(), 1u);
    // Compares pointers: the signal must hand out the very context the engine holds, not a copy of
    // it.
    EXPECT_EQ(completed[0], engine.getBrowseContext());
    EXPECT_EQ(completed[0]->getState(), BrowseContext::COMPLETE);
    EXPECT_FALSE(completed[0]->getErrorFlag());
    EXPECT_TRUE(completed[0]->getForcedCompletion());
    // A loopback exchange can finish within one millisecond, so zero is a valid duration.
    EXPECT_GE(completed[0]->getDurationMs(), 0);
    EXPECT_EQ(completed[0]->getInitialNavigation().getUrl(), www("/raw/hundred.txt"));
    ASSERT_FALSE(console.empty());
    EXPECT_EQ(console.back(), L"Url=" + www("/raw/hundred.txt") + L":status=200:100 bytes\n");
}

// As browsers do, an address longer than 4096 characters goes as the Referer by its origin
// alone: after a megabyte-long one the next request still goes out, and small.
TEST_F(EngineTest, ALongAddressGoesAsTheRefererByItsOriginAlone)
{
    // The expected origin ends in a slash, as it is the address of the server's root.
    const std::string origin = toUtf8(httpbin("/"));
    const std::string base = toUtf8(httpbin("/get?pad="));
    struct Case {
        const char* what;
        std::size_t length; // of the previous address
        bool whole; // sent whole, else its origin
    };
    // The first two lengths sit on either side of the bound: 4096 characters still go whole, 4097
    // are cut to the origin.
    const Case cases[] = {
        { "at the bound", 4096, true },
        { "past the bound", 4097, false },
        { "a megabyte", 1024 * 1024, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pads to the exact length wanted: with a base of 35 characters, a length of 4096 takes
        // 4061 letters.
        const std::string previous = base + std::string(c.length - base.size(), 'a');
        // The outcome is ignored because a server may refuse so long an address; what counts is
        // the Referer that the next request carries.
        static_cast<void>(navigate(get(fromUtf8(previous))));
        ASSERT_EQ(navigate(get(httpbin("/get"))), 0u);
        EXPECT_EQ(json(engine)["headers"]["Referer"], c.whole ? previous : origin);
    }
}

// The Referer of a navigation is the address the one before it named, as it went out: not the
// place a redirect or a frame of it led to, whatever that one met, and a new one each time.
TEST_F(EngineTest, TheRefererIsThePreviousNavigationsOwnAddressAsSent)
{
    // Nothing listens on this port, so the connection is refused and no answer of any kind
    // arrives.
    const std::wstring refused = L"http://127.0.0.1:" + std::to_wstring(test::unusedLoopbackPort()) + L"/x";
    struct Case {
        const char* what;
        std::wstring previous; // as the script names it
        std::string referer; // of the next request
    };
    // Every case takes two navigations: the first sets the address to be remembered, the second
    // goes to /get and reads it back. The last case shows that the value moves on after an error
    // status and a refused connection.
    const Case cases[] = {
        { "blanks escaped", httpbin("/anything/a b"), toUtf8(httpbin("/anything/a%20b")) },
        { "entities undone", httpbin("/get?a=1&amp;b=2"), toUtf8(httpbin("/get?a=1&b=2")) },
        { "redirected", httpbin("/redirect-to?url=/anything&status_code=302"),
            toUtf8(httpbin("/redirect-to?url=/anything&status_code=302")) },
        { "with frames", www("/raw/frames.html"), toUtf8(www("/raw/frames.html")) },
        { "an error status", httpbin("/status/404"), toUtf8(httpbin("/status/404")) },
        { "no answer", refused, toUtf8(refused) },
        { "another address after all of them", httpbin("/anything/b"), toUtf8(httpbin("/anything/b")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The result is dropped on purpose: the 404 and the refused connection return codes other
        // than 0 and must still become the Referer.
        static_cast<void>(navigate(get(c.previous)));
        ASSERT_EQ(navigate(get(httpbin("/get"))), 0u);
        EXPECT_EQ(json(engine)["headers"]["Referer"], c.referer);
    }
}

TEST_F(EngineTest, AmpersandEntitiesAreFetchedAsAmpersandsAndRecordedAsGiven)
{
    const std::wstring url = httpbin("/get?a=1&amp;b=2");
    ASSERT_EQ(navigate(get(url)), 0u);
    const auto body = json(engine);
    EXPECT_EQ(body["args"]["a"], "1");
    EXPECT_EQ(body["args"]["b"], "2");
    // The two records differ: the browse keeps the address as the script wrote it, with the
    // entity, while the current location is the address that was requested, with a plain
    // ampersand.
    EXPECT_EQ(engine.getBrowseContext()->getNavigations().at(0).getUrl(), url);
    EXPECT_EQ(engine.getCurrentLocation(), httpbin("/get?a=1&b=2"));
    EXPECT_EQ(body["headers"]["User-Agent"], "Ostrel Web Test Session");
}

TEST_F(EngineTest, PostBodiesGoWithTheirContentTypeAndTheRefererIsTheLastLocation)
{
    // Gives the first POST below an address to send as its Referer. The blocks depend on each
    // other in this way, so their order matters.
    ASSERT_EQ(navigate(get(httpbin("/get"))), 0u);
    {
        SCOPED_TRACE("url-encoded");
        ASSERT_EQ(navigate(post(httpbin("/post"), "name=Ann+Lee&x=%26")), 0u);
        const auto body = json(engine);
        // The server does the decoding: the plus comes back as a blank and %26 as an ampersand.
        // Had the engine escaped the body again, %26 would have gone out as %2526 and come back as
        // the text %26.
        EXPECT_EQ(body["form"]["name"], "Ann Lee");
        EXPECT_EQ(body["form"]["x"], "&");
        // The request brought no headers of its own, so this type is the engine's default for a
        // body.
        EXPECT_EQ(body["headers"]["Content-Type"], "application/x-www-form-urlencoded");
        EXPECT_EQ(body["headers"]["Referer"], toUtf8(httpbin("/get")));
    }
    {
        SCOPED_TRACE("multipart with the recorded headers");
        const auto multipart
            = http::encodeMultipart({ { "field", "value", {}, {} }, { "up", "data", "a.txt", "text/plain" } });
        const std::wstring headers
            = L"Referer: http://recorded/\r\nContent-Type: " + fromUtf8(multipart.contentType) + L"\r\n";
        // The recorded Content-Type has to survive because it names the boundary that splits the
        // body into its parts. The recorded Referer must not: the engine puts in the address of
        // its own previous navigation, here the url-encoded POST.
        ASSERT_EQ(navigate(post(httpbin("/post"), multipart.body, headers)), 0u);
        const auto body = json(engine);
        EXPECT_EQ(body["form"]["field"], "value");
        EXPECT_EQ(body["files"]["up"], "data");
        EXPECT_EQ(body["headers"]["Referer"], toUtf8(httpbin("/post")));
    }
    {
        SCOPED_TRACE("a recorded JSON body keeps its type");
        ASSERT_EQ(navigate(post(httpbin("/post"), R"({"k":3})", L"Content-Type: application/json\r\n")), 0u);
        EXPECT_EQ(json(engine)["json"]["k"], 3);
    }
}

TEST_F(EngineTest, RedirectsAndCookies)
{
    {
        SCOPED_TRACE("a relative 302 is a GET without the body, to the same host and port");
        ASSERT_EQ(navigate(post(httpbin("/redirect-to?url=/anything&status_code=302"), "a=1")), 0u);
        const auto body = json(engine);
        EXPECT_EQ(body["method"], "GET");
        // An empty form shows that the body was dropped along with the change of method.
        EXPECT_EQ(body["form"].size(), 0u);
        EXPECT_EQ(body["url"], toUtf8(httpbin("/anything")));
        EXPECT_EQ(engine.getBrowserElements()->getReturnCode(), 200);
        // The current location stays at the address that was asked for, even though the content
        // comes from the redirect's goal.
        EXPECT_EQ(engine.getCurrentLocation(), httpbin("/redirect-to?url=/anything&status_code=302"));
        // Just the start and the end of the console line are compared; the byte count between them
        // depends on the answer the server sends with its redirect.
        const std::wstring redirected
            = L"Url=" + httpbin("/redirect-to?url=/anything&status_code=302") + L":status=302:";
        // The console also holds the lines of other exchanges, so the redirect's line is searched
        // for instead of being expected at a fixed place.
        EXPECT_TRUE(std::any_of(console.begin(), console.end(), [&](const std::wstring& line) {
            return line.starts_with(redirected) && line.ends_with(L" bytes [Redirected] \n");
        }));
    }
    struct Case {
        int status;
        const char* method;
        bool bodyKept;
    };
    // With the body a=1, a 303 arrives at /anything as a GET with no form fields, a 307 or 308 as
    // a POST with one field, a.
    for (const Case c : { Case { 303, "GET", false }, Case { 307, "POST", true }, Case { 308, "POST", true } }) {
        SCOPED_TRACE(c.status);
        // A 303 answers a form with another page; 307 and 308 move the request itself.
        const std::wstring url = httpbin("/redirect-to?url=/anything&status_code=" + std::to_string(c.status));
        ASSERT_EQ(navigate(post(url, "a=1")), 0u);
        const auto body = json(engine);
        EXPECT_EQ(body["method"], c.method);
        EXPECT_EQ(body["url"], toUtf8(httpbin("/anything")));
        EXPECT_EQ(body["form"].size(), c.bodyKept ? 1u : 0u);
        // The JSON is const here, and the const operator[] of nlohmann::json requires the key to
        // exist, so the field is read only where the body was kept.
        if (c.bodyKept) {
            EXPECT_EQ(body["form"]["a"], "1");
        }
        EXPECT_EQ(engine.getBrowserElements()->getReturnCode(), 200);
    }
    {
        SCOPED_TRACE("cookies set on a redirect go with the next request, and clearCookies drops them");
        // httpbin answers this with a redirect to /cookies, which lists the cookies it received.
        // The value is therefore there only if the engine stored it from the redirect answer and
        // sent it on the following request.
        ASSERT_EQ(navigate(get(httpbin("/cookies/set?session=abc"))), 0u);
        EXPECT_EQ(json(engine)["cookies"]["session"], "abc");
        const auto cookies = engine.getCookies(httpbin("/cookies"));
        ASSERT_EQ(cookies.size(), 1u);
        EXPECT_EQ(cookies[0].name, L"session");
        EXPECT_EQ(cookies[0].value, L"abc");
        EXPECT_TRUE(engine.getCookies(L"ftp://elsewhere/").empty());
        engine.clearCookies();
        // A new request is needed, since the page in place still shows the cookies of the earlier
        // one.
        ASSERT_EQ(navigate(get(httpbin("/cookies"))), 0u);
        EXPECT_TRUE(json(engine)["cookies"].empty());
    }
}

TEST_F(EngineTest, RedirectsThatCannotBeFollowedFailTheNavigation)
{
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        { "/no-location", "Received redirect response without valid location" },
        { "/blank-location", "Received redirect response without valid location" },
        { "/loop", "More than 20 redirects" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case expects exactly one completion, and the list would otherwise still hold those
        // of the cases before.
        completed.clear();
        try {
            // Called directly and not through navigate(), because the expected failure carries no
            // error code and its message has to be examined.
            engine.navigate(get(fromUtf8(answers().url(c.path))));
            ADD_FAILURE() << "no failure";
        } catch (const BrowseErrorException&) {
            ADD_FAILURE() << "a redirect failure is no HTTP status";
        } catch (const GenericException& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // A failed navigation still ends its browse: the completion signal fires once and the
        // context is COMPLETE with the error flag set.
        ASSERT_EQ(completed.size(), 1u);
        EXPECT_TRUE(completed[0]->getErrorFlag());
        EXPECT_EQ(completed[0]->getState(), BrowseContext::COMPLETE);
    }
}

TEST_F(EngineTest, ErrorStatusesAndConnectionFailures)
{
    ASSERT_EQ(navigate(get(www("/raw/other.html"))), 0u);
    EXPECT_EQ(navigate(get(httpbin("/status/404"))), 404u);
    EXPECT_EQ(engine.getCurrentLocation(), httpbin("/status/404"));
    // The address of the error answer is in place, so the page from the successful navigation
    // before is no longer shown.
    EXPECT_EQ(engine.getBrowserElements()->getURL(), httpbin("/status/404"));
    // The successful navigation counts as well: entry 0 belongs to other.html, entry 1 to the 404.
    ASSERT_EQ(completed.size(), 2u);
    EXPECT_TRUE(completed[1]->getErrorFlag());
    EXPECT_EQ(completed[1]->getErrorCode(), 404u);

    // No listener: the transport's error number, an empty page in place.
    engine.resetState();
    const std::wstring refused = L"http://127.0.0.1:" + std::to_wstring(test::unusedLoopbackPort()) + L"/x";
    const std::uint32_t code = navigate(get(refused));
    // Transport errors share the return value with HTTP statuses; being 7, this one cannot be
    // mistaken for a status such as 404.
    EXPECT_EQ(code, 7u); // could not connect
    EXPECT_EQ(engine.getBrowserElements()->getContent(), "");
    EXPECT_EQ(engine.getBrowserElements()->getURL(), refused);
    EXPECT_EQ(completed.back()->getErrorCode(), 7u);

    // Unsupported schemes fail as well instead of placing an empty page as a success.
    engine.resetState();
    EXPECT_EQ(navigate(get(L"gopher://127.0.0.1/x")), BrowseErrorException::INVALID_REQUEST);
    EXPECT_TRUE(completed.back()->getErrorFlag());
}

TEST_F(EngineTest, FramesFoundInThePageAreFetchedAndTargetsPlacePages)
{
    ASSERT_EQ(navigate(get(www("/raw/frames.html"))), 0u);
    // Keeps the page alive for the pointer comparisons below, which tell a changed page from a
    // replaced one.
    auto page = engine.getBrowserElements();
    ASSERT_EQ(page->getChildren().size(), 1u);
    // A reference into the child list: the next navigation replaces this child, so it must not be
    // used after that.
    const BrowserElements& inner = *page->getChildren()[0];
    EXPECT_EQ(inner.getFrameName(), L"inner");
    EXPECT_EQ(inner.getURL(), www("/raw/inner.html"));
    EXPECT_EQ(inner.getContent(), "<p>inner frame</p>\n");
    // Sizes are in bytes and the total includes the frames. The inner frame's content is 19 bytes
    // long, so the total is the page's own size plus 19.
    EXPECT_EQ(page->getTotalSize(), page->getSize() + inner.getSize());

    // Into the named frame: the child is replaced, the top page stays.
    ASSERT_EQ(navigate(get(www("/raw/other.html"), L"inner")), 0u);
    EXPECT_EQ(engine.getBrowserElements(), page);
    ASSERT_EQ(page->getChildren().size(), 1u);
    EXPECT_EQ(page->getChildren()[0]->getURL(), www("/raw/other.html"));

    // A target that names no frame: the current page takes that name and gets the page as child.
    ASSERT_EQ(navigate(get(www("/raw/hundred.txt"), L"popup")), 0u);
    EXPECT_EQ(page->getFrameName(), L"popup");
    // The new page is appended, and the frame filled in the step before stays as the first child.
    ASSERT_EQ(page->getChildren().size(), 2u);
    EXPECT_EQ(page->getChildren()[1]->getURL(), www("/raw/hundred.txt"));

    // Without target the page is replaced.
    ASSERT_EQ(navigate(get(www("/raw/other.html"))), 0u);
    // The old page is still held here, so its memory cannot have been reused and different
    // pointers do mean a different page.
    EXPECT_NE(engine.getBrowserElements(), page);
    EXPECT_TRUE(engine.getBrowserElements()->getChildren().empty());

    EXPECT_EQ(navigate(get(www("/raw/frame404.html"))), 404u);
}

// A player that reads no page lets the shown page's content go: the page and its frames keep
// their addresses, sizes and status (a navigation into a frame still finds it), and whoever holds
// the content as well, as a recorded response does, keeps it whole.
TEST_F(EngineTest, ReleasedPageContentGoesAndTheFramesStay)
{
    ASSERT_EQ(navigate(get(www("/raw/frames.html"))), 0u);
    const auto page = engine.getBrowserElements();
    ASSERT_EQ(page->getChildren().size(), 1u);
    const std::shared_ptr<const std::string> recorded = page->getSharedContent();
    // A real copy of the text. Comparing through the shared pointer alone could not show whether
    // the string itself had been emptied.
    const std::string before = *recorded;
    ASSERT_FALSE(before.empty());
    // The sizes are noted before the release because they must outlast the content and cannot be
    // worked out from it afterwards.
    const std::int32_t size = page->getSize();
    const std::int32_t total = page->getTotalSize();

    engine.releasePageContent();
    EXPECT_EQ(engine.getBrowserElements(), page);
    EXPECT_TRUE(page->getContent().empty());
    EXPECT_TRUE(page->getChildren()[0]->getContent().empty());
    EXPECT_EQ(page->getChildren()[0]->getFrameName(), L"inner");
    EXPECT_EQ(page->getSize(), size);
    EXPECT_EQ(page->getTotalSize(), total);
    EXPECT_EQ(page->getReturnCode(), 200);
    EXPECT_EQ(*recorded, before);

    // The frame is found by its name, so this fails if the release drops the names or the child
    // list along with the content.
    ASSERT_EQ(navigate(get(www("/raw/other.html"), L"inner")), 0u);
    EXPECT_EQ(engine.getBrowserElements(), page);
    ASSERT_EQ(page->getChildren().size(), 1u);
    EXPECT_EQ(page->getChildren()[0]->getURL(), www("/raw/other.html"));
    // The release affects what was loaded at that moment; content fetched afterwards is kept as
    // usual.
    EXPECT_FALSE(page->getChildren()[0]->getContent().empty());
}

TEST_F(EngineTest, FramesFromServersAreBoundedAndNeverReadLocalFiles)
{
    try {
        engine.navigate(get(www("/raw/self.html")));
        ADD_FAILURE() << "a page framing itself never ends";
    } catch (const BrowseErrorException&) {
        ADD_FAILURE() << "no HTTP status";
    } catch (const GenericException& e) {
        // The nesting limit is what ends the fetching here, and it is reported as a failure of the
        // whole navigation, not by leaving out the deepest frame.
        EXPECT_NE(std::string(e.what()).find("Frames nested deeper than 8 levels"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(completed.back()->getErrorFlag());

    engine.resetState();
    ASSERT_EQ(navigate(get(www("/raw/fileframe.html"))), 0u);
    // The frame is left out without an error: the server's page itself still loads and the
    // navigation returns 0.
    EXPECT_TRUE(engine.getBrowserElements()->getChildren().empty());
}

TEST_F(EngineTest, FileUrlsOfTheScriptAreReadFromDisk)
{
    const test::TempDir dir;
    test::writeFileBytes(dir.file("page.html"), "local page");
    const std::wstring url = L"file://" + dir.file("page.html").wstring();
    ASSERT_EQ(navigate(get(url)), 0u);
    EXPECT_EQ(engine.getBrowserElements()->getContent(), "local page");
    // A file has no HTTP status, so the return code is -1 and not an invented 200.
    EXPECT_EQ(engine.getBrowserElements()->getReturnCode(), -1);

    // A local page may frame local files; its path goes to no server as Referer.
    test::writeFileBytes(dir.file("frames.html"), "<iframe name=\"local\" src=\"page.html\"></iframe>");
    // The frame's relative address page.html is resolved against the directory of the framing
    // file.
    ASSERT_EQ(navigate(get(L"file://" + dir.file("frames.html").wstring())), 0u);
    ASSERT_EQ(engine.getBrowserElements()->getChildren().size(), 1u);
    EXPECT_EQ(engine.getBrowserElements()->getChildren()[0]->getContent(), "local page");
    // This request directly follows a file page, the one situation in which a local path could end
    // up in the header.
    ASSERT_EQ(navigate(get(httpbin("/headers"))), 0u);
    EXPECT_FALSE(json(engine)["headers"].contains("Referer"));

    // Drops the lines of the navigations above, so that exactly one line is expected for the
    // missing file.
    console.clear();
    const std::wstring missing = L"file://" + dir.file("missing.html").wstring();
    // A file that cannot be read is not a navigation error: the code is 0, an empty page is
    // placed, and the only sign of trouble is the console line.
    ASSERT_EQ(navigate(get(missing)), 0u);
    EXPECT_EQ(engine.getBrowserElements()->getContent(), "");
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0], L"ERROR:  Unable to read file URL " + missing + L": No such file or directory\n");
}

TEST_F(EngineTest, ResolveLinkFindsTheFirstAnchorByItsVisibleText)
{
    // With no page loaded the search gives null and does not throw.
    EXPECT_EQ(engine.resolveLink(L"Same Text"), nullptr);
    ASSERT_EQ(navigate(get(www("/raw/links.html"))), 0u);
    const auto first = engine.resolveLink(L"Same Text");
    ASSERT_NE(first, nullptr);
    // The link carries the absolute address together with the anchor's target, which is all a
    // following navigation needs.
    EXPECT_EQ(*first, Link(www("/raw/first.html"), L"_blank"));
    const auto words = engine.resolveLink(L"Two Words");
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(*words, Link(www("/abs/page.html"), L"main"));
    ASSERT_NE(engine.resolveLink(L"Tom & Jerry"), nullptr);
    EXPECT_EQ(engine.resolveLink(L"No link"), nullptr);
    // Matching respects case: "Same Text" was found above, the same words in lower case are not.
    EXPECT_EQ(engine.resolveLink(L"same text"), nullptr);
}

TEST_F(EngineTest, XhrKeepsOneResultWithTheErrorOfTheBrowse)
{
    EXPECT_EQ(engine.getXHRResult(), nullptr);
    const std::string body = "k=v";
    engine.xhr(httpbin("/post"), { body.begin(), body.end() });
    auto result = engine.getXHRResult();
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->getErrorFlag());
    EXPECT_EQ(nlohmann::json::parse(result->getContent())["form"]["k"], "v");
    // Reading the result takes it away, so a second read without another request gives null.
    EXPECT_EQ(engine.getXHRResult(), nullptr);

    // Unlike navigate(), xhr() does not throw for an error status: the 500 is reported in the
    // result, with empty content.
    engine.xhr(httpbin("/status/500"), {});
    result = engine.getXHRResult();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->getErrorFlag());
    EXPECT_EQ(result->getErrorCode(), 500u);
    EXPECT_EQ(result->getContent(), "");
}

// An engine whose network half runs on a thread of its own, as the desktop program's does.
class HandingOverEngine : public BrowserEngine {
public:
    using BrowserEngine::BrowserEngine;
    std::thread::id networkThread;
    int fetches = 0;

protected:
    void runFetch(const std::function<void()>& work) override
    {
        // Counts hand-overs, not HTTP exchanges, as one piece of work may hold several of them.
        ++fetches;
        // An exception that leaves a thread's function terminates the process, so it is caught
        // over there, kept here and thrown again on the calling thread.
        std::exception_ptr error;
        std::thread network([&] {
            networkThread = std::this_thread::get_id();
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        });
        // Waiting makes the hand-over synchronous and orders the two threads, so networkThread and
        // error can be read afterwards without a lock. A thread object destroyed while still
        // joinable would also terminate the process.
        network.join();
        // The exception keeps its type on the way, so the caller's handlers still tell a
        // BrowseErrorException from other failures.
        if (error)
            std::rethrow_exception(error);
    }
};

// Only the exchanges leave the calling thread: the browse signals, the browse's error items and
// the capture switch stay with the thread that owns the engine, whichever way a fetch ends.
TEST(BrowserEngineHandOver, OnlyTheNetworkHalfLeavesTheCallingThread)
{
    HandingOverEngine engine(L"Ostrel Web Test Session");
    // This test does not use the fixture, so it has to do the set-up it needs itself.
    engine.setProxy("");
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::thread::id> signalled;
    engine.browseStartedSignal.connect(
        [&signalled](const std::shared_ptr<BrowseContext>&) { signalled.push_back(std::this_thread::get_id()); });
    engine.browseCompleteSignal.connect(
        [&signalled](const std::shared_ptr<BrowseContext>&) { signalled.push_back(std::this_thread::get_id()); });
    // Capture is off on this thread only: the exchanges on the other one must not be recorded.
    const RequestInfo::Disabler off;
    // Starts from an empty cache, so that the check at the end sees records of this test alone.
    RequestInfo::clearCache();

    const std::wstring refused = L"http://127.0.0.1:" + std::to_wstring(test::unusedLoopbackPort()) + L"/x";
    // The cases cover the ways a fetch can end: success with a frame, an HTTP error status, a
    // transport error, and a failure without a code.
    const struct {
        std::wstring url;
        std::uint32_t code;
        bool fails; // ends by an exception that is no HTTP status
    } cases[] = {
        { www("/raw/frames.html"), 0, false },
        { httpbin("/status/404"), 404, false },
        { refused, 7, false },
        { fromUtf8(answers().url("/loop")), 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.url));
        engine.resetState();
        signalled.clear();
        const int fetchesBefore = engine.fetches;
        std::uint32_t code = 0;
        bool failed = false;
        try {
            engine.navigate(get(c.url));
        } catch (const BrowseErrorException& e) {
            code = e.getErrorCode();
        } catch (const GenericException&) {
            failed = true;
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(failed, c.fails);
        // One hand-over per navigation, although the page with a frame takes two exchanges and the
        // redirect loop many more.
        EXPECT_EQ(engine.fetches, fetchesBefore + 1);
        // Thread ids may be reused once a thread has ended, but the caller is still running, so
        // its id cannot belong to the network thread.
        EXPECT_NE(engine.networkThread, caller);
        // Two entries, one for the start and one for the completion, also when the fetch failed.
        EXPECT_EQ(signalled, (std::vector<std::thread::id> { caller, caller }));
        const auto& errors = engine.getBrowseContext()->getErrors();
        // Only the refused connection leaves an error item. The 404 and the redirect loop are
        // reported by their exceptions alone.
        ASSERT_EQ(errors.size(), c.url == refused ? 1u : 0u);
        if (!errors.empty()) {
            // The cast to a reference throws std::bad_cast if the item has another type, which
            // fails the test without a separate check.
            EXPECT_EQ(dynamic_cast<const ResponseError&>(*errors.front()).getUrl(), refused);
        }
    }

    engine.resetState();
    // The same rule for xhr(): the transport error comes back in the result, and the reset above
    // leaves its item as the only one.
    engine.xhr(refused, {});
    const auto result = engine.getXHRResult();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->getErrorFlag());
    EXPECT_EQ(result->getErrorCode(), 7u);
    EXPECT_EQ(engine.getBrowseContext()->getErrors().size(), 1u);
    // The exchanges ran on threads that had no Disabler of their own, so the caller's switch must
    // have been applied to their records.
    EXPECT_TRUE(RequestInfo::snapshot().empty());
}

TEST_F(EngineTest, HasNoCapabilityAndAsksForOneAnswerTheOneNotAvailableText)
{
    // No DOM, scripts, windows or screen: each is missing, and asking for it gives one answer.
    const auto missing = [&]<class Capability>(Capability*) {
        // The two ways to ask differ: as() answers a missing capability with null, require() with
        // an exception.
        EXPECT_EQ(engine.as<Capability>(), nullptr);
        try {
            (void)engine.require<Capability>();
            ADD_FAILURE() << "no exception";
        } catch (const CapabilityMissingException& e) {
            EXPECT_EQ(e.getCapability(), Capability::KIND);
            EXPECT_EQ(e.getMessage(), notAvailableText(Capability::KIND));
        }
    };
    // The null pointer only carries the type for the template to deduce; its value is not used.
    missing(static_cast<MessageBoxCapability*>(nullptr));
    missing(static_cast<FileInputCapability*>(nullptr));
    // The page: missing once, and each use asked for answers with its own name.
    EXPECT_EQ(engine.as<PageCapability>(), nullptr);
    // One class serves several uses, so the exception has to name the use asked for and not a
    // fixed one of the class.
    for (const BrowserCapability use : { BrowserCapability::Scripts, BrowserCapability::Elements,
             BrowserCapability::Windows, BrowserCapability::Screenshots, BrowserCapability::RequestCounts }) {
        try {
            (void)engine.require<PageCapability>(use);
            ADD_FAILURE() << "no exception";
        } catch (const CapabilityMissingException& e) {
            EXPECT_EQ(e.getCapability(), use);
            EXPECT_EQ(e.getMessage(), notAvailableText(use));
        }
    }
    // Nothing is printed for what it cannot do: the callers report the one text.
    EXPECT_TRUE(console.empty());
    EXPECT_TRUE(engine.checkCompleteState());
    EXPECT_FALSE(engine.supportsDispatchPtr());
    // Before any navigation the page is an empty "blank.html".
    EXPECT_EQ(engine.getBrowserElements()->getURL(), L"blank.html");
    EXPECT_EQ(engine.getCurrentLocation(), L"");
}

TEST_F(EngineTest, ExchangesAreRecordedForTheBrowseUnlessCaptureIsOff)
{
    // The frames of the second page go with the first page as their Referer.
    ASSERT_EQ(navigate(get(www("/raw/other.html"))), 0u);
    RequestInfo::clearCache(); // record times are milliseconds: keep the first page's out for sure
    ASSERT_EQ(navigate(get(www("/raw/frames.html"))), 0u);
    // Copies the list out, so the checks below do not depend on what getRequests() returned
    // staying alive.
    const auto records = *engine.getBrowseContext()->getRequests();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->url, www("/raw/frames.html"));
    EXPECT_EQ(records[0]->responseCode, 200u);
    EXPECT_TRUE(records[0]->complete);
    EXPECT_EQ(records[1]->url, www("/raw/inner.html"));
    EXPECT_EQ(records[1]->getContentAsString(), "<p>inner frame</p>\n");
    EXPECT_NE(records[1]->requestHeaders.find(L"Referer: " + www("/raw/other.html") + L"\r\n"), std::wstring::npos);
    // The recorded request line holds the full address, not only the path.
    EXPECT_TRUE(records[1]->requestHeaders.starts_with(L"GET " + www("/raw/inner.html") + L" HTTP/1.1\r\n"));

    // A session thread switches capture off: nothing of its engine reaches the shared cache.
    RequestInfo::clearCache();
    std::thread session([] {
        // Set before the engine exists and kept to the end of the thread's function, so it covers
        // everything this engine does.
        const RequestInfo::Disabler off;
        BrowserEngine other(L"session");
        other.setProxy("");
        other.resetState();
        other.navigate(get(www("/raw/other.html")));
        EXPECT_TRUE(other.getBrowseContext()->getRequests()->empty());
    });
    // The cache may be inspected only after the thread has finished; an earlier look could find it
    // empty merely because nothing had happened yet.
    session.join();
    EXPECT_TRUE(RequestInfo::snapshot().empty());
}

TEST_F(EngineTest, AuthenticationChallengesAreAnsweredFromTheEnvironmentAllSessionLong)
{
    const std::wstring protectedUrl = httpbin("/basic-auth/tester/secret");
    {
        SCOPED_TRACE("one variable missing: not answered");
        const ScopedEnvironment user(BrowserEngine::AUTH_USER, "tester");
        const ScopedEnvironment password(BrowserEngine::AUTH_PASSWORD, std::nullopt);
        EXPECT_EQ(navigate(get(protectedUrl)), 401u);
        EXPECT_FALSE(engine.getAuthenticationAnswered());
    }
    const ScopedEnvironment user(BrowserEngine::AUTH_USER, "tester");
    const ScopedEnvironment password(BrowserEngine::AUTH_PASSWORD, "secret");
    {
        SCOPED_TRACE("a challenge of another host than the script's is not answered");
        // The same server under another host name: the redirect leads to the protected address, so
        // the challenge comes from a host the script did not name.
        const std::wstring elsewhere = L"http://localhost:" + std::to_wstring(HttpFixtureServer::httpbin().port())
            + L"/redirect-to?url=" + protectedUrl;
        EXPECT_EQ(navigate(get(elsewhere)), 401u);
        // The flag is still false because no challenge has been answered by this engine so far;
        // this block must therefore come before the successful plays.
        EXPECT_FALSE(engine.getAuthenticationAnswered());
    }
    // Repeated to show that the credentials are not used up by the first answer.
    for (int play = 1; play <= 3; ++play) {
        SCOPED_TRACE(play);
        ASSERT_EQ(navigate(get(protectedUrl)), 0u);
        EXPECT_EQ(json(engine)["user"], "tester");
        EXPECT_TRUE(engine.getAuthenticationAnswered());
    }
}

// A space that took Basic credentials gets them with each request, as a browser sends them: one
// round trip per request after the first challenge, and nothing sent outside the space.
TEST_F(EngineTest, BasicCredentialsGoAtOnceToTheSpaceThatTookThem)
{
    // A server of this test's own, so that its log lists just the requests made here.
    HttpFixtureServer site(test::fixturesDir() / "servers" / "basic_auth.py", { "tester:secret" });
    const ScopedEnvironment user(BrowserEngine::AUTH_USER, "tester");
    const ScopedEnvironment password(BrowserEngine::AUTH_PASSWORD, "secret");
    for (const char* path : { "/private/a", "/private/b", "/private/deeper/c", "/public/d" }) {
        SCOPED_TRACE(path);
        ASSERT_EQ(navigate(get(fromUtf8(site.url(path)))), 0u);
        // The third character tells the paths apart: 'r' in /private, 'u' in /public.
        EXPECT_EQ(
            engine.getBrowserElements()->getContent(), (path[2] == 'r' ? "private " : "public ") + std::string(path));
    }
    ASSERT_EQ(navigate(get(fromUtf8(site.url("/log")))), 0u);
    // A dash marks a request without credentials, "yes" one that carried them. /private/a appears
    // twice, for the challenge and its answer; /private/b and /private/deeper/c go once with
    // credentials, and /public/d once without.
    EXPECT_EQ(engine.getBrowserElements()->getContent(),
        "/private/a -\n/private/a yes\n/private/b yes\n/private/deeper/c yes\n/public/d -\n");
}

// The credentials are the environment's at each request: a change between requests shows at the
// next one, also in a space that took Basic credentials before.
TEST_F(EngineTest, CredentialsAreTheEnvironmentsAtEachRequest)
{
    HttpFixtureServer site(test::fixturesDir() / "servers" / "basic_auth.py", { "tester:secret" });
    const ScopedEnvironment user(BrowserEngine::AUTH_USER, "tester");
    struct Case {
        const char* what;
        std::optional<std::string> password;
        std::uint32_t code;
    };
    // The order matters, as all cases share one engine: the first teaches it the space, and the
    // later ones show what it does there when the environment changes.
    const Case cases[] = {
        { "taken after the challenge", "secret", 0 },
        { "sent at once", "secret", 0 },
        { "a variable gone", std::nullopt, 401 },
        { "another password", "wrong", 401 },
        { "the right one again", "secret", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so the variable holds that case's value during its one
        // navigation; nullopt leaves it unset.
        const ScopedEnvironment password(BrowserEngine::AUTH_PASSWORD, c.password);
        EXPECT_EQ(navigate(get(fromUtf8(site.url("/private/a")))), c.code);
    }
    ASSERT_EQ(navigate(get(fromUtf8(site.url("/log")))), 0u);
    // Six lines for five navigations. The first takes two, a challenge and its answer; then come
    // one sent at once, one without credentials as the variable is gone, one carrying the wrong
    // password, and one with the right one. "yes" thus means credentials were sent, not that they
    // were accepted.
    EXPECT_EQ(engine.getBrowserElements()->getContent(),
        "/private/a -\n/private/a yes\n/private/a yes\n/private/a -\n/private/a yes\n/private/a yes\n");
}

TEST_F(EngineTest, ProxyChallengesAreAnsweredFromTheEnvironment)
{
    HttpFixtureServer proxy(test::fixturesDir() / "servers" / "proxy_auth.py", { "carrier:pigeon" });
    // Replaces the direct connection chosen in SetUp, for this test alone, as each test has its
    // own engine.
    engine.setProxy("http://127.0.0.1:" + std::to_string(proxy.port()));
    {
        SCOPED_TRACE("no credentials");
        const ScopedEnvironment user(BrowserEngine::PROXY_AUTH_USER, std::nullopt);
        // Names under .invalid are reserved and never resolve, so an answer can come only from the
        // proxy; 407 is its demand for credentials.
        EXPECT_EQ(navigate(get(L"http://target.invalid/page")), 407u);
    }
    const ScopedEnvironment user(BrowserEngine::PROXY_AUTH_USER, "carrier");
    const ScopedEnvironment password(BrowserEngine::PROXY_AUTH_PASSWORD, "pigeon");
    ASSERT_EQ(navigate(get(L"http://target.invalid/page")), 0u);
    EXPECT_EQ(engine.getBrowserElements()->getContent(), "proxied http://target.invalid/page");
    // Each later challenge is answered too, not only the first of the engine's life.
    ASSERT_EQ(navigate(get(L"http://target.invalid/again")), 0u);
    EXPECT_EQ(engine.getBrowserElements()->getContent(), "proxied http://target.invalid/again");
}

// Play resets the browsers a few times an item, mostly with nothing done in between: whatever came
// before, the browse after a reset is a new one, begun at the reset.
TEST_F(EngineTest, AResetBrowseIsNewWhateverWasDoneWithTheOldOne)
{
    // Declared ahead of the cases because the last of them fills it by reference.
    std::shared_ptr<BrowseContext> held;
    const struct {
        const char* name;
        std::function<void()> before;
    } cases[] = {
        { "nothing", [] {} },
        { "a failed navigation", [this] { EXPECT_NE(navigate(get(L"gopher://127.0.0.1/x")), 0u); } },
        { "changed through the engine",
            [this] {
                engine.getBrowseContext()->setErrorFlag(true);
                engine.getBrowseContext()->push(BrowserNavigation(L"http://a.invalid/", L"", ""));
            } },
        { "changed and still held",
            [&] {
                // A second owner keeps the old browse alive across the reset, so the engine must
                // not wipe that object and use it again.
                held = engine.getBrowseContext();
                held->setErrorFlag(true);
                held->push(BrowserNavigation(L"http://a.invalid/", L"", ""));
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.resetState();
        c.before();
        // Begin times are in milliseconds. The pause puts the earlier browse clearly before
        // resetMs; without it, a begin time wrongly carried over could equal the new one and pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        const long resetMs = RequestInfo::now();
        engine.resetState();
        const std::shared_ptr<BrowseContext> browse = engine.getBrowseContext();
        EXPECT_EQ(browse->getState(), BrowseContext::NEW);
        EXPECT_FALSE(browse->getErrorFlag());
        EXPECT_EQ(browse->getErrorCode(), 0u);
        EXPECT_TRUE(browse->getNavigations().empty());
        // The begin time must come from the reset itself: one left from the browse before would be
        // at least 3 ms too early.
        EXPECT_GE(browse->getBrowseBeginTimeMs(), resetMs);
        // Set only by the last case; in the others there is no outside holder to protect.
        if (held) {
            EXPECT_NE(browse, held);
            EXPECT_TRUE(held->getErrorFlag()); // the holder's browse stays as it was
        }
        held.reset();
    }
}

} // namespace
} // namespace ostrel
