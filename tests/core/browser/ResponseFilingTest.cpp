/*
 * Tests how a browse is turned into a Response and filed under the played item. addResponse builds
 * the response from the BrowseContext; an optional filter may refuse it, and the recording policy
 * decides whether it is kept or merely counted. Kept responses share one container among the
 * item's children, and the item's summary takes up their counts. The result tells three outcomes
 * apart: empty, readable but not recorded, and recorded. The last test runs the filing from the
 * engine's played signal.
 */
#include "core/browser/ResponseFiling.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowserElements.h"
#include "core/browser/Response.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "base/GenericException.h"
#include "core/engine/DefaultResponseRecordingPolicy.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/PlayHarness.h"
#include "tests/support/TestPlayable.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Gives the responses in stored order and skips other children, such as warnings. The pointers are
// borrowed from the item's tree.
std::vector<Response*> responsesUnder(Playable& item)
{
    std::vector<Response*> found;
    for (const auto& child : item.getResponses()->getSubItems())
        if (auto* response = dynamic_cast<Response*>(child.get()))
            found.push_back(response);
    return found;
}

// Searches the children directly and returns null when there is no container, which the tests that
// file nothing rely on.
ResponsesItem* containerOf(Playable& item)
{
    for (const auto& child : item.getSubItems())
        if (auto* responses = dynamic_cast<ResponsesItem*>(child.get()))
            return responses;
    return nullptr;
}

// An error item that cannot be copied: making a response of a browse holding it fails.
class UncopyableError : public ScriptItem {
    OSTREL_DECLARE_SERIAL(UncopyableError)
public:
    UncopyableError() = default;

protected:
    void serializePayload(CXArchive&, unsigned) override { throw GenericException(L"cannot copy"); }
};
OSTREL_IMPLEMENT_SERIAL(UncopyableError, "UncopyableError", 1, &ScriptItem::s_runtimeClass)

struct RejectAll : ResponseFilter {
    // Counts the calls, so a test can tell a refusal from a filter that was not asked.
    int offered = 0;
    bool accept(Response&) override
    {
        ++offered;
        return false;
    }
};

// A browser page and its browse: active (the click's window is known) unless made passive.
struct Browse {
    FakeBrowser browser;
    // Holds a pointer to the browser, which is declared first so that it is built before the
    // context and destroyed after it.
    BrowseContext context { &browser, nullptr };

    explicit Browse(std::string page = "<html>page</html>")
    {
        auto elements = std::make_shared<BrowserElements>(L"http://h/");
        // The size is read before the page is moved into the elements; afterwards the string's
        // length could not be relied on.
        elements->setSize(static_cast<std::int32_t>(page.size()));
        elements->setContent(std::move(page));
        elements->calculateTotalSize();
        browser.elements = std::move(elements);
        context.setInitialDispatch(FrameId { "top" });
        context.setDurationMs(250);
    }
    void makePassive(std::wstring xhrUrl, std::string body)
    {
        // Drops the window set by the constructor, without which the browse counts as passive.
        context.clear();
        context.getXMLHttpRequests().emplace_back(xhrUrl, L"");
        // The record's address is that of the XMLHttpRequest with the host in front, and its body
        // is what the response ends up with as content.
        auto record = std::make_shared<RequestInfo>();
        record->url = L"http://h" + xhrUrl;
        record->content.assign(body.begin(), body.end());
        *context.getRequests() = { record };
        context.setDurationMs(75);
    }
    // Flag and code are carried over to the response itself, while the error item is copied to
    // become its child. The context keeps the original.
    void fail(ScriptDocument* document)
    {
        context.setErrorFlag(true);
        context.setErrorCode(404);
        auto error = std::make_unique<ResponseError>(
            document, L"Navigation Error", ResponseError::RESPONSE_ERROR, L"404 Not Found");
        error->setUrl(L"http://h/missing");
        context.addError(std::move(error));
    }
};

} // namespace

class ResponseFiling : public ::testing::Test {
protected:
    // Declared before item, which refers to an object in this harness's script.
    PlayHarness h { PlayHarness::Browses::Real };
    TestPlayable& item = h.add<TestPlayable>(h.script());
};

TEST_F(ResponseFiling, ActiveAndPassiveBrowsesBecomeResponsesInOneContainerAtTheHead)
{
    h.add<TestPlayable>(item); // a child already there: the container goes before it
    Browse active;
    const FiledResponse first = ResponsesItemFiling::addResponse(&item, active.context, nullptr);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first.isRecorded());
    EXPECT_EQ(first.get()->getContent(), "<html>page</html>");
    EXPECT_EQ(first.get()->getTimeMs(), 250);
    ResponsesItem* container = containerOf(item);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(item.getSubItems().front().get(), container);
    EXPECT_EQ(container->getType(), ResponsesItem::TYPE_RESPONSES);

    Browse passive;
    passive.makePassive(L"/api/data", "{\"a\":1}");
    ASSERT_TRUE(passive.context.isPassive());
    const FiledResponse second = ResponsesItemFiling::addResponse(&item, passive.context, nullptr);
    ASSERT_TRUE(second.isRecorded());
    EXPECT_EQ(second.get()->getContent(), "{\"a\":1}");
    EXPECT_EQ(second.get()->getTimeMs(), 75);

    EXPECT_EQ(responsesUnder(item), (std::vector<Response*> { first.get(), second.get() })) << "appended in order";
    // The two children are the item added at the start and the shared container; a second
    // container would make three.
    EXPECT_EQ(item.getChildCount(), 2u) << "one container";
    EXPECT_EQ(item.getSummary().getPlayed(), 2);
    EXPECT_EQ(item.getSummary().getSucceeded(), 2);
}

