/*
 * Builds the reports of load-test workers and moves them through an archive. A sender constructs
 * one from a state, with or without a played item, and may add entries. Serialize writes the
 * fields in a fixed order, and on the reading side fills a default-constructed object in that same
 * order. The two halves of Serialize must therefore change together, with a new schema number for
 * any added field.
 */
#include "app/loadtest/ThreadResult.h"

#include "app/loadtest/LoadTestWorker.h"
#include "app/loadtest/ThreadResultItem.h"
#include "core/archive/ArchiveException.h"
#include "core/archive/CXArchive.h"
#include "core/model/ScriptItem.h"
#include "core/model/Summary.h"

#include <unistd.h>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(ThreadResult, "ThreadResult", 2 | VERSIONABLE_SCHEMA)

ThreadResult::ThreadResult()
    : m_state(LoadTestWorker::UNKNOWN)
{
}

// A played object without a script item gets id 0 but still carries a summary.
ThreadResult::ThreadResult(std::uint32_t state, const Summarizable& played)
    : m_processId(static_cast<std::uint32_t>(::getpid()))
    , m_itemId(played.getScriptItem() ? played.getScriptItem()->getId() : 0)
    , m_summary(std::make_shared<Summary>(played.getSummary()))
    , m_state(state)
{
}

ThreadResult::ThreadResult(std::uint32_t state)
    : m_processId(static_cast<std::uint32_t>(::getpid()))
    , m_state(state)
{
}

ThreadResult::~ThreadResult() = default;

void ThreadResult::Serialize(CXArchive& archive)
{
    if (archive.isStoring()) {
        // The id is a long in memory but 32 bits wide in the archive, so ids must fit in 32 bits.
        archive.out(L"itemId", static_cast<std::int32_t>(m_itemId));
        archive.out(m_summary);
        archive.out(L"processId", m_processId);
        archive.out(L"state", m_state);
        archive.out(L"entryCount", static_cast<std::int32_t>(m_entries.size()));
        for (const auto& entry : m_entries)
            archive.out(entry);
        return;
    }
    const std::uint32_t schema = archive.getObjectSchema(); // before nested objects change it
    std::int32_t itemId = 0;
    archive.in(L"itemId", itemId);
    std::unique_ptr<Summary> summary;
    archive.in(summary);
    archive.in(L"processId", m_processId).in(L"state", m_state);
    m_itemId = itemId;
    m_summary = std::move(summary);
    // Schema 1 data ends after the state; reading a count here would consume bytes that belong to
    // whatever follows.
    if (schema < 2)
        return;
    std::int32_t count = 0;
    archive.in(L"entryCount", count);
    if (count < 0)
        throw ArchiveException(ArchiveException::badSchema, format(L"A result claims %d entries", count));
    // Each entry takes at least two bytes, so a false count ends at the end of the data.
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<ThreadResultItem> entry;
        archive.in(entry);
        // Null entries are dropped, so a count of 3 with one null among them leaves two entries.
        if (entry)
            m_entries.push_back(std::move(entry));
    }
}

} // namespace ostrel
