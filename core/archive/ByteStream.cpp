/*
 * Implements two byte streams: one copies to and from a vector at a movable position, the other
 * passes calls to a stdio file and turns failures into exceptions. A short read is normal and 0
 * marks the end, so readers loop. The memory stream has one position for both directions: seek
 * back before reading what was just written.
 */
#include "core/archive/ByteStream.h"

#include "base/GenericException.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace ostrel {

ByteStream::~ByteStream() = default;

std::size_t CByteArrayStream::read(void* buffer, std::size_t size)
{
    // seek may leave the position past the end; this test keeps the subtraction below from
    // wrapping round.
    if (size == 0 || m_position >= m_bytes->size())
        return 0;
    const std::size_t count = std::min<std::size_t>(size, m_bytes->size() - m_position);
    std::memcpy(buffer, m_bytes->data() + m_position, count);
    m_position += count;
    return count;
}

void CByteArrayStream::write(const void* data, std::size_t size)
{
    if (size == 0)
        return;
    if (m_position + size > m_bytes->size())
        m_bytes->resize(m_position + size); // new bytes, including any gap, are zero
    std::memcpy(m_bytes->data() + m_position, data, size);
    m_position += size;
}

// With 10 bytes, End and -3 give 7; Current from 2 with -5 gives 0.
std::uint64_t CByteArrayStream::seek(std::int64_t move, SeekOrigin origin)
{
    std::int64_t base = 0;
    if (origin == SeekOrigin::Current)
        base = static_cast<std::int64_t>(m_position);
    else if (origin == SeekOrigin::End)
        base = static_cast<std::int64_t>(m_bytes->size());
    const std::int64_t target = base + move;
    m_position = target < 0 ? 0 : static_cast<std::uint64_t>(target);
    return m_position;
}

std::vector<std::uint8_t> CByteArrayStream::detach()
{
    m_position = 0;
    return std::exchange(*m_bytes, {});
}

FileStream::FileStream(const std::filesystem::path& path, FileMode mode)
    : m_path(path)
    , m_file(std::fopen(path.c_str(), mode == FileMode::Read ? "rb" : "wb"))
{
    // Throwing here means the destructor does not run, so fclose never gets a null file.
    if (!m_file)
        throw GenericException(L"Cannot open the file %s: %s", path.wstring(), std::strerror(errno));
}

FileStream::~FileStream() { std::fclose(m_file); }

std::size_t FileStream::read(void* buffer, std::size_t size)
{
    const std::size_t count = std::fread(buffer, 1, size, m_file);
    // A short count alone is the normal end of the file; ferror tells a failure from it.
    if (count < size && std::ferror(m_file))
        throw GenericException(L"Cannot read the file %s: %s", m_path.wstring(), std::strerror(errno));
    return count;
}

void FileStream::write(const void* data, std::size_t size)
{
    if (std::fwrite(data, 1, size, m_file) != size)
        throw GenericException(L"Cannot write the file %s: %s", m_path.wstring(), std::strerror(errno));
}

// stdio buffers writes, so a full disk may show up only here.
void FileStream::flush()
{
    if (std::fflush(m_file) != 0)
        throw GenericException(L"Cannot write the file %s: %s", m_path.wstring(), std::strerror(errno));
}

} // namespace ostrel