TEST_F(ResponseFiling, AWarningsContainerTakesTheResponsesToo)
{
    // The warning creates a container of the warnings type. Filing reuses it and leaves its type
    // alone, so it ends up holding the warning and the response.
    item.warning(L"first a warning");
    Browse browse;
    ASSERT_TRUE(ResponsesItemFiling::addResponse(&item, browse.context, nullptr).isRecorded());
    EXPECT_EQ(item.getChildCount(), 1u);
    EXPECT_EQ(containerOf(item)->getType(), ResponsesItem::TYPE_WARNINGS);
    EXPECT_EQ(containerOf(item)->getChildCount(), 2u);
}

TEST_F(ResponseFiling, ErrorsOfTheBrowseGoIntoTheResponseAndTheItemsSummary)
{
    Browse browse;
    browse.fail(&h.document);
    const FiledResponse filed = ResponsesItemFiling::addResponse(&item, browse.context, nullptr);
    ASSERT_TRUE(filed.isRecorded());
    Response& response = *filed.get();
    EXPECT_TRUE(response.getErrorFlag());
    EXPECT_EQ(response.getErrorCode(), 404u);
    ASSERT_EQ(response.getChildCount(), 1u);
    auto* error = dynamic_cast<ResponseError*>(response.getSubItems()[0].get());
    ASSERT_NE(error, nullptr) << "a copy of the browse's error";
    // Compares addresses: the browse still owns its error, so the response must hold an object of
    // its own.
    EXPECT_NE(error, browse.context.getErrors()[0].get());
    EXPECT_EQ(error->getCategory(), L"Navigation Error");
    EXPECT_EQ(error->getDescription(), L"404 Not Found");
    EXPECT_EQ(error->getLevel(), ResponseError::RESPONSE_ERROR);
    EXPECT_EQ(error->getUrl(), L"http://h/missing");
    // One failed browse counts as one failure and one warning, on the response and again on the
    // item above it.
    EXPECT_EQ(response.getSummary().getFailed(), 1);
    EXPECT_EQ(response.getSummary().getWarnings(), 1);
    EXPECT_EQ(item.getSummary().getFailed(), 1);
    EXPECT_EQ(item.getSummary().getWarnings(), 1);
}

TEST_F(ResponseFiling, AMessageBoxOfTheBrowseIsCopiedAsPlayedWhenTracing)
{
    for (const bool tracing : { false, true }) {
        SCOPED_TRACE(tracing ? "tracing" : "no tracing");
        h.setTracing(tracing);
        Browse browse;
        browse.context.addMessage(std::make_unique<TestPlayable>(&h.document));
        const FiledResponse filed = ResponsesItemFiling::addResponse(&item, browse.context, nullptr);
        ASSERT_TRUE(filed.isRecorded());
        ASSERT_EQ(filed.get()->getChildCount(), 1u);
        auto* copy = dynamic_cast<TestPlayable*>(filed.get()->getSubItems()[0].get());
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, browse.context.getMessages()[0].get());
        // With tracing on, the copy gets one execution record with status UP, as if it had been
        // played; with tracing off it gets none.
        ASSERT_EQ(copy->getExecutions().size(), tracing ? 1u : 0u);
        if (tracing) {
            EXPECT_EQ(copy->getExecutions().back()->getStatus(), ExecutionContext::UP);
        }
        EXPECT_EQ(filed.get()->getSummary().getWarnings(), 0) << "a message box is no warning";
    }
}

