#include "core/model/ItemCache.h"

#include "base/Logging.h"
#include "core/model/ScriptItem.h"

namespace ostrel {

namespace {
constexpr std::wstring_view RECACHE_SAME = L"Attempt to re-cache existing object id=%d (0x%x)";
constexpr std::wstring_view RECACHE_OTHER
    = L"Attempt to re-cache existing id %d under new address 0x%x (existing=0x%x)";
constexpr std::wstring_view UNCACHE_MISSING = L"Attempt to uncache object not in cache: item %d (0x%x) not cached";
constexpr std::wstring_view UNCACHE_MISMATCH
    = L"Address mismatch in uncache operation: item %d cached under 0x%x not 0x%x";
} // namespace

void ItemCache::cacheItem(ScriptItem& item)
{
    const long id = item.getId();
    std::unique_lock guard(m_lock);
    const auto [it, inserted] = m_items.emplace(id, &item);
    if (inserted)
        return;
    ScriptItem* existing = it->second;
    guard.unlock();
    if (existing == &item)
        logWarn(m_log, RECACHE_SAME, id, &item);
    else
        logWarn(m_log, RECACHE_OTHER, id, &item, existing);
}

bool ItemCache::uncacheItem(ScriptItem& item)
{
    const long id = item.getId();
    std::unique_lock guard(m_lock);
    const auto it = m_items.find(id);
    if (it != m_items.end() && it->second == &item) {
        m_items.erase(it);
        return true;
    }
    ScriptItem* existing = it == m_items.end() ? nullptr : it->second;
    guard.unlock();
    if (!existing)
        logWarn(m_log, UNCACHE_MISSING, id, &item);
    else
        logWarn(m_log, UNCACHE_MISMATCH, id, existing, &item);
    return false;
}

ScriptItem* ItemCache::find(long id) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

ItemCache::Map ItemCache::snapshot() const
{
    std::lock_guard guard(m_lock);
    return m_items;
}

std::size_t ItemCache::size() const
{
    std::lock_guard guard(m_lock);
    return m_items.size();
}

} // namespace ostrel
