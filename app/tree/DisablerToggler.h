#pragma once
// Undo record of the Enable/Disable command: undoing flips the playable item's disabled flag and
// gives another toggler of the same item. Never chained.

#include "core/model/Undo.h"

namespace ostrel {

class DisablerToggler : public Undo {
public:
    explicit DisablerToggler(long itemId);

    [[nodiscard]] long getItemId() const { return m_itemId; }

protected:
    std::shared_ptr<Undo> apply(CXArchive& archive, ScriptDocument& document) override;

private:
    long m_itemId;
};

} // namespace ostrel
