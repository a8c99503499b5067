/*
 * Maps item ids to item pointers, split between a table indexed by id and an ordered map for the
 * ids the table does not reach. An id inside the table's range is never in the map, so slotOf
 * tests the range once and asks one container; tableTakes keeps this true whenever the table
 * grows. The public operations check the owner thread before touching either, and m_count counts
 * the entries of both.
 */
#include "core/model/ItemCache.h"

#include "base/Logging.h"
#include "core/model/OwnerThread.h"
#include "core/model/ScriptItem.h"

#include <algorithm>

namespace ostrel {

namespace {
constexpr std::wstring_view RECACHE_SAME = L"Attempt to re-cache existing object id=%d (0x%x)";
constexpr std::wstring_view RECACHE_OTHER
    = L"Attempt to re-cache existing id %d under new address 0x%x (existing=0x%x)";
constexpr std::wstring_view UNCACHE_MISSING = L"Attempt to uncache object not in cache: item %d (0x%x) not cached";
constexpr std::wstring_view UNCACHE_MISMATCH
    = L"Address mismatch in uncache operation: item %d cached under 0x%x not 0x%x";
// The table grows to an id only while it stays within this many slots an entry.
constexpr std::size_t SLOTS_PER_ENTRY = 4;
// What a read from a foreign thread names when it stops the process.
constexpr std::string_view LOOKUP = "item cache lookup of";
constexpr std::string_view LISTING = "item cache listing";
} // namespace

// An empty table slot comes back as null, so a non-null result points at a cached item. The
// pointer holds only until the table is resized or the entry erased.
ScriptItem** ItemCache::slotOf(long id)
{
    if (id >= 0 && static_cast<std::size_t>(id) < m_table.size())
        return m_table[static_cast<std::size_t>(id)] ? &m_table[static_cast<std::size_t>(id)] : nullptr;
    const auto it = m_far.find(id);
    return it == m_far.end() ? nullptr : &it->second;
}

bool ItemCache::tableTakes(long id)
{
    if (id < 0)
        return false;
    const auto index = static_cast<std::size_t>(id);
    if (index < m_table.size())
        return true;
    // With 2000 entries the limit is 2001 * 4 = 8004: id 8003 gets a slot, id 8004 goes to the
    // map.
    const std::size_t limit = std::max(TABLE_MINIMUM, (m_count + 1) * SLOTS_PER_ENTRY);
    if (index >= limit)
        return false;
    // Geometric growth, within the limit: ids come counting up, one at a time.
    const std::size_t size = std::min(limit, std::max(index + 1, m_table.size() + m_table.size() / 2));
    m_table.resize(size, nullptr);
    // Entries now in the table's range must move, or slotOf would find their slots empty; starting
    // at 0 leaves negative ids in the map.
    for (auto it = m_far.lower_bound(0); it != m_far.end() && static_cast<std::size_t>(it->first) < size;) {
        m_table[static_cast<std::size_t>(it->first)] = it->second;
        it = m_far.erase(it);
    }
    return true;
}

void ItemCache::cacheItem(ScriptItem& item)
{
    m_owner.check(item);
    const long id = item.getId();
    ScriptItem** slot = slotOf(id);
    if (!slot) {
        if (tableTakes(id))
            m_table[static_cast<std::size_t>(id)] = &item;
        else
            m_far.emplace(id, &item);
        ++m_count;
        return;
    }
    ScriptItem* existing = *slot;
    if (existing == &item)
        logWarn(m_log, RECACHE_SAME, id, &item);
    else
        logWarn(m_log, RECACHE_OTHER, id, &item, existing);
}

bool ItemCache::uncacheItem(ScriptItem& item)
{
    m_owner.check(item);
    // The entry is sought under the item's present id, so an item must be uncached before its id
    // changes.
    const long id = item.getId();
    ScriptItem** slot = slotOf(id);
    if (slot && *slot == &item) {
        if (id >= 0 && static_cast<std::size_t>(id) < m_table.size())
            *slot = nullptr;
        else
            m_far.erase(id);
        if (--m_count == 0) {
            // A document emptied (closed or renewed) gives its table back.
            m_table = {};
            m_far.clear();
        }
        return true;
    }
    ScriptItem* existing = slot ? *slot : nullptr;
    if (!existing)
        logWarn(m_log, UNCACHE_MISSING, id, &item);
    else
        logWarn(m_log, UNCACHE_MISMATCH, id, existing, &item);
    return false;
}

ScriptItem* ItemCache::find(long id) const
{
    m_owner.checkRead(LOOKUP, id);
    ScriptItem** slot = const_cast<ItemCache*>(this)->slotOf(id);
    return slot ? *slot : nullptr;
}

ItemCache::Map ItemCache::snapshot() const
{
    m_owner.checkRead(LISTING);
    // No id is in both containers, so merging drops no entry. When the map holds larger ids the
    // end hint is wrong, which costs a search but not the order.
    Map items(m_far);
    for (std::size_t id = 0; id < m_table.size(); ++id)
        if (m_table[id])
            items.emplace_hint(items.end(), static_cast<long>(id), m_table[id]);
    return items;
}

std::size_t ItemCache::size() const
{
    m_owner.checkRead(LISTING);
    return m_count;
}

} // namespace ostrel
