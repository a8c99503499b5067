/*
 * Pins down, byte for byte, what the Base64 coder, the UTF-8 and UTF-16 converters, the code page
 * helpers and the byte array classes return. Expected values are mostly spelled out as escaped
 * literals, so a change in byte order, surrogate handling or padding shows as a concrete mismatch.
 * Two small helpers build a fresh coder per call, so no state carries over between Base64 cases.
 */
#include "base/Base64Coder.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CByteArrayEx.h"
#include "base/CodePage.h"
#include "base/Utf.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {
// Also checks on each call that a zero byte follows the encoded text, just outside the counted
// length.
std::string encode(std::string_view bytes)
{
    Base64Coder coder;
    coder.Encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(coder.EncodedMessage()[coder.EncodedLength()], '\0');
    return std::string(coder.encoded());
}
// Uses pointer and length together, since decoded data may hold zero bytes: "AP/+" gives 00 FF FE,
// which a C string would show as empty.
std::string decode(std::string_view text)
{
    Base64Coder coder;
    coder.Decode(text);
    return std::string(reinterpret_cast<const char*>(coder.DecodedMessage()), coder.DecodedLength());
}
} // namespace

TEST(Base64Coder, FollowsTheStandardVectorsBothWays)
{
    // The last vector needs an explicit length because its first byte is zero. Its bits 000000
    // 001111 111111 111110 are 0, 15, 63 and 62, so it covers both '/' and '+'.
    const std::pair<std::string, std::string> vectors[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
        { std::string("\0\xFF\xFE", 3), "AP/+" },
    };
    for (const auto& [bytes, text] : vectors) {
        SCOPED_TRACE(text);
        EXPECT_EQ(encode(bytes), text);
        EXPECT_EQ(decode(text), bytes);
    }
}

TEST(Base64Coder, DecodingSkipsWhiteSpaceIgnoresTheHighBitAndCountsUnpaddedGroups)
{
    std::string data;
    // Multiples of 7 cut to a byte give 200 different values. They encode to 268 characters, the
    // last one padding, which the loop below wraps into four lines of at most 76.
    for (int i = 0; i < 200; ++i)
        data += static_cast<char>(i * 7);
    const std::string text = encode(data);
    std::string wrapped;
    for (std::size_t i = 0; i < text.size(); i += 76)
        wrapped += text.substr(i, 76) + "\r\n";
    EXPECT_EQ(decode(wrapped), data);
    EXPECT_EQ(decode(" Zm9v\tYmFy \x0B"), "foobar");
    EXPECT_EQ(decode("\xDAm9v"), "foo"); // 'Z' with its high bit set
    EXPECT_EQ(decode("Zm9vYg"), "foob"); // unpadded final group of two characters
    EXPECT_EQ(decode("Zm9vYmE"), "fooba"); // and of three
    EXPECT_EQ(decode("Z"), ""); // a single character gives nothing
    // Wide text encodes its UTF-16 code units, low byte first.
    Base64Coder coder;
    coder.Encode(std::wstring_view(L"A\u20AC"));
    EXPECT_EQ(coder.encoded(), encode(std::string("A\0\xAC\x20", 4)));
}