TEST_F(ResponseFiling, RecordingPolicyKeepsOrCountsTheResponse)
{
    h.document.setResponseRecordingPolicy(std::make_shared<DefaultResponseRecordingPolicy>());
    struct Case {
        const char* label;
        bool documentRecords, itemRecords, kept;
    };
    // The response is kept when both switches are on; either one switched off is enough to have it
    // just counted.
    const Case cases[] = {
        { "recording on", true, true, true },
        { "item's recording off", true, false, false },
        { "document's recording off", false, true, false },
    };
    int counted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        h.document.setRecordResponses(c.documentRecords);
        item.setRecordResponses(c.itemRecords);
        // The cases share one item, so each compares with the number of responses found before it.
        const std::size_t before = responsesUnder(item).size();
        Browse browse;
        browse.fail(&h.document);
        const FiledResponse filed = ResponsesItemFiling::addResponse(&item, browse.context, nullptr);
        // Kept or not, the caller can read the response: a failed browse still triggers the
        // item's error action.
        ASSERT_TRUE(filed);
        EXPECT_EQ(filed.get()->getSummary().getFailed(), 1);
        EXPECT_EQ(filed.isRecorded(), c.kept);
        EXPECT_EQ(responsesUnder(item).size(), before + (c.kept ? 1 : 0));
        counted += c.kept ? 0 : 1;
        // A response that is not kept leaves its numbers in the container's non-recorded stats.
        // They run 0, 1, 2 over the three cases, and with the one kept response the item's summary
        // reaches 3.
        EXPECT_EQ(containerOf(item)->getNonRecordedStats().getPlayed(), counted);
    }
    EXPECT_EQ(item.getSummary().getPlayed(), 3) << "kept and counted responses alike";
    EXPECT_EQ(item.getSummary().getFailed(), 3);
    EXPECT_EQ(item.getSummary().getWarnings(), 3);
}

TEST_F(ResponseFiling, FilterRefusingLeavesNoContainerBehind)
{
    Browse browse;
    RejectAll filter;
    const FiledResponse filed = ResponsesItemFiling::addResponse(&item, browse.context, &filter);
    // A refused response is not even counted, unlike one the recording policy declines, and the
    // caller gets nothing to read.
    EXPECT_FALSE(filed);
    EXPECT_EQ(filter.offered, 1);
    EXPECT_EQ(containerOf(item), nullptr);
    EXPECT_EQ(item.getSummary().getPlayed(), 0);
    EXPECT_FALSE(ResponsesItemFiling::addResponse(nullptr, browse.context, nullptr)) << "no item, nothing filed";
}

TEST_F(ResponseFiling, AResponseThatCannotBeMadeFilesNothing)
{
    Browse browse;
    browse.context.addError(std::make_unique<UncopyableError>());
    // The exception thrown while copying the error must end inside addResponse: the caller sees an
    // empty result, and the item stays as it was.
    EXPECT_FALSE(ResponsesItemFiling::addResponse(&item, browse.context, nullptr));
    EXPECT_EQ(containerOf(item), nullptr);
    EXPECT_EQ(item.getSummary().getPlayed(), 0);
}

// The engine reads the real browse: its duration is stored net of the quiet time, its error
// settles the execution record DOWN, and the Playing state's filing, run on the played signal,
// files the error with the response under the item.
TEST_F(ResponseFiling, PlayedItemWithAFailedRealBrowse)
{
    // Makes play() leave the item waiting, so that the navigation signal below is what finishes
    // it.
    item.setWaitForPageToLoad(true);
    h.setTracing(true);
    h.start();
    h.engine.setPlayPosition(item);
    Browse browse;
    // The context is a member of a local object, so the deleter does nothing. Browse has to
    // outlive any use the engine makes of this pointer.
    auto context = std::shared_ptr<BrowseContext>(&browse.context, [](BrowseContext*) {});
    // Undoes the 250 set by the constructor: with the duration unset again, the engine stores the
    // one it measures.
    browse.context.setDurationMs(-1);
    browse.context.setState(BrowseContext::COMPLETE);
    browse.fail(&h.document);
    FiledResponse filed;
    // Connected before play(), so that the signal is not missed. The slot captures locals by
    // reference and is disconnected once the browse is over.
    const auto connection = h.document.itemPlayedSignal.connect([&](Playable* played) {
        ASSERT_EQ(played, &item);
        ASSERT_EQ(BrowseContext::from(played->getLastBrowseContext()), context);
        filed = ResponsesItemFiling::addResponse(played, *context, nullptr);
    });

    static_cast<void>(item.play()); // waits for the page
    // The harness clock puts 900 ms between play() and the navigation signal. The quiet time comes
    // off that: with 20 ms of quiet, the stored duration would be 880.
    h.clock->advance(900);
    h.document.navigationCompleteSignal(context);
    connection.disconnect();

    EXPECT_EQ(browse.context.getDurationMs(), 900 - browse.context.quiescenceTimeMs());
    EXPECT_EQ(item.getExecutions().back()->getStatus(), ExecutionContext::DOWN);
    ASSERT_TRUE(filed.isRecorded());
    EXPECT_TRUE(filed.get()->getErrorFlag());
    // The slot filed the response during the signal, so this holds when the engine has stored the
    // duration before it fires.
    EXPECT_EQ(filed.get()->getTimeMs(), browse.context.getDurationMs());
    ASSERT_EQ(filed.get()->getChildCount(), 1u);
    EXPECT_EQ(item.getSummary().getFailed(), 1);
    EXPECT_EQ(item.getSummary().getWarnings(), 1);
    // A browse error is the response's, not a playback warning of the item.
    for (const auto& child : containerOf(item)->getSubItems())
        EXPECT_EQ(dynamic_cast<ResponseError*>(child.get()), nullptr);
}
