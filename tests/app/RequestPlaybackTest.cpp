/*
 * Plays requests through the script engine and checks what is sent, what is kept under the item
 * and when the item counts as played. A test adds requests to a PlaybackDocument, calls play and
 * then looks at the JSON page that httpbin echoes, at the navigations a fake browser kept, or at
 * the responses and errors below the request. Where the moment of completion matters, the test
 * raises the navigation signal or supplies the XMLHttpRequest's result itself and counts the
 * played signals. Variables and request settings have to be in place before play.
 */
#include "core/browser/BrowserEngine.h"
#include "app/browserhost/Idle.h"
#include "app/items/http/FormPartItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowserElements.h"
#include "core/browser/Response.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Script.h"
#include "base/MessageText.h"
#include "base/Text.h"

#include "tests/support/FakeBrowse.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/RawEnginePlayDocument.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>

namespace ostrel {
namespace {

// Requests to httpbin, played by the engine's Playing state through the raw engine.
class PlaybackDocument : public test::RawEnginePlayDocument {
public:
    // A request to httpbin's path; the host is given as "${host}" to show it is expanded.
    Request& request(std::wstring_view path)
    {
        std::string base = test::HttpFixtureServer::httpbin().url("/");
        base = base.substr(base.find("://") + 3);
        base.pop_back();
        defineVariable(L"host", fromUtf8(base));
        // The script takes ownership of the new item. The reference handed back stays usable while
        // the item remains in the tree.
        auto& item = static_cast<Request&>(*script().addItem(std::make_unique<Request>(this)));
        item.setHost(L"${host}");
        item.setPath(std::wstring(path));
        return item;
    }
    // Call it after play. Parsing throws when the browser holds something other than JSON, so a
    // page that failed to load ends the test here instead of giving empty fields.
    nlohmann::json page() { return nlohmann::json::parse(browser.getBrowserElements()->getContent()); }
};

std::vector<Response*> responses(Playable& item) { return PlaybackDocument::responses(item); }

// Looks at the direct children of the responses container and no deeper. A test that needs nested
// errors has to walk the tree itself.
std::vector<ResponseError*> warnings(Playable& item)
{
    std::vector<ResponseError*> found;
    for (const auto& child : item.getResponses()->getSubItems())
        if (auto* error = dynamic_cast<ResponseError*>(child.get()))
            found.push_back(error);
    return found;
}

// The method decides where the pair goes: METHOD_GET puts it in the URL, METHOD_POST in the body,
// and 0 leaves it to the request, which uses the URL unless its default method is POST. With
// sendEquals off, an empty value leaves the bare name, "flag" instead of "flag=".
void addParameter(Request& request, std::wstring name, std::wstring value, std::int32_t method, bool sendEquals = true)
{
    request.addItem(
        std::make_unique<Parameter>(request.getDocument(), std::move(name), std::move(value), sendEquals, method));
}

// The raw text holds the part's headers, a blank line and its content. A line break before the
// headers is optional, and the content is sent as it stands unless substitution is switched on for
// the part.
void addPart(Request& request, const std::string& raw)
{
    request.addItem(std::make_unique<FormPartItem>(request.getDocument(), raw));
}

// Path and values are both expanded before encoding: "${echo}" becomes "get", and "a b/c" travels
// as "a+b%2Fc" and comes back whole. The parameter without an equals sign is echoed with an empty
// value.
TEST(RequestPlayback, GetSendsExpandedQueryParametersAndFinishesOnTheBrowse)
{
    PlaybackDocument d;
    d.defineVariable(L"who", L"a b/c");
    d.defineVariable(L"echo", L"get");
    Request& request = d.request(L"/${echo}");
    addParameter(request, L"q", L"${who}", Request::METHOD_GET);
    addParameter(request, L"flag", L"", 0, false);
    d.play();
    EXPECT_FALSE(d.engine.isPlaying());
    const nlohmann::json page = d.page();
    EXPECT_EQ(page["args"]["q"], "a b/c");
    EXPECT_EQ(page["args"]["flag"], "");
    // The host and port belong to the running fixture, so the end of the URL is compared and not
    // all of it.
    EXPECT_TRUE(page["url"].get<std::string>().ends_with("/get?q=a+b%2Fc&flag")) << page["url"];
    ASSERT_EQ(responses(request).size(), 1U);
}

// The note holds a plus, an equals sign and an ampersand, which would split or change the form if
// they went out unencoded. Recorded headers stay behind here, and the content type comes from the
// request's own encoding.
TEST(RequestPlayback, PostSendsUrlEncodedBodyWithoutStoredHeaders)
{
    PlaybackDocument d;
    d.defineVariable(L"user", L"jo@x.org");
    Request& request = d.request(L"/post");
    request.setHeaders(L"X-Recorded: 1\r\n");
    addParameter(request, L"user", L"${user}", Request::METHOD_POST);
    addParameter(request, L"note", L"1+1=2 & more", 0);
    addParameter(request, L"page", L"3", Request::METHOD_GET);
    // This sends the parameter with method 0 to the body: "note" turns up in the form, while
    // "page" names GET itself and stays in the URL.
    request.setDefaultMethod(Request::METHOD_POST);
    d.play();
    const nlohmann::json page = d.page();
    EXPECT_EQ(page["form"]["user"], "jo@x.org");
    EXPECT_EQ(page["form"]["note"], "1+1=2 & more");
    EXPECT_EQ(page["args"]["page"], "3");
    EXPECT_EQ(page["headers"]["Content-Type"], "application/x-www-form-urlencoded");
    EXPECT_FALSE(page["headers"].contains("X-Recorded"));
}

// Unlike the url-encoded post, this one depends on the stored headers, because the boundary they
// announce must be the one that separates the parts.
TEST(RequestPlayback, MultipartSendsPartsFilesAndTheRecordedBoundary)
{
    PlaybackDocument d;
    test::TempDir dir;
    const std::string file = (dir.path() / "upload.txt").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before play reads it. Binary mode keeps the line end a single byte on every platform.
    std::ofstream(file, std::ios::binary) << "file bytes\n";
    d.defineVariable(L"name", L"Ann");
    d.defineVariable(L"file", fromUtf8(file));
    Request& request = d.request(L"/post");
    request.setHeaders(L"Content-Type: multipart/form-data; boundary=BoUnD\r\n");
    request.setMultipartBoundary(L"BoUnD");
    addPart(request, "\r\nContent-Disposition: form-data; name=\"plain\"\r\n\r\n${name}");
    addPart(request, "\r\nContent-Disposition: form-data; name=\"expanded\"\r\n\r\n${name}");
    // The last child is the part added just above, so nothing may be added in between. The part
    // before it carries the same "${name}" without this switch and is expected back literally,
    // while this one returns "Ann".
    static_cast<FormPartItem&>(*request.getSubItems().back()).setSubstituteVariables(true);
    addPart(request, "\r\nContent-Disposition: form-data; name=\"up\"; filename=\"u.txt\"\r\n\r\n");
    auto& filePart = static_cast<FormPartItem&>(*request.getSubItems().back());
    filePart.setSourceType(std::wstring(FormPartItem::SOURCE_FILE));
    // The path is itself a variable, expanded at play. The part's own content is empty, so the
    // bytes that come back can come from the file alone.
    filePart.setSourceFile(L"${file}");
    addParameter(request, L"q", L"1", Request::METHOD_GET);
    d.play();
    const nlohmann::json page = d.page();
    EXPECT_EQ(page["form"]["plain"], "${name}");
    EXPECT_EQ(page["form"]["expanded"], "Ann");
    EXPECT_EQ(page["files"]["up"], "file bytes\n");
    EXPECT_EQ(page["args"]["q"], "1");
    EXPECT_EQ(page["headers"]["Content-Type"], "multipart/form-data; boundary=BoUnD");
}

// A response has to be there as soon as the engine stops playing, and the first one must hold the
// echoed form rather than some page of the browser.
TEST(RequestPlayback, XhrFinishesOnTheBrowsersResultAndKeepsItUnderTheItem)
{
    PlaybackDocument d;
    Request& request = d.request(L"/post");
    request.setExecutionMode(Request::MODE_XHR);
    addParameter(request, L"k", L"v", Request::METHOD_POST);
    d.play();
    EXPECT_FALSE(d.engine.isPlaying());
    const std::vector<Response*> found = responses(request);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(nlohmann::json::parse(found.front()->getContent())["form"]["k"], "v");
}

// The fake browser keeps each navigation as it was requested, so query, headers and body can be
// compared to the byte, which an echoing server would not allow.
TEST(RequestPlayback, BuildsTheExactUrlHeadersAndBody)
{
    struct Case {
        const char* name;
        std::function<void(Request&)> setUp;
        std::wstring query; // what follows "/form" in the URL
        std::wstring headers;
        std::string body;
    };
    // The lambdas below hold this string by reference, so it has to stay in scope for as long as
    // the cases are run.
    const std::wstring multipart = L"Content-Type: multipart/form-data; boundary=B\r\nReferer: http://x/\r\n";
    const std::vector<Case> cases {
        { "get ignores stored headers",
            [](Request& r) {
                r.setHeaders(L"Referer: http://x/\r\n");
                addParameter(r, L"a", L"1", Request::METHOD_GET);
                addParameter(r, L"b", L"", 0, false);
                addParameter(r, L"c", L"", 0, true);
            },
            L"?a=1&b&c=", L"", "" },
        { "url-encoded post",
            [](Request& r) {
                r.setHeaders(L"Referer: http://x/\r\n");
                // Covers the encoding rules in one pair: spaces become plus signs, the slash and
                // the star become %2F and %2A, and the at sign stays, which gives
                // "a+b=x+y%2Fz%2A@".
                addParameter(r, L"a b", L"x y/z*@", Request::METHOD_POST);
                addParameter(r, L"q", L"1", 0);
            },
            L"?q=1", L"Content-Type: application/x-www-form-urlencoded\r\n", "a+b=x+y%2Fz%2A@" },
        { "multipart without parts",
            [&](Request& r) {
                r.setHeaders(multipart);
                // With a boundary but no parts the body is not empty: it consists of the closing
                // delimiter.
                r.setMultipartBoundary(L"B");
            },
            L"", multipart, "--B--\r\n" },
        { "multipart with two parts",
            [&](Request& r) {
                r.setHeaders(multipart);
                r.setMultipartBoundary(L"B");
                addPart(r, "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\none");
                // This part lacks the leading line break that the first one has, yet both end up
                // with exactly one after their delimiter. The line breaks around "two" belong to
                // the content and are kept, and another one is added before the closing delimiter.
                addPart(r, "Content-Disposition: form-data; name=\"b\"\r\n\r\n\r\ntwo\r\n");
            },
            L"", multipart,
            "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\none\r\n--B"
            "\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n\r\ntwo\r\n\r\n--B--\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case keeps the script at one request, so exactly one navigation
        // can be expected.
        PlaybackDocument d;
        test::FakeBrowser fake;
        d.browsers[L"fake"] = &fake;
        d.defineVariable(L"frame", L"main");
        Request& request = d.request(L"/form");
        // The name matches the key under which the fake was entered in the document's browsers.
        // The frame below goes through a variable to show that it is expanded too.
        request.setTargetWindow(L"fake");
        request.setTargetFrame(L"${frame}");
        c.setUp(request);
        d.play(3);
        ASSERT_EQ(fake.navigations.size(), 1U);
        const NavigationRequest& sent = fake.navigations.front();
        EXPECT_TRUE(sent.url.ends_with(L"/form" + c.query)) << toUtf8(sent.url);
        EXPECT_EQ(sent.targetFrame, L"main");
        EXPECT_EQ(sent.headers, c.headers);
        EXPECT_EQ(std::string(sent.postData.begin(), sent.postData.end()), c.body);
    }
}

// A finished browse must not complete a request in this mode. The test raises one by hand, sees no
// played signal, and then supplies the result that does complete it.
TEST(RequestPlayback, XhrIgnoresBrowsesAndWaitsForItsResponse)
{
    PlaybackDocument d;
    test::FakeBrowser fake;
    d.browsers[L"fake"] = &fake;
    Request& request = d.request(L"/post");
    request.setTargetWindow(L"fake");
    request.setExecutionMode(Request::MODE_XHR);
    int played = 0;
    // Other items may be played as well, so the request alone is counted. The connection is
    // declared after the counter it writes to and is therefore cut before the counter goes.
    const boost::signals2::scoped_connection counting
        = d.itemPlayedSignal.connect([&](Playable* item) { played += item == &request ? 1 : 0; });
    d.play(3);
    d.navigationCompleteSignal(std::make_shared<BrowseContext>(&d.browser, nullptr));
    EXPECT_EQ(played, 0);
    // The clock moves before the result arrives. The response is created with a time of 0 and must
    // end up with 250, so the time is measured by the play and not taken from the browser.
    d.clock->advance(250);
    fake.xhrResult = std::make_unique<Response>(&d, "{}", 0);
    d.engine.tick();
    EXPECT_EQ(played, 1);
    const std::vector<Response*> found = responses(request);
    // The XMLHttpRequest's response comes first; the play state may add the browse it saw.
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front()->getContent(), "{}");
    EXPECT_EQ(found.front()->getTimeMs(), 250);
}

// Each case is offered browses with one, two and three navigations until the item is played. With
// two sub-requests the strict case ignores the first two and finishes on the third, and the
// lenient one finishes on the second.
TEST(RequestPlayback, WaitsForItsSubRequestsUnlessLenientOrForced)
{
    struct Case {
        const char* name;
        bool wait;
        bool lenient;
        bool forced;
        std::size_t navigations; // of the browse that finishes the item
    };
    // Two sub-requests below the item (one inside the other): the browse must have seen more
    // navigations than that, one fewer when lenient; a forced completion ends the wait at once.
    const std::vector<Case> cases {
        { "strict", true, false, false, 3 },
        { "lenient", true, true, false, 2 },
        { "forced", true, false, true, 1 },
        { "not waiting", false, false, false, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackDocument d;
        Request& request = d.request(L"/get");
        request.setWaitForSubRequests(c.wait);
        request.setLenientSubrequestCount(c.lenient);
        auto& hop = static_cast<Request&>(*request.addItem(std::make_unique<Request>(&d)));
        // Both sub-requests are inactive and still count towards the navigations to wait for: the
        // strict case needs three of them.
        hop.setActive(false);
        static_cast<Request&>(*hop.addItem(std::make_unique<Request>(&d))).setActive(false);
        int played = 0;
        const boost::signals2::scoped_connection counting
            = d.itemPlayedSignal.connect([&](Playable* item) { played += item == &request ? 1 : 0; });
        d.play(5);
        // The loop ends once the item is played, so no further browse is offered to an item that
        // is already done.
        for (std::size_t navigations = 1; navigations <= 3 && played == 0; ++navigations) {
            const auto browse = std::make_shared<BrowseContext>(&d.browser, nullptr);
            // The entries stay empty, since it is their number that matters here.
            browse->getNavigations().resize(navigations);
            browse->setForcedCompletion(c.forced);
            d.navigationCompleteSignal(browse);
            EXPECT_EQ(played, navigations >= c.navigations ? 1 : 0) << navigations;
        }
        EXPECT_EQ(played, 1);
    }
}

// A request that cannot be sent must not stop the script: the problem is kept as one warning below
// that request, and the request after it still gets its response.
TEST(RequestPlayback, FailuresBecomePlaybackWarningsAndPlayGoesOn)
{
    struct Case {
        const char* name;
        std::function<void(Request&)> setUp;
        std::wstring expected;
    };
    const std::vector<Case> cases {
        { "no target browser", [](Request& r) { r.setTargetWindow(L"nosuch"); }, L"No target browser could be found" },
        { "unreadable file part",
            [](Request& r) {
                r.setHeaders(L"Content-Type: multipart/form-data; boundary=B\r\n");
                r.setMultipartBoundary(L"B");
                addPart(r, "Content-Disposition: form-data; name=\"f\"; filename=\"x\"\r\n\r\n");
                auto& part = static_cast<FormPartItem&>(*r.getSubItems().back());
                part.setSourceType(std::wstring(FormPartItem::SOURCE_FILE));
                part.setSourceFile(L"/nonexistent/ostrel/file.bin");
            },
            L"Unable to read file" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackDocument d;
        Request& request = d.request(L"/get");
        c.setUp(request);
        // Added after the failing request so that it follows it in the script. Its response is the
        // proof that play went on.
        Request& next = d.request(L"/get");
        d.play();
        EXPECT_FALSE(d.engine.isPlaying());
        const std::vector<ResponseError*> found = warnings(request);
        ASSERT_EQ(found.size(), 1U);
        EXPECT_EQ(found[0]->getCategory(), Playable::PLAYBACK_WARNING);
        // The text is searched for the expected words and not compared whole, since a message may
        // also carry details such as the file's path.
        EXPECT_NE(found[0]->getDescription().find(c.expected), std::wstring::npos)
            << toUtf8(found[0]->getDescription());
        EXPECT_EQ(responses(next).size(), 1U) << "play went on";
    }
}

// A request whose path is megabytes long fails with messages of bounded size: each quotes the
// beginning of the URL only (the whole URL copied into every message made play quadratic).
TEST(RequestPlayback, AMegabytePathFailsWithMessagesOfBoundedSize)
{
    PlaybackDocument d;
    Request& request = d.request(L"/status/404/" + std::wstring(2 * 1024 * 1024, L'a'));
    d.play();
    EXPECT_FALSE(d.engine.isPlaying());
    std::vector<const ResponseError*> messages;
    // Visits the item itself and everything below it, so errors nested at any depth are found. It
    // calls itself by name, which is why it is a std::function and captures by reference.
    const std::function<void(const ScriptItem&)> collect = [&](const ScriptItem& item) {
        if (const auto* error = dynamic_cast<const ResponseError*>(&item))
            messages.push_back(error);
        for (const auto& child : item.getSubItems())
            collect(*child);
    };
    collect(*request.getResponses());
    // Without this the loop below would pass with nothing to check.
    ASSERT_FALSE(messages.empty());
    for (const ResponseError* message : messages) {
        // The trace is cut to 200 characters so that a failing check does not print a message that
        // may be megabytes long.
        SCOPED_TRACE(toUtf8(message->getDescription().substr(0, 200)));
        // The path alone is over two million characters, so a message that quoted the whole URL
        // would miss this bound by far. Twice the limit leaves room for the wording around the
        // quoted beginning.
        EXPECT_LT(message->getDescription().size(), 2 * MESSAGE_ARGUMENT_LIMIT);
    }
}

} // namespace
} // namespace ostrel
