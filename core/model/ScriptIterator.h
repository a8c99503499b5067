#pragma once
// Pre-order cursor over a script tree, optionally limited in depth and filtered at its top level.
// The engine's play position is one. It holds raw pointers into the tree: destroying the item it
// stands on invalidates it (items reset the document's play position when they die); removing
// items elsewhere is safe.

#include "core/model/Forward.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace ostrel {

// Belongs to one thread.
class ScriptIterator {
public:
    using Filter = std::function<bool(ScriptItem*)>;
    static constexpr int ALL_LEVELS = -1;

    // Starts at the root. `depth` levels below the root are walked (ALL_LEVELS: all); the filter,
    // when set, chooses which children of the root are visited (lower levels are not filtered).
    explicit ScriptIterator(ScriptItem* root, int depth = ALL_LEVELS, Filter filter = {});
    ScriptIterator(const ScriptIterator&) = delete;
    ScriptIterator& operator=(const ScriptIterator&) = delete;
    virtual ~ScriptIterator();

    // The item the cursor stands on: the root before the first forward and again after the end.
    [[nodiscard]] ScriptItem* current() const;
    // One item on in pre-order; nothing once finished.
    void forward();
    // One item back; nothing at the root. Ignores the filter: stepping back from a filtered
    // position passes through every child, also those forward skips.
    void reverse();
    // Puts the cursor on the item, which must lie below the root; false (cursor at the root)
    // when it does not.
    bool seek(ScriptItem* item);
    // Back to the root, not finished.
    void reset();
    // Forward until finished.
    void end();
    // A new cursor on the same item with the same root and depth, without filter.
    [[nodiscard]] std::unique_ptr<ScriptIterator> clone() const;
    [[nodiscard]] bool getFinished() const { return m_finished; }
    // The children of the root.
    [[nodiscard]] std::vector<ScriptItem*> subItems() const;
    // A value the caller may keep with the cursor; the cursor never uses it.
    [[nodiscard]] long getItem() const { return m_item; }
    void setItem(long item) { m_item = item; }

protected:
    // Replaces the lower level by a new one over the item at that position of the children (depth
    // one less, no filter, not finished); null just drops it.
    void setChild(ScriptItem* item, std::size_t index = 0);

private:
    // Descends into the first child at or after `index` that passes the filter, else finishes.
    void descendFrom(std::size_t index);
    // Back on this level's own item: the lower levels are kept as spares for the next descent.
    void dropChild();
    // This level as the constructor makes a lower one (no filter, not finished), over the item.
    void restart(ScriptItem* item, int depth);
    // Sets the levels from this one down so that the deepest stands on the item; null (nothing
    // changed) when the item does not lie below this level's item.
    ScriptIterator* placeOn(ScriptItem* item);
    [[nodiscard]] bool onOwnItem() const { return !m_childIterator && !m_finished; }

    std::unique_ptr<ScriptIterator> m_childIterator; // null while this level's own item is current
    // A lower level no longer in use, made again for the next descent: play walks down and up
    // the same levels at every item, which otherwise cost an allocation each time. Never set
    // while m_childIterator is.
    std::unique_ptr<ScriptIterator> m_spare;
    ScriptItem* m_levelItem = nullptr;
    long m_item = 0;
    bool m_finished = false;
    Filter m_filter;
    int m_depth = ALL_LEVELS;
    // Where m_childIterator's item stood among m_levelItem's children, to go on from there when a
    // caller removes that child while the cursor is inside it.
    std::size_t m_childIndex = 0;
};

} // namespace ostrel
