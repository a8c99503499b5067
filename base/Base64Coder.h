#pragma once
// The base64 coder of the XML archive: the standard alphabet with "=" padding, no line breaks
// when encoding; when decoding, white space and line breaks are skipped, the high bit of each
// character is ignored and the decoded length counts the padding exactly, so bytes read back
// are exactly the bytes written. Characters outside the alphabet decode as 0 bits; nothing is
// reported as an error. Not shared between threads; the decode table is built once, safely.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class Base64Coder {
public:
    Base64Coder() = default;

    void Encode(const std::uint8_t* data, std::size_t size);
    // Encodes the text's UTF-16 code units, two bytes each, low byte first, no terminator.
    void Encode(std::wstring_view text);
    void Decode(const std::uint8_t* data, std::size_t size);
    void Decode(std::string_view text);

    // Results of the last Encode / Decode. The buffers are followed by a zero byte.
    [[nodiscard]] const std::uint8_t* DecodedMessage() const { return m_decoded.data(); }
    [[nodiscard]] std::size_t DecodedLength() const { return m_decodedLength; }
    [[nodiscard]] const char* EncodedMessage() const { return m_encoded.data(); }
    [[nodiscard]] std::size_t EncodedLength() const { return m_encodedLength; }
    [[nodiscard]] std::string_view encoded() const { return { m_encoded.data(), m_encodedLength }; }

    // Whether the character is left out when decoding (bell to carriage return, and the blank).
    [[nodiscard]] static bool _IsBadMimeChar(std::uint8_t c) { return (c >= 7 && c <= 13) || c == 32; }

private:
    // Buffers only grow, in steps of 4096 bytes; each request zero-fills and resets the length.
    void AllocEncode(std::size_t size);
    void AllocDecode(std::size_t size);
    void SetEncodeBuffer(const std::uint8_t* data, std::size_t size);

    std::vector<std::uint8_t> m_decoded;
    std::vector<char> m_encoded;
    std::size_t m_decodedLength = 0;
    std::size_t m_encodedLength = 0;
};

} // namespace ostrel
