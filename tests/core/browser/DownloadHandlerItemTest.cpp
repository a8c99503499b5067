// The download handler: its stored form, and a download it follows from begin to completion,
// which completes the browse of the playing item above it.
#include "core/browser/BrowseContext.h"
#include "core/browser/DownloadHandlerItem.h"
#include "tests/support/ItemRoundTrip.h"
#include "tests/support/PlayHarness.h"
#include "tests/support/TestPlayable.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

// Round-trips a handler through both archive forms, then drives two more with signals fired by
// hand from DownloadEventSource objects, so no real transfer runs. The play harness keeps a parent
// item playing while the handler below it receives downloads, and a second handler beside that
// parent is the counterexample. Completed browses are collected from the document's
// navigationCompleteSignal, so the size of that list shows which completions reached the playing
// item.
TEST(DownloadHandlerItem, StoresResponseTypeLocationAndOpenAction)
{
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        DownloadHandlerItem handler;
        handler.setResponseType(DownloadHandlerItem::RESPONSE_TYPE_CANCEL);
        // The placeholder must come back as written: storing keeps the text and does not expand
        // it.
        handler.setLocation(L"${dir}/downloads");
        handler.setOpenAction(DownloadHandlerItem::OPEN_ACTION_INTERNAL);
        TestDocument into;
        const auto back = storeAndLoad<DownloadHandlerItem>(form, handler, into);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getResponseType(), DownloadHandlerItem::RESPONSE_TYPE_CANCEL);
        EXPECT_EQ(back->getLocation(), L"${dir}/downloads");
        EXPECT_EQ(back->getOpenAction(), DownloadHandlerItem::OPEN_ACTION_INTERNAL);
    }
}

TEST(DownloadHandlerItem, FollowsTheNewestDownloadAndCompletesThePlayingParentsBrowse)
{
    PlayHarness h(PlayHarness::Browses::Real);
    auto& parent = h.add<TestPlayable>(h.script());
    parent.action = [](TestPlayable&) { return false; }; // waits for its browse
    auto& handler = h.add<DownloadHandlerItem>(parent);
    auto& elsewhere = h.add<DownloadHandlerItem>(h.script()); // not below the playing item
    std::vector<std::shared_ptr<BrowseContext>> completed;
    // Declared after the list its lambda refers to, so it disconnects before that list is
    // destroyed.
    const boost::signals2::scoped_connection listening = h.document.navigationCompleteSignal.connect(
        [&](const std::shared_ptr<PlayedBrowse>& context) { completed.push_back(BrowseContext::from(context)); });
    // Playing must have begun before the downloads do, because only a handler below the playing
    // item completes a browse.
    h.start();
    static_cast<void>(h.engine.getCurrentState().play());
    ASSERT_EQ(h.engine.getCurrentPlayingItem(), &parent);

    auto context = std::make_shared<BrowseContext>(nullptr, nullptr);
    DownloadEventSource first;
    DownloadEventSource second;
    handler.onBeginDownload(context, first);
    handler.onBeginDownload(context, second); // the connections move to the newer download
    EXPECT_TRUE(context->getDownloads().contains(handler.getId()));
    // The older source still fires, but the handler has left it, so its 900 bytes must not show up
    // as the size.
    first.progressSignal(0.9f, 900);
    EXPECT_EQ(handler.getLastDownloadSize(), 0u);
    second.progressSignal(0.5f, 512);
    EXPECT_FLOAT_EQ(handler.getProgress(), 0.5f);
    EXPECT_EQ(handler.getLastDownloadSize(), 512u);
    first.completeSignal(L"", 0);
    EXPECT_TRUE(completed.empty());
    second.completeSignal(L"", 0); // no path: nothing opened, the browse completes all the same
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed.front(), context);
    second.completeSignal(L"", 0);
    EXPECT_EQ(completed.size(), 1u) << "the completion connection ends with the download";

    // This handler still follows its own download, hence the size of 10, but its completion must
    // leave the count at 1.
    DownloadEventSource other;
    elsewhere.onBeginDownload(context, other);
    other.progressSignal(0.25f, 10);
    EXPECT_EQ(elsewhere.getLastDownloadSize(), 10u);
    other.completeSignal(L"/tmp/file.bin", 0);
    EXPECT_EQ(completed.size(), 1u) << "a handler outside the playing item completes no browse";
}
