// A whole signed-in session recorded from the embedded view as a tester takes it (trusted mouse
// and key input), against tests/fixtures/servers/session_site.py: log in (a post answered by a
// redirect), edit a form with a per-session token (a post answered by a redirect back to it, the
// page sending a request as it unloads, which the browser cancels), search, leave a page that
// sends more as it unloads, log out. Each browse must become an item of its own, in the order
// browsed, timed as the server answered it, and no placeholder may reach a saved file.
#include "app/browserhost/RecordingRequest.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "core/browser/Response.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/Step.h"
#include "base/MsTimer.h"
#include "base/Text.h"
#include "tests/support/RecordedSiteSession.h"
#include "tests/support/SessionSite.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/browser/ViewRecordingSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using test::SessionSite;
using test::ViewSession;

// How long the tester reads a page before acting on it: a recorded time that counts it is wrong.
constexpr long THINK_MS = 2500;

// A request as the tester reads it in the tree: method, path, parameter names, then each
// sub-request as "-> <mode> <path>". XMLHttpRequests of a page being left (the browser cancels
// them, or not, as it goes) are left out: whether the network reports them is the browser's.
std::wstring describeRequest(Request& request)
{
    std::wstring text = request.getMethodName() + L" " + request.getPath(Request::Substitute::No);
    for (const auto& child : request.getSubItems())
        if (auto* parameter = dynamic_cast<Parameter*>(child.get()))
            text += L" " + parameter->getName();
    for (const auto& child : request.getSubItems()) {
        auto* sub = dynamic_cast<Request*>(child.get());
        if (!sub)
            continue;
        const std::wstring path = sub->getPath(Request::Substitute::No);
        if (sub->getExecutionMode() == Request::MODE_XHR && path == L"/slow")
            continue;
        const std::wstring mode = sub->getExecutionMode() == Request::MODE_REDIRECT ? L"redirect"
            : sub->getExecutionMode() == Request::MODE_XHR                          ? L"xhr"
                                                                                    : L"window";
        text += L" -> " + mode + L" " + path;
    }
    return text;
}

// Every item of the tree, at any depth, that is a request placeholder.
int countPlaceholders(const ScriptItem& item)
{
    int count = dynamic_cast<const RecordingRequest*>(&item) ? 1 : 0;
    for (const auto& child : item.getSubItems())
        count += countPlaceholders(*child);
    return count;
}

const Step* firstStep(const ScriptItem& item)
{
    if (const auto* step = dynamic_cast<const Step*>(&item))
        return step;
    for (const auto& child : item.getSubItems())
        if (const Step* step = firstStep(*child))
            return step;
    return nullptr;
}

// The tester's session. `click` is the session's click (waited for until recorded); each one is
// timed from the press to the recorded item, the time the tester actually waited. Before the two
// posts the tester reads the page for a while.
std::vector<long> browseSignedInSession(ViewSession& s, const SessionSite& site)
{
    std::vector<long> waited;
    const auto timedClick = [&](const std::wstring& selector) {
        const MsTimer clock;
        s.click(selector);
        waited.push_back(clock.elapsedMs());
    };
    const auto think = [&] {
        const MsTimer clock;
        static_cast<void>(s.pumpUntil([&] { return clock.elapsedMs() >= THINK_MS; }));
    };
    s.open(site.url("/login"));
    s.type(L"input[name=user]", L"ann");
    s.type(L"input[name=password]", L"secret");
    think();
    timedClick(L"#signin");
    EXPECT_NE(s.pageText().find(L"Welcome ann"), std::wstring::npos) << toUtf8(s.pageText());
    timedClick(L"#edit");
    s.type(L"input[name=title]", L"Pens");
    think();
    timedClick(L"#save");
    EXPECT_NE(s.pageText().find(L"Title: Pens"), std::wstring::npos) << toUtf8(s.pageText());
    timedClick(L"#search");
    s.type(L"input[name=q]", L"ink");
    timedClick(L"#find");
    EXPECT_NE(s.pageText().find(L"Results for ink"), std::wstring::npos) << toUtf8(s.pageText());
    timedClick(L"#leave");
    timedClick(L"#logout");
    EXPECT_NE(s.pageText().find(L"Signed out"), std::wstring::npos) << toUtf8(s.pageText());
    return waited;
}

std::vector<std::wstring> describeSteps(const ScriptItem& step)
{
    std::vector<std::wstring> items;
    for (Request* request : test::requestsOf(step))
        items.push_back(describeRequest(*request));
    return items;
}

OSTREL_TEST_LABEL(BrowserViewSessionRecording, browser);

