// The node of a recorded response: its caption, its menu and what its commands show, in a
// windowless tree with a host that keeps what it was asked to show.
#include "app/items/http/Request.h"
#include "app/tree/CoreItemHandlers.h"
#include "app/tree/ResponseViewHost.h"
#include "base/GenericException.h"
#include "base/TempFile.h"
#include "core/browser/Response.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/Step.h"
#include "tests/app/TreeTestDocument.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Keeps what the handler asks to be shown, so that a test can run a command and then look at the
// result without a window. The settings and the launch failure are set by the test beforehand.
class KeptViews : public ResponseViewHost {
public:
    void showText(const std::string& content, const std::wstring& extension) override
    {
        texts.emplace_back(content, extension);
    }
    void showPage(const std::string& html, const std::wstring& baseUrl) override
    {
        pages.push_back(html);
        pageBases.push_back(baseUrl);
    }
    void showMessage(const std::wstring& text) override { messages.push_back(text); }
    DiffSettings getDiffSettings() override { return settings; }
    std::optional<std::string> runDiff(
        const DiffSettings& used, std::shared_ptr<TempFile> mine, std::shared_ptr<TempFile> other) override
    {
        // Paths and contents are taken during the call, because the files are expected to be gone
        // once the command has returned.
        diffFiles = { mine->path(), other->path() };
        diffContents = { mine->read(), other->read() };
        // Thrown after the files were noted, so a test of the failed launch can still check that
        // they were removed.
        if (failLaunch)
            throw GenericException(L"Unable to launch executable: %s", used.program);
        // No value means that there is no output to show. Otherwise the handler passes the
        // returned text on to showText.
        if (!used.captureOutput)
            return std::nullopt;
        return "diff output";
    }

    DiffSettings settings;
    bool failLaunch = false;
    std::vector<std::pair<std::string, std::wstring>> texts;
    std::vector<std::string> pages;
    std::vector<std::wstring> pageBases;
    std::vector<std::wstring> messages;
    std::vector<std::filesystem::path> diffFiles;
    std::vector<std::string> diffContents;
};

class ResponseNode : public ::testing::Test {
protected:
    // Builds the chain the handler relies on: the two responses sit in a container below the
    // request, and the request's recorded URL serves as the base of their pages. The document is
    // built last, when the items are all in place.
    ResponseNode()
    {
        document.host.responseViewHost = &views;
        auto& step = document.add<Step>(*document.script, L"step");
        Request::Recorded recorded;
        recorded.url = L"http://example.test/app/page.html";
        request = &document.add<Request>(step, recorded);
        auto& responses = document.add<ResponsesItem>(*request, ResponsesItem::TYPE_RESPONSES);
        first = &document.add<Response>(responses, std::string("<html><head><title>a</title></head></html>"), 350);
        second = &document.add<Response>(responses, std::string("<HTML>other</HTML>"), 120);
        document.build();
    }
    // Response nodes are made only when their container is expanded: the handlers stand alone.
    ResponseHandler& handler(Response& response)
    {
        // One handler is made per response and used again after that. This matters for the diff,
        // where the responses marked when the menu was created must still be known when the
        // command runs.
        std::unique_ptr<ItemHandler>& made = handlers[response.getId()];
        if (!made)
            made = document.factory->createHandler(response);
        return dynamic_cast<ResponseHandler&>(*made);
    }

    TreeTestDocument document;
    KeptViews views;
    Request* request = nullptr;
    Response* first = nullptr;
    Response* second = nullptr;
    std::map<long, std::unique_ptr<ItemHandler>> handlers; // before the document goes
};

// Looks at command entries alone. A missing one throws with its id, so the test fails with a
// reason. The reference points into the menu, which has to outlive it.
const MenuEntry& entry(const MenuEntries& menu, unsigned id)
{
    for (const MenuEntry& e : menu)
        if (e.kind == MenuEntry::Kind::Command && e.id == id)
            return e;
    throw std::runtime_error("no entry " + std::to_string(id));
}

} // namespace

