#pragma once
// A document's map from item id to item, with the document's rules for inconsistent calls: an id
// already cached keeps its entry, an entry is only removed for the very item it maps to, and both
// cases are logged as warnings. Documents hold one and forward cacheItem/uncacheItem to it.
// Ids are handed out counting up from 1, so nearly every id is a slot of a table indexed by it
// (a pointer an item, where an ordered map took a node of 64 bytes); an id far beyond the others
// (a file may hold any) is kept in an ordered map beside it, so that it never makes the table huge.

#include "core/model/Forward.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

// Changed only on the document's thread, as its tree is; the lock lets a snapshot or a lookup
// be taken from another thread meanwhile.
class ItemCache {
public:
    using Map = std::map<long, ScriptItem*>;

    // Warnings go to the owning document's category.
    explicit ItemCache(log4cpp::Category& log)
        : m_log(log)
    {
    }
    ItemCache(const ItemCache&) = delete;
    ItemCache& operator=(const ItemCache&) = delete;

    void cacheItem(ScriptItem& item);
    // Returns true when the item's entry was removed.
    bool uncacheItem(ScriptItem& item);
    [[nodiscard]] ScriptItem* find(long id) const;
    [[nodiscard]] Map snapshot() const;
    [[nodiscard]] std::size_t size() const;

    // Ids below this always have a slot of the table once one of them is cached; above it, an
    // id gets one only while the table stays within a few times the number of items.
    static constexpr std::size_t TABLE_MINIMUM = 4096;

private:
    // The entry of that id: a slot of the table or of the map; null when there is none.
    [[nodiscard]] ScriptItem** slotOf(long id);
    // Whether the table takes that id, grown to it when it may (taking over the map's entries
    // it now covers).
    bool tableTakes(long id);

    log4cpp::Category& m_log;
    mutable std::mutex m_lock;
    std::vector<ScriptItem*> m_table; // by id; null for an id not cached
    Map m_far; // ids the table does not reach
    std::size_t m_count = 0; // entries of both
};

} // namespace ostrel
