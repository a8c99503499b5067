/*
 * Converts between bytes and base64 text through two buffers that each call refills. Encoding
 * keeps a copy of the input in the decoded buffer and writes its text to the other; decoding first
 * copies the text without its white space into the encoded buffer, then reads it from there in
 * groups of four. Both directions therefore replace both results, and the input must not point
 * into this object's own buffers, since those are cleared along the way.
 */
#include "base/Base64Coder.h"

#include "base/Utf.h"

#include <algorithm>
#include <array>

namespace ostrel {

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both marks lie above 63, so one comparison with 64 tells them from real values.
constexpr std::uint8_t PAD_VALUE = 255;
constexpr std::uint8_t BAD_VALUE = 254;

// Each alphabet character, with or without its high bit, maps to its value; "=" to PAD_VALUE.
const std::array<std::uint8_t, 256>& decodeTable()
{
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t {};
        t.fill(BAD_VALUE);
        for (std::uint8_t i = 0; i < 64; ++i) {
            const auto c = static_cast<std::uint8_t>(ALPHABET[i]);
            t[c] = i;
            // "A" is 0x41, so 0xC1 decodes to 0 as well.
            t[c | 0x80] = i;
        }
        t['='] = PAD_VALUE;
        t['=' | 0x80] = PAD_VALUE;
        return t;
    }();
    return table;
}

// Rounds up past the size: 0 and 4095 give 4096, 4096 gives 8192.
std::size_t roundedCapacity(std::size_t size) { return ((size / 4096) + 1) * 4096; }

} // namespace

void Base64Coder::AllocEncode(std::size_t size)
{
    if (m_encoded.size() < size)
        m_encoded.resize(roundedCapacity(size));
    std::fill(m_encoded.begin(), m_encoded.end(), '\0');
    m_encodedLength = 0;
}

void Base64Coder::AllocDecode(std::size_t size)
{
    if (m_decoded.size() < size)
        m_decoded.resize(roundedCapacity(size));
    std::fill(m_decoded.begin(), m_decoded.end(), std::uint8_t { 0 });
    m_decodedLength = 0;
}

void Base64Coder::SetEncodeBuffer(const std::uint8_t* data, std::size_t size)
{
    AllocEncode(size);
    for (std::size_t i = 0; i < size; ++i)
        if (!_IsBadMimeChar(data[i]))
            m_encoded[m_encodedLength++] = static_cast<char>(data[i]);
}

void Base64Coder::Encode(const std::uint8_t* data, std::size_t size)
{
    AllocDecode(size);
    std::copy_n(data, size, m_decoded.begin());
    m_decodedLength = size;
    AllocEncode(size * 2 + 4); // 4/3 of the input and padding fit well within this
    char* out = m_encoded.data();
    std::size_t i = 0;
    // Three bytes make 24 bits, cut into four 6-bit indexes: 4D 61 6E gives 19, 22, 5, 46, which
    // is "TWFu".
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t v = (std::uint32_t { data[i] } << 16) | (std::uint32_t { data[i + 1] } << 8) | data[i + 2];
        *out++ = ALPHABET[(v >> 18) & 63];
        *out++ = ALPHABET[(v >> 12) & 63];
        *out++ = ALPHABET[(v >> 6) & 63];
        *out++ = ALPHABET[v & 63];
    }
    // One byte left gives two characters and "==" (4D becomes "TQ=="); two give three and "=" (4D
    // 61 becomes "TWE=").
    if (const std::size_t rest = size - i; rest > 0) {
        std::uint32_t v = std::uint32_t { data[i] } << 16;
        if (rest == 2)
            v |= std::uint32_t { data[i + 1] } << 8;
        *out++ = ALPHABET[(v >> 18) & 63];
        *out++ = ALPHABET[(v >> 12) & 63];
        *out++ = rest == 2 ? ALPHABET[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
    m_encodedLength = static_cast<std::size_t>(out - m_encoded.data());
}

void Base64Coder::Encode(std::wstring_view text)
{
    const std::u16string units = toUtf16(text);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(units.size() * 2);
    // Splitting by value keeps the byte order the same on any machine: L"A" becomes 41 00, then
    // "QQA=".
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    Encode(bytes.data(), bytes.size());
}

void Base64Coder::Decode(const std::uint8_t* data, std::size_t size)
{
    SetEncodeBuffer(data, size);
    const auto& table = decodeTable();
    const std::size_t length = m_encodedLength;
    // Room for the full groups and a partial last one: 7 characters need 5 bytes and get 6.
    AllocDecode(length / 4 * 3 + 3);
    const auto* in = reinterpret_cast<const std::uint8_t*>(m_encoded.data());
    std::uint8_t* out = m_decoded.data();
    // A value that is not in the alphabet (bad character, or padding) contributes 0 bits.
    const auto value = [&](std::size_t at) -> std::uint32_t {
        const std::uint8_t v = table[in[at]];
        return v >= 64 ? 0 : v;
    };
    std::size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        const std::uint32_t v = (value(i) << 18) | (value(i + 1) << 12) | (value(i + 2) << 6) | value(i + 3);
        // Each "=" in the last two places takes off one byte: "TQ==" yields one, "TWE=" two. The
        // loop goes on after padding, so padded pieces laid end to end all decode.
        std::size_t count = 3;
        if (table[in[i + 2]] == PAD_VALUE)
            --count;
        if (table[in[i + 3]] == PAD_VALUE)
            --count;
        const std::uint8_t group[3]
            = { static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v) };
        out = std::copy_n(group, count, out);
    }
    // Text that lacks its padding: two characters left yield one byte, three yield two. A single
    // one holds just 6 bits, too few for a byte, and is dropped.
    if (const std::size_t rest = length - i; rest > 1) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k)
            v = (v << 6) | (k < rest ? value(i + k) : 0);
        const std::uint8_t group[3]
            = { static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v) };
        out = std::copy_n(group, rest - 1, out);
    }
    m_decodedLength = static_cast<std::size_t>(out - m_decoded.data());
}

void Base64Coder::Decode(std::string_view text)
{
    Decode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

} // namespace ostrel
