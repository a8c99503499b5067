#include "app/loadtest/ThreadResultQueue.h"

#include "core/model/ScriptItem.h"

#include <list>
#include <mutex>
#include <utility>

namespace ostrel::ThreadResultQueue {

namespace {

struct Entry {
    long itemId;
    std::unique_ptr<ScriptItem> result;
};

std::mutex s_queueLock;
std::list<Entry> s_queuedResults;

} // namespace

void queueResult(long itemId, std::unique_ptr<ScriptItem> result)
{
    std::lock_guard guard(s_queueLock);
    s_queuedResults.push_back({ itemId, std::move(result) });
}

void detachQueuedResults(ScriptDocument* document)
{
    std::lock_guard guard(s_queueLock);
    for (auto& entry : s_queuedResults)
        if (entry.result && entry.result->getDocument() == document)
            entry.result->setDocument(nullptr);
}

void drain(const std::function<bool(long, std::unique_ptr<ScriptItem>&)>& taker)
{
    // Taken out under the lock and put back after, so workers never wait on the taker.
    std::list<Entry> taken;
    {
        std::lock_guard guard(s_queueLock);
        taken.swap(s_queuedResults);
    }
    for (auto it = taken.begin(); it != taken.end();)
        it = taker(it->itemId, it->result) ? taken.erase(it) : std::next(it);
    std::lock_guard guard(s_queueLock);
    s_queuedResults.splice(s_queuedResults.begin(), taken);
}

std::size_t size()
{
    std::lock_guard guard(s_queueLock);
    return s_queuedResults.size();
}

} // namespace ostrel::ThreadResultQueue
