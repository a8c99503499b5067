#pragma once
// The record of one play of an item, kept while advanced tracing is on: when it started, how it
// ended, the enclosing step's record, the repetition it stands for, variable values, and the
// records of later re-runs of checks on this item's behalf (cascades). Records travel with their
// item in script files.

#include "core/archive/ArchiveTime.h"
#include "core/archive/Persistent.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace ostrel {

class ExecutionContext : public Persistent {
    OSTREL_DECLARE_SERIAL(ExecutionContext)
public:
    enum Status : std::int32_t { NEW = 0, IN_PROGRESS = 1, UP = 2, DOWN = 3, TIMED_OUT = 4 };
    static const std::wstring NEW_VALUE;
    static const std::wstring IN_PROGRESS_VALUE;
    static const std::wstring UP_VALUE;
    static const std::wstring DOWN_VALUE;
    static const std::wstring TIMED_OUT_VALUE;
    using Cascades = std::map<std::int32_t, std::unique_ptr<ExecutionContext>>;
    using Variables = std::map<std::wstring, std::wstring>;

    // Status NEW, time now.
    ExecutionContext();
    ~ExecutionContext() override;

    [[nodiscard]] const std::int32_t& getId() const { return m_id; }
    void setId(const std::int32_t& id) { m_id = id; }
    [[nodiscard]] const std::int32_t& getParentId() const { return m_parentId; }
    void setParentId(const std::int32_t& id) { m_parentId = id; }
    [[nodiscard]] const std::int32_t& getItemId() const { return m_itemId; }
    void setItemId(const std::int32_t& id) { m_itemId = id; }
    [[nodiscard]] const std::int32_t& getIterationIndex() const { return m_iterationIndex; }
    void setIterationIndex(const std::int32_t& index) { m_iterationIndex = index; }
    [[nodiscard]] Status getStatus() const { return m_status; }
    void setStatus(Status status) { m_status = status; }
    // The status text; "UNKNOWN" for a value outside the table.
    [[nodiscard]] std::wstring getStatusAsString() const;
    // Exact texts of the table; anything else throws GenericException.
    void setStatusAsString(std::wstring_view text);
    [[nodiscard]] const CFileTime& getTime() const { return m_time; }
    void setTime(const CFileTime& time) { m_time = time; }
    [[nodiscard]] Variables& getVariables() { return m_variables; }
    [[nodiscard]] const Variables& getVariables() const { return m_variables; }
    [[nodiscard]] const Cascades& getCascades() const { return m_cascades; }
    // Stores the record under the item id, replacing (destroying) the one there; returns it.
    ExecutionContext* setCascade(std::int32_t itemId, std::unique_ptr<ExecutionContext> record);
    // Every "${name}" of a recorded variable replaced by its value, names in key order.
    [[nodiscard]] std::wstring substitute(std::wstring_view text) const;

    void Serialize(CXArchive& archive) override;

    // Now, as a file time.
    [[nodiscard]] static CFileTime now();

private:
    void readTime(CXArchive& archive);
    void writeTime(CXArchive& archive) const;

    Cascades m_cascades;
    Variables m_variables;
    CFileTime m_time;
    Status m_status = NEW;
    std::int32_t m_id = 0;
    std::int32_t m_parentId = 0;
    std::int32_t m_itemId = 0;
    std::int32_t m_iterationIndex = 0;
};

} // namespace ostrel
