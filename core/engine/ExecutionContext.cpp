/*
 * Keeps one play's record and moves it to and from an archive. Storing and loading share one
 * function whose two halves must name the same fields in the same order. Status travels as text
 * and time in a form that depends on the schema, while cascades are records of the same class, so
 * a record is stored and loaded as a tree.
 */
#include "core/engine/ExecutionContext.h"

#include "core/engine/NameValueArchive.h"

#include "core/archive/CXArchive.h"
#include "base/GenericException.h"
#include "core/model/WrittenFormat.h"

#include <array>
#include <chrono>
#include <ctime>
#include <utility>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(ExecutionContext, "ExecutionContext", 2 | VERSIONABLE_SCHEMA)

const std::wstring ExecutionContext::NEW_VALUE = L"NEW";
const std::wstring ExecutionContext::IN_PROGRESS_VALUE = L"IN_PROGRESS";
const std::wstring ExecutionContext::UP_VALUE = L"UP";
const std::wstring ExecutionContext::DOWN_VALUE = L"DOWN";
const std::wstring ExecutionContext::TIMED_OUT_VALUE = L"TIMED_OUT";

namespace {
// The status texts by status number.
const std::array<const std::wstring*, 5>& statusTexts()
{
    // The order must follow the Status values, since the position here is converted to a Status
    // and back.
    static const std::array<const std::wstring*, 5> texts { &ExecutionContext::NEW_VALUE,
        &ExecutionContext::IN_PROGRESS_VALUE, &ExecutionContext::UP_VALUE, &ExecutionContext::DOWN_VALUE,
        &ExecutionContext::TIMED_OUT_VALUE };
    return texts;
}
constexpr char CASCADE_RECORD[] = "Execution";
} // namespace

ExecutionContext::ExecutionContext()
    : m_time(now())
{
}

ExecutionContext::~ExecutionContext() = default;

CFileTime ExecutionContext::now()
{
    const auto sinceEpoch
        = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    // File time counts in units of 100 ns: one second, 1,000,000,000 ns, adds 10,000,000 ticks to
    // the 1970 base.
    return CFileTime { CFileTime::UNIX_EPOCH_TICKS + static_cast<std::uint64_t>(sinceEpoch.count() / 100) };
}

std::wstring ExecutionContext::getStatusAsString() const
{
    // A negative status turns into a huge index, so the one comparison below covers both ends of
    // the table.
    const auto index = static_cast<std::size_t>(m_status);
    return index < statusTexts().size() ? *statusTexts()[index] : std::wstring(L"UNKNOWN");
}

void ExecutionContext::setStatusAsString(std::wstring_view text)
{
    for (std::size_t i = 0; i < statusTexts().size(); ++i) {
        if (*statusTexts()[i] == text) {
            m_status = static_cast<Status>(i);
            return;
        }
    }
    // "UNKNOWN" is not in the table and ends here too; the status held before stays unchanged.
    throw GenericException(L"Invalid value passed as status: %s", text);
}

ExecutionContext* ExecutionContext::setCascade(std::int32_t itemId, std::unique_ptr<ExecutionContext> record)
{
    auto& slot = m_cascades[itemId];
    // The assignment destroys any earlier record of this item, so pointers returned for it before
    // become invalid.
    slot = std::move(record);
    return slot.get();
}

std::wstring ExecutionContext::substitute(std::wstring_view text) const
{
    std::wstring result(text);
    for (const auto& [name, value] : m_variables) {
        const std::wstring reference = L"${" + name + L"}";
        // The search goes on behind the inserted value, so a value holding its own reference
        // cannot loop forever. Later names still see inserted text: with a = "${b}" and b = "1",
        // "${a}" ends as "1", but a reference to a inside b's value stays as it is.
        for (std::size_t at = result.find(reference); at != std::wstring::npos;
             at = result.find(reference, at + value.size()))
            result.replace(at, reference.size(), value);
    }
    return result;
}

