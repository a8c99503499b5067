#include "app/loadtest/ThreadResultQueue.h"

#include "app/items/checks/AssertionFailure.h"
#include "app/shell/OstrelDoc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace ostrel {

// A worker whose private document goes while the owner is taking that document's result: the
// worker's detaching waits until the result is taken (or still queued and detached), so the
// taker never copies or frees an item whose document is dead.
TEST(ThreadResultQueue, AWorkersDocumentOutlivesTheTakingOfItsResults)
{
    ThreadResultQueue::drain([](long, std::unique_ptr<ScriptItem>&) { return true; });
    auto privateDocument = std::make_unique<COstrelDoc>();
    ThreadResultQueue::queueResult(7, std::make_unique<AssertionFailure>(privateDocument.get(), L"x > 1"));
    ThreadResultQueue::queueResult(8, std::make_unique<AssertionFailure>(privateDocument.get(), L"kept"));

    COstrelDoc mainDocument;
    std::future<void> workerEnds;
    bool endedWhileTaking = true;
    std::vector<std::wstring> taken;
    ThreadResultQueue::drain([&](long id, std::unique_ptr<ScriptItem>& result) {
        if (id != 7)
            return false;
        workerEnds = std::async(std::launch::async, [&] {
            ThreadResultQueue::detachQueuedResults(privateDocument.get());
            privateDocument.reset();
        });
        endedWhileTaking = workerEnds.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready;
        const auto copy = result->clone(&mainDocument);
        taken.push_back(static_cast<const AssertionFailure&>(*copy).getDescription());
        result.reset();
        return true;
    });
    workerEnds.get();
    EXPECT_FALSE(endedWhileTaking);
    EXPECT_EQ(taken, std::vector<std::wstring> { L"x > 1" });

    // The result left queued lost its document before the document went.
    ThreadResultQueue::drain([&](long id, std::unique_ptr<ScriptItem>& result) {
        EXPECT_EQ(id, 8);
        EXPECT_EQ(result->getDocument(), nullptr);
        return true;
    });
}

} // namespace ostrel
