#pragma once
// What a load-test worker reports to a results listener after each played item: the item's id
// and summary, the worker's state and the result items that travel with it. State-only results
// (item id 0, no summary) announce that a worker stopped.

#include "core/model/Forward.h"
#include "core/archive/Persistent.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel {

class ThreadResultItem;

class ThreadResult : public Persistent {
    OSTREL_DECLARE_SERIAL(ThreadResult)
public:
    using Entries = std::vector<std::shared_ptr<ThreadResultItem>>;

    // No item, no summary, process 0, state UNKNOWN (as read results start).
    ThreadResult();
    // The result of a played item: its id, a copy of its summary taken now (workers go on
    // updating the live one while the result is written), this process and the state.
    ThreadResult(std::uint32_t state, const Summarizable& played);
    // A state message of this process.
    explicit ThreadResult(std::uint32_t state);
    ~ThreadResult() override;

    [[nodiscard]] std::uint32_t getProcessId() const { return m_processId; }
    void setProcessId(std::uint32_t processId) { m_processId = processId; }
    [[nodiscard]] long getItemId() const { return m_itemId; }
    // Null for a state message.
    [[nodiscard]] const std::shared_ptr<Summary>& getSummary() const { return m_summary; }
    [[nodiscard]] std::uint32_t getState() const { return m_state; }
    [[nodiscard]] const Entries& getEntries() const { return m_entries; }
    void addEntry(std::shared_ptr<ThreadResultItem> entry) { m_entries.push_back(std::move(entry)); }
    // How many bytes the result took on the network (the listener sets it; not archived).
    [[nodiscard]] std::size_t getWireBytes() const { return m_wireBytes; }
    void setWireBytes(std::size_t bytes) { m_wireBytes = bytes; }

    // Item id, summary object, process id, state, then (schema 2 on) entry count and entries.
    void Serialize(CXArchive& archive) override;

private:
    std::uint32_t m_processId = 0;
    long m_itemId = 0;
    std::shared_ptr<Summary> m_summary;
    Entries m_entries;
    std::uint32_t m_state;
    std::size_t m_wireBytes = 0;
};

} // namespace ostrel