TEST(BrowserViewSessionRecording, RequestModeGivesOneRequestPerBrowseInOrderTimedAsAnswered)
{
    SessionSite site;
    ViewSession s(false);
    const std::vector<long> waited = browseSignedInSession(s, site);
    EXPECT_EQ(site.stats(), "logins 1 saves 1 rejected 0 searches 1 logouts 1");

    // One request per browse, in the order browsed; each post's redirect is its sub-request and
    // nothing browsed later is nested under anything.
    const std::vector<std::wstring> expected { L"GET /login", L"POST /login user password -> redirect /home",
        L"GET /edit", L"POST /save token title text -> redirect /edit", L"GET /search", L"GET /search q",
        L"GET /leaving", L"GET /logout" };
    EXPECT_EQ(describeSteps(s.step()), expected);
    EXPECT_EQ(countPlaceholders(s.doc.getRoot()), 0);
    EXPECT_EQ(s.step().getSubItems().size(), expected.size()) << "items other than the requests";

    // The time recorded for each clicked browse is the page's, never more than the tester waited
    // for it (the reading before the posts not counted).
    const std::vector<Request*> requests = test::requestsOf(s.step());
    ASSERT_EQ(requests.size(), expected.size());
    ASSERT_EQ(waited.size(), requests.size() - 1);
    for (std::size_t i = 1; i < requests.size(); ++i) {
        SCOPED_TRACE(toUtf8(expected[i]));
        const long recorded = test::recordedTimeMs(*requests[i]);
        EXPECT_GE(recorded, 0) << "no response time";
        EXPECT_LE(recorded, waited[i - 1]);
        EXPECT_LT(recorded, THINK_MS);
    }
}

TEST(BrowserViewSessionRecording, NavigationModeGivesANavigationPerClickWithTheFormsTheTesterFilled)
{
    SessionSite site;
    ViewSession s(true);
    static_cast<void>(browseSignedInSession(s, site));
    EXPECT_EQ(site.stats(), "logins 1 saves 1 rejected 0 searches 1 logouts 1");
    // The hidden token is the page's, never the tester's: play takes the page's fresh one.
    const std::vector<std::wstring> expected { L"request /login", L"form login: user=ann password=secret",
        L"navigation Sign in", L"navigation Edit", L"form edit: title=Pens", L"navigation Save", L"navigation Search",
        L"form search: q=ink", L"navigation Find", L"navigation Leave", L"navigation Log out" };
    EXPECT_EQ(test::describeRecordedItems(s.step()), expected);
    EXPECT_EQ(countPlaceholders(s.doc.getRoot()), 0);
}

// Saved while the login post is still recording: the file holds the post as a request and no
// placeholder, and recording goes on with the next browse as an item of its own.
TEST(BrowserViewSessionRecording, SavingWhileARequestRecordsWritesTheRequestNeverThePlaceholder)
{
    SessionSite site;
    test::TempDir folder;
    const std::string path = folder.file("during.ox").string();
    ViewSession s(false);
    s.open(site.url("/login"));
    s.type(L"input[name=user]", L"ann");
    s.type(L"input[name=password]", L"secret");
    s.press(L"#signin");
    ASSERT_TRUE(s.pumpUntil([&] { return s.hasPlaceholder(); })) << "no placeholder";
    ASSERT_TRUE(s.doc.file().onSaveDocument(fromUtf8(path)));
    EXPECT_EQ(countPlaceholders(s.doc.getRoot()), 0) << "the window shows what the file holds";
    {
        COstrelDoc saved;
        ASSERT_TRUE(saved.file().onOpenDocument(fromUtf8(path)));
        EXPECT_EQ(countPlaceholders(saved.getRoot()), 0);
        const Step* step = firstStep(saved.getRoot());
        ASSERT_NE(step, nullptr);
        std::vector<std::wstring> savedRequests;
        for (Request* request : test::requestsOf(*step))
            savedRequests.push_back(request->getMethodName() + L" " + request->getPath(Request::Substitute::No));
        EXPECT_EQ(savedRequests, (std::vector<std::wstring> { L"GET /login", L"POST /login" }));
    }
    ASSERT_TRUE(s.pumpUntil([&] { return s.pageText().find(L"Welcome ann") != std::wstring::npos; }));
    s.click(L"#edit");
    std::vector<std::wstring> recorded;
    for (Request* request : test::requestsOf(s.step()))
        recorded.push_back(request->getMethodName() + L" " + request->getPath(Request::Substitute::No));
    EXPECT_EQ(recorded, (std::vector<std::wstring> { L"GET /login", L"POST /login", L"GET /edit" }));
    EXPECT_EQ(site.stats(), "logins 1 saves 0 rejected 0 searches 0 logouts 0");
}

} // namespace
} // namespace ostrel
