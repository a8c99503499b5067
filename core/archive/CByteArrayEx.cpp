/*
 * Collects output bytes in one vector, taken over from a memory stream or appended; wide text is
 * turned into UTF-8 before it is added.
 */
#include "core/archive/CByteArrayEx.h"

#include "core/archive/ByteStream.h"
#include "base/Utf.h"

namespace ostrel {

CByteArrayEx::CByteArrayEx(CByteArrayStream& stream)
    : m_bytes(stream.detach())
{
}

void CByteArrayEx::AddUTF8(std::wstring_view text) { Add(toUtf8Lenient(text)); }

void CByteArrayEx::Add(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    m_bytes.insert(m_bytes.end(), data, data + bytes.size());
}

} // namespace ostrel
