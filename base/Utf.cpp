/*
 * Converts between UTF-8, UTF-16 and wide text, one character at a time by way of its code point.
 * The two pointer-based converters share one loop: a reader takes a character from the source, a
 * writer puts it into the target, and the caller's cursors are stored back whether the loop
 * finished or stopped early. The string functions work on whole texts: wide text reaches UTF-8 by
 * way of UTF-16 and the pointer-based converter, while UTF-8 is decoded straight to wide text with
 * the same table and validity check. Bytes must pass a check before they are decoded, because the
 * decoder itself tests nothing.
 */
#include "base/Utf.h"

#include "base/Logging.h"

#include <algorithm>
#include <vector>

namespace ostrel {

namespace {

constexpr char32_t UNI_REPLACEMENT_CHAR = 0xFFFD;
constexpr char32_t UNI_MAX_BMP = 0xFFFF;
constexpr char32_t UNI_MAX_UTF16 = 0x10FFFF;
constexpr char32_t UNI_MAX_LEGAL_UTF32 = 0x10FFFF;
constexpr char32_t UNI_SUR_HIGH_START = 0xD800;
constexpr char32_t UNI_SUR_HIGH_END = 0xDBFF;
constexpr char32_t UNI_SUR_LOW_START = 0xDC00;
constexpr char32_t UNI_SUR_LOW_END = 0xDFFF;
constexpr int halfShift = 10;
// First code point that needs a surrogate pair. Subtracting it from U+10000..U+10FFFF leaves at
// most 0xFFFFF, twenty bits, which halfShift and halfMask split into ten for each surrogate.
constexpr char32_t halfBase = 0x0010000;
constexpr char32_t halfMask = 0x3FF;

// Number of trailing bytes after a UTF-8 lead byte (5- and 6-byte forms are never legal).
constexpr std::uint8_t trailingBytesForUTF8[256]
    = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
          1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5 };

// Indexed by the number of trailing bytes. Each entry is the sum of the lead and continuation
// marker bits after decodeUTF8 has shifted them into place, so one subtraction removes them all.
constexpr char32_t offsetsFromUTF8[6]
    = { 0x00000000UL, 0x00003080UL, 0x000E2080UL, 0x03C82080UL, 0xFA082080UL, 0x82082080UL };
// Indexed by the total length of the sequence, not by the trailing bytes: entry 1 leaves ASCII
// unmarked, entry 3 gives 0xE0.
constexpr std::uint8_t firstByteMark[7] = { 0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC };

// Checks one sequence whose length was derived from its lead byte; the caller must have made sure
// that many bytes are readable. The cases fall through from the last byte back to the first, so
// each length runs only the checks it needs. Lengths 5 and 6, which the table can yield, end in
// the default case.
bool isLegalUTF8(const std::uint8_t* source, int length)
{
    std::uint8_t a = 0;
    const std::uint8_t* srcptr = source + length;
    switch (length) {
    default:
        return false;
    case 4:
        if ((a = (*--srcptr)) < 0x80 || a > 0xBF)
            return false;
        [[fallthrough]];
    case 3:
        if ((a = (*--srcptr)) < 0x80 || a > 0xBF)
            return false;
        [[fallthrough]];
    case 2:
        if ((a = (*--srcptr)) < 0x80 || a > 0xBF)
            return false;
        // Here a holds the second byte, whose range is narrower after some lead bytes. Below A0
        // after E0, or below 90 after F0, the form is longer than needed; above 9F after ED it is
        // a surrogate; above 8F after F4 it is past U+10FFFF.
        switch (*source) {
        case 0xE0:
            if (a < 0xA0)
                return false;
            break;
        case 0xED:
            if (a > 0x9F)
                return false;
            break;
        case 0xF0:
            if (a < 0x90)
                return false;
            break;
        case 0xF4:
            if (a > 0x8F)
                return false;
            break;
        default:
            if (a < 0x80)
                return false;
        }
        [[fallthrough]];
    case 1:
        // Refuses a continuation byte in the lead position, for which the table also says 0
        // trailing bytes, and C0 and C1, which could only start overlong forms of ASCII.
        if (*source >= 0x80 && *source < 0xC2)
            return false;
    }
    return *source <= 0xF4;
}

// Decodes one well-formed sequence of extraBytes + 1 bytes (already validated).
char32_t decodeUTF8(const std::uint8_t*& source, int extraBytes)
{
    char32_t ch = 0;
    // Adds the bytes with their marker bits still in and takes those off at the end. For C3 A9:
    // (0xC3 << 6) + 0xA9 = 0x3169, less 0x3080 gives 0xE9. The source ends up just behind the
    // sequence.
    for (int i = 0; i < extraBytes; ++i) {
        ch += *source++;
        ch <<= 6;
    }
    ch += *source++;
    return ch - offsetsFromUTF8[extraBytes];
}

// Writes ch as UTF-8 (ch at most 0x10FFFF, or a surrogate in lenient mode). False when the
// target has no room; nothing is written then.
bool encodeUTF8(char32_t ch, std::uint8_t*& target, std::uint8_t* targetEnd)
{
    int bytesToWrite = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
    // The length chosen above would be 4 for such a value, so it is set to the 3 bytes of U+FFFD
    // together with the character.
    if (ch > UNI_MAX_LEGAL_UTF32) {
        bytesToWrite = 3;
        ch = UNI_REPLACEMENT_CHAR;
    }
    if (targetEnd - target < bytesToWrite)
        return false;
    // Jumps to the end of the sequence and fills it backwards, since the lowest six bits belong in
    // the last byte. U+20AC gives AC, then 82, and the remaining 2 joins the mark 0xE0 as E2. The
    // cursor is then back at the start, hence the second addition below.
    target += bytesToWrite;
    constexpr char32_t byteMask = 0xBF;
    constexpr char32_t byteMark = 0x80;
    switch (bytesToWrite) {
    case 4:
        *--target = static_cast<std::uint8_t>((ch | byteMark) & byteMask);
        ch >>= 6;
        [[fallthrough]];
    case 3:
        *--target = static_cast<std::uint8_t>((ch | byteMark) & byteMask);
        ch >>= 6;
        [[fallthrough]];
    case 2:
        *--target = static_cast<std::uint8_t>((ch | byteMark) & byteMask);
        ch >>= 6;
        [[fallthrough]];
    case 1:
        *--target = static_cast<std::uint8_t>(ch | firstByteMark[bytesToWrite]);
    }
    target += bytesToWrite;
    return true;
}

// One range test covers both halves, because the low surrogates begin right after the last high
// one.
bool isSurrogate(char32_t ch) { return ch >= UNI_SUR_HIGH_START && ch <= UNI_SUR_LOW_END; }

// Reads one character of UTF-16 (a pair joined); on a failure the source does not move.
ConversionResult nextUTF16(const char16_t*& source, const char16_t* sourceEnd, ConversionFlags flags, char32_t& ch)
{
    ch = *source;
    if (ch >= UNI_SUR_HIGH_START && ch <= UNI_SUR_HIGH_END) {
        // A high surrogate in last place is reported as exhausted in both modes, as its partner
        // may follow in the next buffer. Lenient mode therefore passes an unpaired high surrogate
        // only when another unit comes after it.
        if (source + 1 >= sourceEnd)
            return sourceExhausted;
        const char32_t ch2 = source[1];
        if (ch2 >= UNI_SUR_LOW_START && ch2 <= UNI_SUR_LOW_END) {
            // Joins the two ten-bit halves: D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 =
            // 0x1F600.
            ch = ((ch - UNI_SUR_HIGH_START) << halfShift) + (ch2 - UNI_SUR_LOW_START) + halfBase;
            source += 2;
            return conversionOK;
        }
        if (flags == strictConversion)
            return sourceIllegal;
    } else if (flags == strictConversion && ch >= UNI_SUR_LOW_START && ch <= UNI_SUR_LOW_END) {
        return sourceIllegal;
    }
    ++source;
    return conversionOK;
}

// Reads one well-formed UTF-8 sequence; on a failure the source does not move.
ConversionResult nextUTF8(const std::uint8_t*& source, const std::uint8_t* sourceEnd, char32_t& ch)
{
    const int extraBytesToRead = trailingBytesForUTF8[*source];
    // Must come before the legality check, which reads the whole sequence. A sequence cut off by
    // the end thus counts as exhausted even if the bytes present are already wrong.
    if (extraBytesToRead >= sourceEnd - source)
        return sourceExhausted;
    if (!isLegalUTF8(source, extraBytesToRead + 1))
        return sourceIllegal;
    ch = decodeUTF8(source, extraBytesToRead);
    return conversionOK;
}

// Expects at most U+10FFFF, which nextUTF8 guarantees. A pair is written whole or not at all, so
// the target never ends in half a character.
bool putUTF16(char32_t ch, char16_t*& target, char16_t* targetEnd)
{
    if (ch <= UNI_MAX_BMP) {
        if (target >= targetEnd)
            return false;
        *target++ = static_cast<char16_t>(ch);
        return true;
    }
    if (targetEnd - target < 2)
        return false;
    ch -= halfBase;
    *target++ = static_cast<char16_t>((ch >> halfShift) + UNI_SUR_HIGH_START);
    *target++ = static_cast<char16_t>((ch & halfMask) + UNI_SUR_LOW_START);
    return true;
}

// The loop all converters share: the cursors stop before the character that failed to read or
// did not fit.
template <typename Source, typename Target, typename Next, typename Put> ConversionResult convert(
    const Source** sourceStart, const Source* sourceEnd, Target** targetStart, Target* targetEnd, Next next, Put put)
{
    ConversionResult result = conversionOK;
    const Source* source = *sourceStart;
    Target* target = *targetStart;
    // The readers look at the first unit without a check, so this condition is what protects them
    // from an empty source.
    while (source < sourceEnd) {
        const Source* oldSource = source;
        char32_t ch = 0;
        if ((result = next(source, sourceEnd, ch)) != conversionOK)
            break;
        if (!put(ch, target, targetEnd)) {
            // The reader has already moved on; stepping back lets the caller resume with this
            // character once there is more room.
            source = oldSource;
            result = targetExhausted;
            break;
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

} // namespace

ConversionResult ConvertUTF16toUTF8(const char16_t** sourceStart, const char16_t* sourceEnd, std::uint8_t** targetStart,
    std::uint8_t* targetEnd, ConversionFlags flags)
{
    // Binds the flags, because the shared loop calls its reader without them.
    const auto next
        = [flags](const char16_t*& s, const char16_t* e, char32_t& ch) { return nextUTF16(s, e, flags, ch); };
    return convert(sourceStart, sourceEnd, targetStart, targetEnd, next, encodeUTF8);
}

bool isLegalUTF8Sequence(const std::uint8_t* source, const std::uint8_t* sourceEnd)
{
    // An empty range has no lead byte to look up, so it is answered before the table is read.
    if (source >= sourceEnd)
        return false;
    const int length = trailingBytesForUTF8[*source] + 1;
    if (length > sourceEnd - source)
        return false;
    return isLegalUTF8(source, length);
}

// UTF-8 that is well-formed never decodes to a surrogate or past U+10FFFF, so the flag has
// nothing to decide here.
ConversionResult ConvertUTF8toUTF16(const std::uint8_t** sourceStart, const std::uint8_t* sourceEnd,
    char16_t** targetStart, char16_t* targetEnd, ConversionFlags)
{
    return convert(sourceStart, sourceEnd, targetStart, targetEnd, nextUTF8, putUTF16);
}

void appendUtf8(std::string& out, char32_t ch)
{
    std::uint8_t bytes[4];
    std::uint8_t* end = bytes;
    encodeUTF8(ch, end, bytes + 4); // always fits: four bytes at most
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end - bytes));
}

std::u16string toUtf16(std::wstring_view text)
{
    // Text inside the basic plane (nearly all text) is its own UTF-16: one unit per character.
    if (std::all_of(text.begin(), text.end(), [](wchar_t wc) { return static_cast<std::uint32_t>(wc) <= UNI_MAX_BMP; }))
        return std::u16string(text.begin(), text.end());
    std::u16string units;
    units.reserve(text.size());
    for (const wchar_t wc : text) {
        // Going through the unsigned type turns a negative wchar_t into a value above U+10FFFF,
        // which then becomes U+FFFD.
        auto ch = static_cast<char32_t>(static_cast<std::uint32_t>(wc));
        if (ch <= UNI_MAX_BMP) {
            units += static_cast<char16_t>(ch); // lone surrogates pass through unchanged
        } else if (ch > UNI_MAX_UTF16) {
            units += static_cast<char16_t>(UNI_REPLACEMENT_CHAR);
        } else {
            ch -= halfBase;
            units += static_cast<char16_t>((ch >> halfShift) + UNI_SUR_HIGH_START);
            units += static_cast<char16_t>((ch & halfMask) + UNI_SUR_LOW_START);
        }
    }
    return units;
}

std::wstring fromUtf16(std::u16string_view units)
{
    // Without a high surrogate no two units combine: one character per unit.
    if (std::none_of(units.begin(), units.end(),
            [](char16_t unit) { return unit >= UNI_SUR_HIGH_START && unit <= UNI_SUR_HIGH_END; }))
        return std::wstring(units.begin(), units.end());
    std::wstring text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t ch = units[i];
        // A high surrogate in last place has no partner to look at and is kept as a single
        // character.
        if (ch >= UNI_SUR_HIGH_START && ch <= UNI_SUR_HIGH_END && i + 1 < units.size()) {
            const char32_t ch2 = units[i + 1];
            if (ch2 >= UNI_SUR_LOW_START && ch2 <= UNI_SUR_LOW_END) {
                ch = ((ch - UNI_SUR_HIGH_START) << halfShift) + (ch2 - UNI_SUR_LOW_START) + halfBase;
                ++i;
            }
        }
        text += static_cast<wchar_t>(ch);
    }
    return text;
}

