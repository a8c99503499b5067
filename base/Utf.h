#pragma once
// Conversions between UTF-8, UTF-16 and UTF-32 with the exact results of the classic reference
// converters (cursors stop before the offending unit; lenient mode passes unpaired surrogates),
// and the text helpers built on them. Model text is std::wstring (UTF-32 here); files hold
// UTF-16 code units or UTF-8 bytes, and an unpaired surrogate read from a file is kept in the
// std::wstring as that code unit so that it can be written back unchanged.

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

enum ConversionResult { conversionOK = 0, sourceExhausted = 1, targetExhausted = 2, sourceIllegal = 3 };
enum ConversionFlags { strictConversion = 0, lenientConversion = 1 };

ConversionResult ConvertUTF8toUTF16(const std::uint8_t** sourceStart, const std::uint8_t* sourceEnd,
    char16_t** targetStart, char16_t* targetEnd, ConversionFlags flags);
ConversionResult ConvertUTF16toUTF8(const char16_t** sourceStart, const char16_t* sourceEnd, std::uint8_t** targetStart,
    std::uint8_t* targetEnd, ConversionFlags flags);
// Whether the sequence at source is complete before sourceEnd and well-formed.
[[nodiscard]] bool isLegalUTF8Sequence(const std::uint8_t* source, const std::uint8_t* sourceEnd);

// Appends one character as UTF-8; a surrogate takes its own three-byte form, values above
// U+10FFFF become U+FFFD.
void appendUtf8(std::string& out, char32_t ch);

// Model text as UTF-16 code units: characters above U+FFFF become surrogate pairs, a lone
// surrogate stays one unit. Values above U+10FFFF become U+FFFD.
[[nodiscard]] std::u16string toUtf16(std::wstring_view text);
// UTF-16 code units as model text: pairs are joined, lone surrogates are kept as they are.
[[nodiscard]] std::wstring fromUtf16(std::u16string_view units);

// Text as UTF-8 in lenient mode (a lone surrogate in its own three-byte form). A result other
// than conversionOK is logged as a warning and what was converted up to there is returned.
[[nodiscard]] std::string toUtf8Lenient(std::wstring_view text, ConversionResult* result = nullptr);

// How utf8ToWide treats the three-byte form of a surrogate (ED A0..BF xx).
enum class EncodedSurrogates { Stop, Keep };
// UTF-8 bytes as model text. Conversion stops silently at the first ill-formed or incomplete
// sequence, returning the text before it. With EncodedSurrogates::Keep, the three-byte form of
// a surrogate (written by toUtf8Lenient for a lone surrogate) reads back as that surrogate.
[[nodiscard]] std::wstring utf8ToWide(std::string_view bytes, EncodedSurrogates surrogates = EncodedSurrogates::Stop);

} // namespace ostrel
