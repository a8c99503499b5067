#pragma once
// The byte buffer that every document and report writer fills and its caller saves or sends:
// appends of UTF-8 text, of printf-style formatted text and of raw 8-bit text. The storage is a
// std::vector, so adopting a memory stream's bytes or handing them on is a move, never a copy,
// and nothing is freed twice.

#include "base/Text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

class CByteArrayStream;

class CByteArrayEx {
public:
    CByteArrayEx() = default;
    // Takes over the bytes (the vector is left empty).
    explicit CByteArrayEx(std::vector<std::uint8_t>&& bytes) noexcept
        : m_bytes(std::move(bytes))
    {
    }
    // Takes over a memory stream's bytes; the stream is empty afterwards.
    explicit CByteArrayEx(CByteArrayStream& stream);
    // The text's UTF-8 bytes.
    explicit CByteArrayEx(std::wstring_view text) { AddUTF8(text); }

    // Appends the text as UTF-8 (lenient: a lone surrogate in its three-byte form), no terminator.
    void AddUTF8(std::wstring_view text);
    // Formats printf-style (see ostrel::format) and appends the result as UTF-8.
    template <typename... Args> void AddFormat(std::wstring_view fmt, const Args&... args)
    {
        AddUTF8(format(fmt, args...));
    }
    // Appends 8-bit text as it is.
    void Add(std::string_view bytes);
    void Add(const std::uint8_t* data, std::size_t size) { m_bytes.insert(m_bytes.end(), data, data + size); }

    // Hands the storage to the caller and leaves the array empty.
    [[nodiscard]] std::vector<std::uint8_t> Detach() noexcept { return std::exchange(m_bytes, {}); }

    [[nodiscard]] const std::uint8_t* data() const noexcept { return m_bytes.data(); }
    [[nodiscard]] std::size_t size() const noexcept { return m_bytes.size(); }
    [[nodiscard]] bool empty() const noexcept { return m_bytes.empty(); }
    [[nodiscard]] std::vector<std::uint8_t>& bytes() noexcept { return m_bytes; }
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const noexcept { return m_bytes; }
    [[nodiscard]] std::string_view view() const noexcept
    {
        return { reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size() };
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

} // namespace ostrel
