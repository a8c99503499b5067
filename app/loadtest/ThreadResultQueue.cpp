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
    // Held while the taker runs: a result out of the list would miss the detaching of a worker's
    // document that is about to go, and the taker would then clone or free an item whose
    // document is dead. Takers are quick (a copy into the tree); nothing slow runs under it.
    std::lock_guard guard(s_queueLock);
    for (auto it = s_queuedResults.begin(); it != s_queuedResults.end();)
        it = taker(it->itemId, it->result) ? s_queuedResults.erase(it) : std::next(it);
}

std::size_t size()
{
    std::lock_guard guard(s_queueLock);
    return s_queuedResults.size();
}

} // namespace ostrel::ThreadResultQueue
