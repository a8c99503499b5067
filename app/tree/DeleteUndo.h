#pragma once
// Undo record of an item that was added: undoing removes it again (through its tree handler) and
// gives a RestoreUndo that puts it back.

#include "core/model/Undo.h"

namespace ostrel {

class DeleteUndo : public Undo {
public:
    DeleteUndo(long itemId, Chained chained);

    [[nodiscard]] long getItemId() const { return m_itemId; }

protected:
    std::shared_ptr<Undo> apply(CXArchive& archive, ScriptDocument& document) override;

private:
    long m_itemId;
};

} // namespace ostrel
