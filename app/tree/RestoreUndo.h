#pragma once
// Undo record holding a snapshot of one item with its subtree (recorded responses left out,
// referenced tools and steps inherited from a template written whole) and its place: parent and
// previous sibling. Undoing reads the snapshot back into the item when it still exists, or
// re-creates it in its old place; items that were inherited are inherited again.

#include "core/model/Undo.h"

#include <string>
#include <vector>

namespace ostrel {

class ScriptItem;

class RestoreUndo : public Undo {
public:
    // Takes the snapshot now; a null item gives an empty record that restores nothing.
    RestoreUndo(ScriptItem* item, Chained chained);

    [[nodiscard]] long getItemId() const { return m_itemId; }
    [[nodiscard]] long getParentId() const { return m_parentId; }
    [[nodiscard]] long getPreviousSiblingId() const { return m_previousSiblingId; }
    [[nodiscard]] const std::wstring& getClassName() const { return m_className; }

protected:
    // The inverse: a RestoreUndo of the state it replaced, or a DeleteUndo of the re-created item.
    std::shared_ptr<Undo> apply(CXArchive& archive, ScriptDocument& document) override;

private:
    std::shared_ptr<Undo> restoreExisting(ScriptItem& item, CXArchive& archive, ScriptDocument& document);
    std::shared_ptr<Undo> restoreDeleted(ScriptItem& root, CXArchive& archive);
    // Marks the restored items that were inherited at snapshot time, and only those.
    void restoreInheritance(ScriptItem& restored) const;

    long m_itemId = 0;
    long m_previousSiblingId = 0;
    long m_parentId = 0;
    std::wstring m_className;
    // Ids of the inherited items of the snapshot: the archive leaves the mark out (a saved
    // script writes placeholders in their place), and an item restored without it would be
    // saved into the script as the test's own.
    std::vector<long> m_inheritedIds;
};

} // namespace ostrel
