#pragma once
// A document's map from item id to item, with the document's rules for inconsistent calls: an id
// already cached keeps its entry, an entry is only removed for the very item it maps to, and both
// cases are logged as warnings. Documents hold one and forward cacheItem/uncacheItem to it.

#include "core/model/Forward.h"

#include <map>
#include <mutex>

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

private:
    log4cpp::Category& m_log;
    mutable std::mutex m_lock;
    Map m_items;
};

} // namespace ostrel
