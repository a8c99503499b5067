/*
 * Collects entries from posting threads in one locked list and offers them to a taker outside the
 * lock. Received results are also counted and their bytes summed, and queueReceived refuses new
 * ones at the limits. Those totals fall only at the end of drain, by what the taker accepted.
 */
#include "app/loadtest/ThreadResultQueue.h"

#include "app/loadtest/ThreadResult.h"
#include "core/model/ScriptItem.h"

#include <utility>

namespace ostrel {

ThreadResultQueue::ThreadResultQueue() = default;
ThreadResultQueue::~ThreadResultQueue() = default;

void ThreadResultQueue::queueResult(long itemId, std::unique_ptr<ScriptItem> result)
{
    Entry entry;
    entry.kind = Entry::Kind::ITEM;
    entry.itemId = itemId;
    entry.item = std::move(result);
    std::lock_guard guard(m_lock);
    m_entries.push_back(std::move(entry));
}

void ThreadResultQueue::queueCounts(std::vector<PlayCounts> batch)
{
    // An empty batch would only cost the drain an entry with nothing to do.
    if (batch.empty())
        return;
    // The entry is made outside the lock; only the splice is done under it.
    std::list<Entry> entries;
    Entry& entry = entries.emplace_back();
    entry.kind = Entry::Kind::COUNTS;
    entry.plays = std::move(batch);
    std::lock_guard guard(m_lock);
    m_entries.splice(m_entries.end(), entries);
}

bool ThreadResultQueue::queueReceived(std::shared_ptr<ThreadResult> result, long threadItemId)
{
    Entry entry;
    entry.kind = Entry::Kind::RECEIVED;
    entry.itemId = threadItemId;
    // A null result adds no bytes but still counts as one; drain computes the same figure, so a
    // result's wire size must not change while it is queued.
    const std::size_t bytes = result ? result->getWireBytes() : 0;
    entry.received = std::move(result);
    std::lock_guard guard(m_lock);
    // With 9999 waiting one more is accepted, with 10000 it is refused. A single result above the
    // byte limit is refused even when nothing waits.
    if (m_receivedCount >= MAX_PENDING_RECEIVED || m_receivedBytes + bytes > MAX_PENDING_RECEIVED_BYTES)
        return false;
    ++m_receivedCount;
    m_receivedBytes += bytes;
    m_entries.push_back(std::move(entry));
    return true;
}

void ThreadResultQueue::queueModified(long itemId)
{
    Entry entry;
    entry.kind = Entry::Kind::MODIFIED;
    entry.itemId = itemId;
    std::lock_guard guard(m_lock);
    m_entries.push_back(std::move(entry));
}

void ThreadResultQueue::drain(const std::function<bool(Entry&)>& taker)
{
    std::list<Entry> taken;
    {
        std::lock_guard guard(m_lock);
        // The swap empties the shared list in constant time, so posters are barely held up. Until
        // the splice below, size() counts only entries posted since.
        taken.swap(m_entries);
    }
    std::size_t releasedCount = 0;
    std::size_t releasedBytes = 0;
    for (auto it = taken.begin(); it != taken.end();) {
        // Read before the taker, which may move the result away.
        const bool received = it->kind == Entry::Kind::RECEIVED;
        const std::size_t bytes = received && it->received ? it->received->getWireBytes() : 0;
        if (taker(*it)) {
            releasedCount += received ? 1 : 0;
            releasedBytes += bytes;
            it = taken.erase(it);
        } else {
            // With A, B and C queued, a taker that accepts only B while D is posted leaves A, C,
            // D.
            ++it;
        }
    }
    // Entries being drained count against the limits until here, so a slow taker still holds back
    // new results.
    std::lock_guard guard(m_lock);
    m_receivedCount -= releasedCount;
    m_receivedBytes -= releasedBytes;
    // Left entries keep their place before whatever was posted while the taker ran.
    m_entries.splice(m_entries.begin(), taken);
}

std::size_t ThreadResultQueue::size() const
{
    std::lock_guard guard(m_lock);
    return m_entries.size();
}

} // namespace ostrel
