#pragma once
// One script item that travels with a load-test worker's result (a response, an error record, a
// failure record or a capture), with the id of the item it is to be attached under at the
// listener.

#include "core/model/Forward.h"
#include "core/archive/Persistent.h"

#include <cstdint>
#include <memory>

namespace ostrel {

class ThreadResultItem : public Persistent {
    OSTREL_DECLARE_SERIAL(ThreadResultItem)
public:
    ThreadResultItem() = default;
    // The document's own item with that id, written as it stands when the result is sent (not
    // copied, not owned); the target is its nearest playable ancestor, or its parent. An id that
    // is not in the document leaves target 0 and no item.
    ThreadResultItem(ScriptDocument& document, long itemId);

    [[nodiscard]] long getTargetId() const { return m_targetId; }
    [[nodiscard]] ScriptItem* getItem() const { return m_item; }
    // The item read from an archive, handed to the caller (null for an entry built for sending,
    // or once taken).
    [[nodiscard]] std::unique_ptr<ScriptItem> takeItem();

    // Target id, then the item as an object; reading accepts only script items.
    void Serialize(CXArchive& archive) override;

private:
    long m_targetId = 0;
    ScriptItem* m_item = nullptr;
    std::unique_ptr<ScriptItem> m_owned; // set when read
};

} // namespace ostrel
