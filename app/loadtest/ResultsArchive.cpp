#include "app/loadtest/ResultsArchive.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace ostrel {

namespace {

constexpr std::uint16_t NEW_CLASS_TAG = 0xFFFF;
constexpr std::size_t CLASS_RECORD_HEAD = 6; // tag, schema, name length
constexpr std::uint16_t MAX_CLASS_NAME = 64; // the base archive refuses longer names itself

std::uint16_t peek16(const char* at)
{
    std::uint16_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

ResultsArchive::ResultsArchive(ByteStream& stream, ClassFilter allowed, std::size_t bufferSize)
    : CXArchive(stream, ArchiveMode::Load, bufferSize)
    , m_allowed(std::move(allowed))
{
}

void ResultsArchive::readObject(std::wstring_view name, const char* className, Ownership ownership, ObjectSlot& slot)
{
    // Look at a new class record without consuming it; the base reads it again. Classes seen
    // before on this connection were checked when their record came.
    if (isLoading() && fillBuffer(CLASS_RECORD_HEAD) >= CLASS_RECORD_HEAD && peek16(readPosition()) == NEW_CLASS_TAG) {
        const std::uint16_t length = peek16(readPosition() + 4);
        if (length < MAX_CLASS_NAME && fillBuffer(CLASS_RECORD_HEAD + length) >= CLASS_RECORD_HEAD + length) {
            const std::string stored(readPosition() + CLASS_RECORD_HEAD, length);
            if (!m_allowed(stored))
                throw ArchiveException(
                    ArchiveException::badClass, format(L"Objects of the class %s are not accepted here", stored));
        }
    }
    CXArchive::readObject(name, className, ownership, slot);
}

} // namespace ostrel
