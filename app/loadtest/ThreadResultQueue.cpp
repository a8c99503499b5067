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

void ThreadResultQueue::queueCounts(long itemId, const std::optional<Summary>& counts)
{
    Entry entry;
    entry.kind = Entry::Kind::COUNTS;
    entry.itemId = itemId;
    entry.counts = counts;
    std::lock_guard guard(m_lock);
    m_entries.push_back(std::move(entry));
}

void ThreadResultQueue::queueReceived(std::shared_ptr<ThreadResult> result, long threadItemId)
{
    Entry entry;
    entry.kind = Entry::Kind::RECEIVED;
    entry.itemId = threadItemId;
    entry.received = std::move(result);
    std::lock_guard guard(m_lock);
    m_entries.push_back(std::move(entry));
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
        taken.swap(m_entries);
    }
    for (auto it = taken.begin(); it != taken.end();)
        it = taker(*it) ? taken.erase(it) : std::next(it);
    if (taken.empty())
        return;
    // Left entries keep their place before whatever was posted while the taker ran.
    std::lock_guard guard(m_lock);
    m_entries.splice(m_entries.begin(), taken);
}

std::size_t ThreadResultQueue::size() const
{
    std::lock_guard guard(m_lock);
    return m_entries.size();
}

} // namespace ostrel