TEST(Utf, ConvertersMatchTheReferenceResults)
{
    struct Case {
        const char* what;
        std::u16string units;
        std::string utf8;
        ConversionResult result;
    };
    const Case cases[] = {
        { "plain", u"ab", "ab", conversionOK },
        { "two and three bytes", u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC", conversionOK },
        { "pair", u"\U0001F600", "\xF0\x9F\x98\x80", conversionOK },
        { "lone low surrogate in the middle", std::u16string { u'a', char16_t(0xDC00), u'b' },
            "a\xED\xB0\x80"
            "b",
            conversionOK },
        { "trailing high surrogate", std::u16string { u'a', char16_t(0xD800) }, "a", sourceExhausted },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A code unit needs at most three bytes of UTF-8, so four per unit leaves room and a full
        // target can't be the reason a case stops.
        std::string out(c.units.size() * 4, '\0');
        const char16_t* source = c.units.data();
        auto* target = reinterpret_cast<std::uint8_t*>(out.data());
        const auto* begin = target;
        // The call moves source and target forward, so the distance from begin is the length
        // written even when it stops early. With the trailing high surrogate that is 1, just the
        // 'a'.
        EXPECT_EQ(ConvertUTF16toUTF8(&source, source + c.units.size(), &target, target + out.size(), lenientConversion),
            c.result);
        out.resize(static_cast<std::size_t>(target - begin));
        EXPECT_EQ(out, c.utf8);
    }
    // UTF-8 is validated under both flags: overlong forms and encoded surrogates stop it.
    for (const std::string bad : { "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80" }) {
        std::u16string out(8, u'\0');
        const auto* source = reinterpret_cast<const std::uint8_t*>(bad.data());
        char16_t* target = out.data();
        EXPECT_EQ(
            ConvertUTF8toUTF16(&source, source + bad.size(), &target, target + 8, lenientConversion), sourceIllegal);
        EXPECT_FALSE(isLegalUTF8Sequence(reinterpret_cast<const std::uint8_t*>(bad.data()),
            reinterpret_cast<const std::uint8_t*>(bad.data()) + bad.size()));
    }
}

TEST(Utf, WideHelpersKeepLoneSurrogatesAndStopAtIllFormedInput)
{
    const std::wstring lone = { L'a', static_cast<wchar_t>(0xDC00), L'b' };
    ConversionResult result = sourceIllegal;
    EXPECT_EQ(toUtf8Lenient(lone, &result),
        "a\xED\xB0\x80"
        "b");
    EXPECT_EQ(result, conversionOK);
    EXPECT_EQ(toUtf8Lenient(std::wstring { L'a', static_cast<wchar_t>(0xD800) }, &result), "a");
    EXPECT_EQ(result, sourceExhausted);
    EXPECT_EQ(utf8ToWide("ab\xE2\x82"), L"ab"); // ends inside a sequence
    EXPECT_EQ(utf8ToWide("ab\xFF"
                         "cd"),
        L"ab"); // stops at an ill-formed byte
    EXPECT_EQ(utf8ToWide("a\xED\xB0\x80"
                         "b"),
        L"a"); // strict about encoded surrogates ...
    EXPECT_EQ(utf8ToWide("a\xED\xB0\x80"
                         "b",
                  EncodedSurrogates::Keep),
        lone); // ... unless asked to keep them
    // Two three-byte sequences, D83D and DE00, join into the single code point 1F600. The expected
    // string holds it in one wchar_t, which takes a 32-bit wchar_t.
    EXPECT_EQ(utf8ToWide("\xED\xA0\xBD\xED\xB8\x80", EncodedSurrogates::Keep), std::wstring(1, wchar_t(0x1F600)));
    EXPECT_EQ(fromUtf16(toUtf16(L"x\U0001F600y")), L"x\U0001F600y");
}

TEST(CodePage, WindowsTwelveFiftyTwoRoundTripsEveryByte)
{
    std::string all;
    // Starts at 1, so byte b sits at index b - 1 in both strings; hence the 0x80 - 1 and 0xE9 - 1
    // below.
    for (int i = 1; i < 256; ++i)
        all += static_cast<char>(i);
    const std::wstring wide = ansiToWide(all);
    ASSERT_EQ(wide.size(), all.size());
    EXPECT_EQ(wide[0x80 - 1], L'\u20AC');
    EXPECT_EQ(wide[0xE9 - 1], L'\u00E9');
    EXPECT_EQ(wideToAnsi(wide), all);
    EXPECT_EQ(wideToAnsi(L"a\u4E2Db"), "a?b"); // not in the code page
}

TEST(CByteArrayStream, SeeksWritesAndReadsLikeTheStreamItStandsFor)
{
    CByteArrayStream stream;
    EXPECT_EQ(stream.seek(5, SeekOrigin::Begin), 5u);
    stream.write("abc", 3);
    EXPECT_EQ(stream.GetBytes(), (std::vector<std::uint8_t> { 0, 0, 0, 0, 0, 'a', 'b', 'c' }));
    EXPECT_EQ(stream.CountBytes(), 8u);
    // Only two of the ten characters go in, making 10 bytes. Two back from the end is 8, three
    // back from there is 5, which leaves 5 bytes to read.
    stream.write("0123456789", 2);
    EXPECT_EQ(stream.seek(-2, SeekOrigin::End), 8u);
    EXPECT_EQ(stream.seek(-3, SeekOrigin::Current), 5u);
    char buffer[8] = {};
    EXPECT_EQ(stream.read(buffer, sizeof buffer), 5u); // fewer at the end
    EXPECT_EQ(std::string(buffer, 5), "abc01");
    std::vector<std::uint8_t> callers = { 1, 2 };
    {
        CByteArrayStream external(callers);
        external.seek(0, SeekOrigin::End);
        external.write("\x03", 1);
    }
    EXPECT_EQ(callers, (std::vector<std::uint8_t> { 1, 2, 3 })); // the caller's array, still alive
}

TEST(CByteArrayEx, AppendsTextAndTakesOverMemoryStreamsWithoutCopies)
{
    CByteArrayEx bytes(std::wstring_view(L"\u00E9"));
    bytes.Add("-raw-");
    bytes.AddFormat(L"%d/%s", 42, L"\u20AC");
    EXPECT_EQ(bytes.view(), "\xC3\xA9-raw-42/\xE2\x82\xAC");
    CByteArrayStream stream;
    stream.write("data", 4);
    // Noted before the hand-over: finding the same address in adopted and then in detached shows
    // that the buffer moved and was not copied.
    const std::uint8_t* storage = stream.GetBytes().data();
    CByteArrayEx adopted(stream);
    EXPECT_TRUE(stream.GetBytes().empty());
    EXPECT_EQ(adopted.data(), storage); // the same storage, owned once
    const auto detached = adopted.Detach();
    EXPECT_TRUE(adopted.empty());
    EXPECT_EQ(detached.data(), storage);
}