void ExecutionContext::writeTime(CXArchive& archive) const
{
    // Schema 2 keeps the full ticks; the older form below drops fractions of a second.
    if (writtenSchema(s_runtimeClass) >= 2) {
        archive.out(L"time", m_time);
        return;
    }
    // As older versions wrote it: seconds since 1970.
    archive.out(
        L"time", static_cast<std::int64_t>((m_time.ticks - CFileTime::UNIX_EPOCH_TICKS) / CFileTime::TICKS_PER_SECOND));
}

void ExecutionContext::readTime(CXArchive& archive)
{
    if (archive.getObjectSchema() >= 2) {
        archive.in(L"time", m_time);
        return;
    }
    // Older records hold seconds since 1970; they were kept as local calendar time.
    std::int64_t seconds = 0;
    archive.in(L"time", seconds);
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local {};
    localtime_r(&t, &local);
    // Reading the local calendar fields as UTC shifts the time by the zone's offset: one hour
    // ahead of UTC, 0 seconds becomes 01:00 and so 3600.
    const std::time_t asUtc = timegm(&local);
    m_time = CFileTime { CFileTime::UNIX_EPOCH_TICKS
        + static_cast<std::uint64_t>(static_cast<std::int64_t>(asUtc)) * CFileTime::TICKS_PER_SECOND };
}

void ExecutionContext::Serialize(CXArchive& archive)
{
    if (archive.isStoring()) {
        archive.out(L"id", m_id);
        archive.out(L"parentId", m_parentId);
        archive.out(L"itemId", m_itemId);
        writeTime(archive);
        archive.out(L"status", getStatusAsString());
        archive.out(L"iteration", m_iterationIndex);
        // The count is written even when it is 0, but the nested element only when there are
        // entries; loading relies on the count to know whether to enter it.
        archive.out(L"variableCount", static_cast<std::int32_t>(m_variables.size()));
        if (!m_variables.empty()) {
            archive.nest(L"variables");
            writeNameValuePairs(archive, m_variables);
            archive.unnest();
        }
        archive.out(L"cascadeCount", static_cast<std::int32_t>(m_cascades.size()));
        if (!m_cascades.empty()) {
            archive.nest(L"Cascades");
            for (const auto& [itemId, record] : m_cascades)
                archive.out(CASCADE_RECORD, record.get());
            archive.unnest();
        }
        return;
    }
    archive.in(L"id", m_id);
    archive.in(L"parentId", m_parentId);
    archive.in(L"itemId", m_itemId);
    readTime(archive);
    std::wstring status;
    archive.in(L"status", status);
    setStatusAsString(status);
    archive.in(L"iteration", m_iterationIndex);
    std::int32_t variableCount = 0;
    archive.in(L"variableCount", variableCount);
    // Cleared before the count is tested, so loading into a used record leaves no old variables
    // behind.
    m_variables.clear();
    if (variableCount > 0) {
        archive.nest(L"variables");
        readNameValuePairs(archive, m_variables, static_cast<std::uint32_t>(variableCount));
        archive.unnest();
    }
    std::int32_t cascadeCount = 0;
    archive.in(L"cascadeCount", cascadeCount);
    m_cascades.clear();
    if (cascadeCount > 0) {
        archive.nest(L"Cascades");
        // Stops at the count or at the last element present, whichever comes first.
        for (std::int32_t i = 0; i < cascadeCount && archive.hasElement(L"Execution"); ++i) {
            std::unique_ptr<Persistent> read;
            archive.in(L"Execution", "ExecutionContext", read);
            auto* record = dynamic_cast<ExecutionContext*>(read.get());
            if (!record)
                throw ArchiveException(ArchiveException::badClass, L"A cascade record is missing or of another kind");
            // Ownership is given up only after the cast has succeeded; until then the exception
            // above still destroys the object read.
            static_cast<void>(read.release());
            std::unique_ptr<ExecutionContext> owned(record);
            // The map key is not stored but taken from the record's own item id, so of two records
            // with the same id the later one remains.
            const std::int32_t itemId = owned->getItemId();
            m_cascades[itemId] = std::move(owned);
        }
        archive.unnest();
    }
}

} // namespace ostrel