std::string toUtf8Lenient(std::wstring_view text, ConversionResult* resultOut)
{
    static log4cpp::Category& utfLog = logCategory("MiscUtils");
    const std::u16string units = toUtf16(text);
    // Ample room: a single unit takes at most three bytes and a pair four, so targetExhausted
    // can't occur. The surplus is cut off after the conversion.
    std::string out(units.size() * 4, '\0');
    const char16_t* source = units.data();
    auto* const begin = reinterpret_cast<std::uint8_t*>(out.data());
    std::uint8_t* target = begin;
    const ConversionResult result
        = ConvertUTF16toUTF8(&source, source + units.size(), &target, begin + out.size(), lenientConversion);
    out.resize(static_cast<std::size_t>(target - begin));
    if (result != conversionOK)
        logWarn(utfLog, L"UTF8 conversion resulted in status other than OK (%d)", static_cast<int>(result));
    else
        logDebug(utfLog, L"Converted %d utf16 chars with result %d", units.size(), 0);
    if (resultOut)
        *resultOut = result;
    return out;
}

std::wstring utf8ToWide(std::string_view bytes, EncodedSurrogates surrogates)
{
    std::wstring text;
    // Enough for the whole text, since each character uses up at least one byte.
    text.reserve(bytes.size());
    const auto* source = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::uint8_t* const end = source + bytes.size();
    while (source < end) {
        if (*source < 0x80) { // the common case, without the table walk
            text += static_cast<wchar_t>(*source++);
            continue;
        }
        const int extra = trailingBytesForUTF8[*source];
        if (extra >= end - source)
            break;
        // Tested before isLegalUTF8, which refuses these bytes. The length check above has made
        // source[2] readable. ED A0 80 decodes to D800.
        if (surrogates == EncodedSurrogates::Keep && extra == 2 && source[0] == 0xED && source[1] >= 0xA0
            && source[1] <= 0xBF && (source[2] & 0xC0) == 0x80) {
            text += static_cast<wchar_t>(decodeUTF8(source, 2));
            continue;
        }
        if (!isLegalUTF8(source, extra + 1))
            break;
        text += static_cast<wchar_t>(decodeUTF8(source, extra));
    }
    // Pairs of encoded surrogates (written for a character above U+FFFF split in UTF-16) join up.
    if (surrogates == EncodedSurrogates::Keep) {
        // Goes back through UTF-16 so that fromUtf16 can join neighbours: ED A0 BD ED B8 80 was
        // read as D83D and DE00 and becomes U+1F600. Characters already above U+FFFF are split
        // first, as a single unit can't hold them.
        std::u16string units;
        bool hasSurrogate = false;
        for (const wchar_t wc : text)
            hasSurrogate = hasSurrogate || isSurrogate(static_cast<char32_t>(wc));
        if (hasSurrogate) {
            for (const wchar_t wc : text) {
                if (static_cast<char32_t>(wc) > UNI_MAX_BMP)
                    units += toUtf16(std::wstring_view(&wc, 1));
                else
                    units += static_cast<char16_t>(wc);
            }
            return fromUtf16(units);
        }
    }
    return text;
}

} // namespace ostrel
