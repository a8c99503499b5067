#pragma once
// Hands out the item ids of one document: 1, 2, 3 ... never reused while the document lives;
// 0 for every request while disabled (such items are never cached).

#include <atomic>

namespace ostrel {

class ScriptIdManager {
public:
    ScriptIdManager() = default;
    // Copies the next id and the disabled flag.
    ScriptIdManager(const ScriptIdManager& other);
    ScriptIdManager& operator=(const ScriptIdManager& other);
    virtual ~ScriptIdManager();

    // The next id, counting up; 0 while disabled (the counter does not move).
    [[nodiscard]] long getNextId();
    [[nodiscard]] long peekNextId() const { return m_nextId.load(); }
    void reset(long nextId) { m_nextId.store(nextId); }
    void enable() { m_disabled.store(false); }
    [[nodiscard]] bool isDisabled() const { return m_disabled.load(); }

protected:
    // Only the document switches ids off (while it builds items that must stay out of its cache).
    void disable() { m_disabled.store(true); }
    friend class ScriptDocument;

private:
    // Taken only on the document's thread; atomic only so that a read from elsewhere stays
    // well defined.
    std::atomic<long> m_nextId { 1 };
    std::atomic<bool> m_disabled { false };
};

} // namespace ostrel
