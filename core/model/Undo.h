#pragma once
// Base of undo records. A record archives a snapshot of what it must restore into its own memory
// buffer when it is made (its constructor writes to snapshot()); undo replays that snapshot
// against the document and gives the record that undoes the undo (for redo).

#include "core/model/Forward.h"

#include <memory>

namespace log4cpp {
class Category;
}

namespace ostrel {

class CByteArrayStream;

class Undo {
public:
    enum class Chained { No, Yes };

    explicit Undo(Chained chained = Chained::No);
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;
    virtual ~Undo();

    // A chained record is undone together with the record before it.
    [[nodiscard]] bool isChained() const { return m_chained == Chained::Yes; }

    // Replays the snapshot through apply, on a loading binary archive whose document is the
    // given one, and gives the inverse record (or null); the inverse inherits this record's
    // chaining. Archive failures pass to the caller.
    virtual std::shared_ptr<Undo> undo(ScriptDocument& document);

    static log4cpp::Category& log;

protected:
    // The storing binary archive the subclass writes its snapshot to.
    [[nodiscard]] CXArchive& snapshot() { return *m_archive; }
    // Reads the snapshot and changes the document; gives a record that undoes what it did.
    virtual std::shared_ptr<Undo> apply(CXArchive& archive, ScriptDocument& document) = 0;
    // Gives the inverse record this record's chaining; undo's last step.
    std::shared_ptr<Undo> chainInverse(std::shared_ptr<Undo> inverse) const;

private:
    std::unique_ptr<CByteArrayStream> m_file; // declared before the archive that writes to it
    std::shared_ptr<CXArchive> m_archive;
    Chained m_chained;
};

} // namespace ostrel
