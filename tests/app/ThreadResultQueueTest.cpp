#include "app/loadtest/ThreadResultQueue.h"

#include "app/items/checks/AssertionFailure.h"
#include "app/loadtest/ThreadResult.h"
#include "app/shell/OstrelDoc.h"
#include "base/Text.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace ostrel {

namespace {

std::wstring descriptionOf(const ThreadResultQueue::Entry& entry)
{
    return static_cast<const AssertionFailure&>(*entry.item).getDescription();
}

} // namespace

OSTREL_TEST_LABEL(ThreadResultQueue, threads);

// The owner takes results with no lock held: a worker posting meanwhile never waits for the
// taker, results left in the queue keep their place before those posted meanwhile, and every
// kind of entry travels in posting order.
TEST(ThreadResultQueue, TakingHoldsNoLockAndKeepsTheOrder)
{
    ThreadResultQueue queue;
    queue.queueResult(7, std::make_unique<AssertionFailure>(nullptr, L"x > 1"));
    queue.queueResult(8, std::make_unique<AssertionFailure>(nullptr, L"kept"));
    queue.queueModified(3);

    COstrelDoc mainDocument;
    bool postedWhileTaking = false;
    std::vector<std::wstring> taken;
    queue.drain([&](ThreadResultQueue::Entry& entry) {
        if (entry.kind != ThreadResultQueue::Entry::Kind::ITEM || entry.itemId != 7)
            return false;
        auto posting = std::async(
            std::launch::async, [&] { queue.queueResult(9, std::make_unique<AssertionFailure>(nullptr, L"later")); });
        postedWhileTaking = posting.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        const auto copy = entry.item->clone(&mainDocument);
        taken.push_back(static_cast<const AssertionFailure&>(*copy).getDescription());
        entry.item.reset();
        return true;
    });
    EXPECT_TRUE(postedWhileTaking);
    EXPECT_EQ(taken, std::vector<std::wstring> { L"x > 1" });
    ASSERT_EQ(queue.size(), 3U);

    std::vector<std::wstring> order;
    queue.drain([&](ThreadResultQueue::Entry& entry) {
        order.push_back(entry.kind == ThreadResultQueue::Entry::Kind::MODIFIED ? L"modified 3" : descriptionOf(entry));
        return true;
    });
    EXPECT_EQ(order, (std::vector<std::wstring> { L"kept", L"modified 3", L"later" }));
    EXPECT_EQ(queue.size(), 0U);
}

// A batch of play counts goes in as one entry: after what was posted before, in its own order,
// before what comes after, each with its item and counts; an empty batch posts nothing.
TEST(ThreadResultQueue, ABatchOfCountsKeepsItsPlaceAndOrder)
{
    ThreadResultQueue queue;
    queue.queueModified(1);
    Summary played;
    played.played(10.0, true);
    played.played(30.0, false);
    std::vector<ThreadResultQueue::PlayCounts> batch;
    batch.push_back({ 5, played });
    batch.push_back({ 6, std::nullopt });
    queue.queueCounts(std::move(batch));
    queue.queueCounts({});
    queue.queueModified(2);
    EXPECT_EQ(queue.size(), 3U) << "the batch waits as one entry";

    std::vector<std::wstring> order;
    queue.drain([&](ThreadResultQueue::Entry& entry) {
        if (entry.kind == ThreadResultQueue::Entry::Kind::MODIFIED)
            order.push_back(format(L"modified %d", entry.itemId));
        else if (entry.kind == ThreadResultQueue::Entry::Kind::COUNTS)
            for (const ThreadResultQueue::PlayCounts& play : entry.plays)
                order.push_back(format(
                    L"counts %d: %d", play.itemId, play.counts ? static_cast<long>(play.counts->getPlayed()) : -1L));
        return true;
    });
    EXPECT_EQ(order, (std::vector<std::wstring> { L"modified 1", L"counts 5: 2", L"counts 6: -1", L"modified 2" }));
}

} // namespace ostrel

namespace ostrel {

// Results received from the network wait for the document's thread; however fast workers report,
// no more than so many, and no more than so many bytes of them, wait at once. Filing frees room.
TEST(ThreadResultQueue, ReceivedResultsWaitingAreBounded)
{
    struct Case {
        const char* what;
        std::size_t bytesEach;
        std::size_t accepted;
    };
    const Case cases[] = {
        { "by count", 10, ThreadResultQueue::MAX_PENDING_RECEIVED },
        { "by size", 60u * 1024u * 1024u, ThreadResultQueue::MAX_PENDING_RECEIVED_BYTES / (60u * 1024u * 1024u) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreadResultQueue queue;
        const auto received = [&c] {
            auto result = std::make_shared<ThreadResult>();
            result->setWireBytes(c.bytesEach);
            return result;
        };
        std::size_t accepted = 0;
        while (accepted <= c.accepted && queue.queueReceived(received(), 0))
            ++accepted;
        EXPECT_EQ(accepted, c.accepted);
        queue.queueModified(1); // other kinds of entry are not held back
        EXPECT_EQ(queue.size(), c.accepted + 1);
        queue.drain([](ThreadResultQueue::Entry&) { return true; });
        EXPECT_TRUE(queue.queueReceived(received(), 0));
    }
}

} // namespace ostrel