// The current time is handed to formatCaption, so the expected captions hold on whatever day the
// test runs.
TEST(ResponseCaption, ErrorsTimesAndSizes)
{
    TreeTestDocument document;
    // Years count from 1900 and months from 0, so this is noon on 13 December 2026. The stamps are
    // made in local time, and the captions expect the same local hours.
    std::tm now {};
    now.tm_year = 126;
    now.tm_mon = 11;
    now.tm_mday = 13;
    now.tm_hour = 12;
    const std::time_t today = std::mktime(&now);
    std::tm morning = now;
    morning.tm_hour = 9;
    morning.tm_min = 5;
    morning.tm_sec = 7;
    const std::time_t thisMorning = std::mktime(&morning);
    std::tm lastYear = morning;
    lastYear.tm_year = 125;
    const std::time_t aYearAgo = std::mktime(&lastYear);
    struct Case {
        const char* what;
        bool error;
        std::uint32_t code;
        std::int32_t timeMs;
        std::int32_t size;
        std::int32_t total;
        std::time_t stamp;
        std::wstring caption;
    };
    // Error code 0 gives the plain text, 12029 is shown in decimal and 2148270081 in hexadecimal
    // as 0x800c0001. Sizes are divided by 1024, so 2048 reads 2.0k, and the total is left out when
    // it equals the size. A time of 0 drops the whole bracket, even with a size and a stamp set.
    // The year appears when the stamp is from another year.
    const Case cases[] = {
        { "http error", true, 0, 0, 0, 0, 0, L"HTTP Error" },
        { "socket error", true, 12029, 0, 0, 0, 0, L"Error 12029" },
        { "internet error code", true, 2148270081u, 0, 0, 0, 0, L"Error (Windows INET Code 0x800c0001)" },
        { "no time", false, 0, 0, 2048, 4096, today, L"Response " },
        { "part of the total", false, 0, 350, 2048, 4096, 0, L"Response (350 ms, 2.0k/4.0k,)" },
        { "no size", false, 0, 350, 0, 0, 0, L"Response (350 ms,)" },
        { "size alone", false, 0, 350, 2048, 2048, 0, L"Response (350 ms, 2.0k,)" },
        { "stamped today", false, 0, 350, 2048, 4096, thisMorning, L"Response (350 ms, 2.0k/4.0k,9:05:07 13 Dec)" },
        { "stamped last year", false, 0, 350, 0, 0, aYearAgo, L"Response (350 ms,9:05:07 13 Dec 2025)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Response response(&document, std::string(), c.timeMs);
        response.setErrorFlag(c.error);
        response.setErrorCode(c.code);
        response.setSize(c.size);
        response.setTotalSize(c.total);
        response.setTimeStamp(c.stamp);
        EXPECT_EQ(ResponseHandler::formatCaption(response, today), c.caption);
    }
}

// The tag is found whatever its case, and its spelling is kept. A second head is left alone, and a
// page without one comes back unchanged.
TEST(ResponseCaption, BaseElementGoesAfterTheFirstHead)
{
    const std::wstring url = L"http://example.test/a/";
    const std::pair<std::string, std::string> cases[] = {
        { "<html><HEAD><title>x</title>", "<html><HEAD><BASE href='http://example.test/a/'/><title>x</title>" },
        { "<html><head></head>", "<html><head><BASE href='http://example.test/a/'/></head>" },
        { "<HEAD></HEAD><head>", "<HEAD><BASE href='http://example.test/a/'/></HEAD><head>" },
        { "<html><body>no head</body>", "<html><body>no head</body>" },
    };
    for (const auto& [page, expected] : cases) {
        SCOPED_TRACE(page);
        EXPECT_EQ(ResponseHandler::insertBaseHref(page, url), expected);
    }
}

// Source is offered with nothing marked, and diff with exactly one response marked that is not
// this one. The log entry follows the response's own log content, whatever is marked.
TEST_F(ResponseNode, MenuEnablesWhatTheMarkedResponsesAllow)
{
    first->setLogContent(L"server log lines");
    struct Case {
        const char* what;
        Response* response;
        std::vector<long> marked;
        bool source, diff, log;
    };
    const Case cases[] = {
        { "nothing marked", first, {}, true, false, true },
        { "one other marked", first, { second->getId() }, false, true, true },
        { "two marked", first, { second->getId(), first->getId() }, false, false, true },
        { "no log section", second, {}, true, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<MenuEntries> menu = handler(*c.response).createPopupMenu(c.marked);
        ASSERT_TRUE(menu);
        EXPECT_EQ(entry(*menu, ResponseHandler::VIEW_SOURCE).enabled, c.source);
        EXPECT_EQ(entry(*menu, ResponseHandler::VIEW_DIFF).enabled, c.diff);
        EXPECT_EQ(entry(*menu, ResponseHandler::VIEW_LOG_SECTION).enabled, c.log);
        EXPECT_TRUE(entry(*menu, ResponseHandler::VIEW_IN_BROWSER).enabled);
        EXPECT_TRUE(entry(*menu, itemcommands::PROPERTIES).enabled);
    }
}

// Both ways end in the same view of the page, and neither counts as an edit: showProperties
// returns false and the undo stack stays empty.
TEST_F(ResponseNode, PropertiesAndViewInBrowserLoadThePageAgainstItsRequest)
{
    EXPECT_FALSE(handler(*first).showProperties(nullptr, ItemHandler::WithUndo::Yes));
    EXPECT_TRUE(handler(*second).onCommand(ResponseHandler::VIEW_IN_BROWSER));
    ASSERT_EQ(views.pages.size(), 2U);
    EXPECT_EQ(
        views.pages[0], "<html><head><BASE href='http://example.test/app/page.html'/><title>a</title></head></html>");
    // This page has no head to put a base element in, so it is shown as recorded. The request's
    // URL still reaches the host as a separate argument.
    EXPECT_EQ(views.pages[1], "<HTML>other</HTML>");
    EXPECT_EQ(views.pageBases, (std::vector<std::wstring>(2, L"http://example.test/app/page.html")));
    EXPECT_TRUE(document.getUndoStack().empty());
}

// The log is stored as wide text and arrives at the host as narrow text, while the source is the
// recorded content itself.
TEST_F(ResponseNode, SourceAndLogGoToTheEditor)
{
    first->setLogContent(L"GET /app/page.html 200");
    EXPECT_TRUE(handler(*first).onCommand(ResponseHandler::VIEW_SOURCE));
    EXPECT_TRUE(handler(*first).onCommand(ResponseHandler::VIEW_LOG_SECTION));
    ASSERT_EQ(views.texts.size(), 2U);
    EXPECT_EQ(views.texts[0].first, first->getContent());
    EXPECT_EQ(views.texts[1].first, "GET /app/page.html 200");
}

// The command checks its needs again when it runs, whatever the menu allowed. The menu is created
// first because that is how the node learns which responses are marked.
TEST_F(ResponseNode, DiffNeedsAProgramAndAnotherMarkedResponse)
{
    ResponseHandler& node = handler(*first);
    (void)node.createPopupMenu({ second->getId() });
    EXPECT_TRUE(node.onCommand(ResponseHandler::VIEW_DIFF));
    ASSERT_EQ(views.messages.size(), 1U);
    EXPECT_EQ(views.messages.back(), ResponseHandler::NO_DIFF_PROGRAM);

    // Now a program is set, but the one marked response is the node's own, so there is nothing to
    // compare it with.
    views.settings = { L"/usr/bin/diff", true };
    (void)node.createPopupMenu({ first->getId() });
    EXPECT_TRUE(node.onCommand(ResponseHandler::VIEW_DIFF));
    ASSERT_EQ(views.messages.size(), 2U);
    EXPECT_EQ(views.messages.back(), ResponseHandler::NO_OTHER_RESPONSE);
    EXPECT_TRUE(views.diffFiles.empty());
}

// The node's own response goes first and the marked one second. Since the settings ask for the
// output, it ends up in the editor with the extension "diff".
TEST_F(ResponseNode, DiffComparesThisResponseWithTheOtherAndRemovesItsFiles)
{
    views.settings = { L"/usr/bin/diff", true };
    ResponseHandler& node = handler(*first);
    (void)node.createPopupMenu({ second->getId() });
    EXPECT_TRUE(node.onCommand(ResponseHandler::VIEW_DIFF));
    ASSERT_EQ(views.diffContents.size(), 2U);
    EXPECT_EQ(views.diffContents[0], first->getContent());
    EXPECT_EQ(views.diffContents[1], second->getContent());
    ASSERT_EQ(views.texts.size(), 1U);
    EXPECT_EQ(views.texts[0], std::make_pair(std::string("diff output"), std::wstring(L"diff")));
    for (const auto& file : views.diffFiles)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;

    // The marks from the menu above still hold, so the command gets as far as the launch. The
    // exception must turn into a message, the command still counts as handled, and the files of
    // this second run must be gone too.
    views.failLaunch = true;
    EXPECT_TRUE(node.onCommand(ResponseHandler::VIEW_DIFF));
    ASSERT_EQ(views.messages.size(), 1U);
    EXPECT_NE(views.messages[0].find(L"Unable to launch executable: /usr/bin/diff"), std::wstring::npos);
    for (const auto& file : views.diffFiles)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
}
