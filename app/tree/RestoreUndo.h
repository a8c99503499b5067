#pragma once
// Undo record holding a snapshot of one item with its subtree (recorded responses left out,
// referenced tools written whole) and its place: parent and previous sibling. Undoing reads the
// snapshot back into the item when it still exists, or re-creates it in its old place.

#include "core/model/Undo.h"

#include <string>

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

    long m_itemId = 0;
    long m_previousSiblingId = 0;
    long m_parentId = 0;
    std::wstring m_className;
};

} // namespace ostrel
