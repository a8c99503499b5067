#pragma once
// A document's map from item id to item, with the document's rules for inconsistent calls: an id
// already cached keeps its entry, an entry is only removed for the very item it maps to, and both
// cases are logged as warnings. Documents hold one and forward cacheItem/uncacheItem to it.
// Ids are handed out counting up from 1, so nearly every id is a slot of a table indexed by it
// (a pointer an item, where an ordered map took a node of 64 bytes); an id far beyond the others
// (a file may hold any) is kept in an ordered map beside it, so that it never makes the table huge.
//
// Threads: the document's own thread alone uses it, as it alone changes the tree: it caches and
// uncaches its items as they are made, renumbered and destroyed there, and looks them up (an
// item's find, fresh ids on loading, the retry jump's target). Every other thread hands its results
// over the document's queue, and a load-test session looks up only in its private copy, on its own
// thread. So nothing is locked, and every operation checks the owner thread (see OwnerThread):
// checked builds and every test program stop on a use from any other thread.

#include "core/model/Forward.h"

#include <cstddef>
#include <map>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class OwnerThread;

class ItemCache {
public:
    using Map = std::map<long, ScriptItem*>;

    // Warnings go to the owning document's category; `owner` is the document's owner thread,
    // which every operation checks (both must outlive the cache).
    ItemCache(log4cpp::Category& log, const OwnerThread& owner)
        : m_log(log)
        , m_owner(owner)
    {
    }
    ItemCache(const ItemCache&) = delete;
    ItemCache& operator=(const ItemCache&) = delete;

    void cacheItem(ScriptItem& item);
    // Returns true when the item's entry was removed.
    bool uncacheItem(ScriptItem& item);
    [[nodiscard]] ScriptItem* find(long id) const;
    // Every entry by id, as an ordered map (the cache keeps most of them in its table).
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
    const OwnerThread& m_owner;
    std::vector<ScriptItem*> m_table; // by id; null for an id not cached
    Map m_far; // ids the table does not reach
    std::size_t m_count = 0; // entries of both
};

} // namespace ostrel
