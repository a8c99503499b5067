#include "base/Text.h"
#include "base/GenericException.h"
#include "base/MessageText.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace ostrel;

TEST(Text, Utf8RoundTripsAndReplacesInvalidBytes)
{
    const std::wstring text = L"a\u00e9\u20ac\U0001F600z";
    EXPECT_EQ(toUtf8(text), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
    EXPECT_EQ(fromUtf8(toUtf8(text)), text);
    struct Case {
        std::string bytes;
        std::wstring expected;
    };
    const Case cases[] = {
        { "\xFF", L"\uFFFD" }, // never a lead byte
        { "\xC3", L"\uFFFD" }, // truncated sequence
        { "\xC0\xAF", L"\uFFFD\uFFFD" }, // overlong slash
        { "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD" }, // encoded surrogate
        { "ok\xE2\x82", L"ok\uFFFD\uFFFD" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(fromUtf8(c.bytes), c.expected);
    }
}

TEST(Text, FormatTakesEachArgumentByItsType)
{
    EXPECT_EQ(format(L"Unable to get temporary file for diff operation in path %s", std::wstring(L"/tmp/x")),
        L"Unable to get temporary file for diff operation in path /tmp/x");
    EXPECT_EQ(format(L"[id=%d] %s", 42, "narrow"), L"[id=42] narrow");
    EXPECT_EQ(format(L"%5d|%-4s|%.2f|%x|%%", 7, L"ab", 2.5, 255), L"    7|ab  |2.50|ff|%");
    EXPECT_EQ(format(L"0x%x", -1), L"0xffffffff");
    EXPECT_EQ(format(L"%ld ms, %lu", 123L, 4000000000UL), L"123 ms, 4000000000");
    EXPECT_EQ(format(L"%d and %s", 1), L"1 and "); // missing argument prints as nothing
    EXPECT_EQ(format(L"%s", 17), L"17"); // mismatched type never reads garbage
    EXPECT_EQ(format(L"trailing %"), L"trailing %");
    EXPECT_EQ(format(L"%q stays"), L"%q stays");
}

// Plain integer conversions are written without the wide printf: each prints what the printf
// forms with flags print of the same value, for every type an argument may hold.
TEST(Text, PlainIntegersPrintAsThePrintfForms)
{
    struct Case {
        std::wstring format;
        std::wstring expected;
        std::wstring printfForm; // the same conversion with a flag, through the printf
    };
    const void* pointer = reinterpret_cast<const void*>(std::uintptr_t { 0xBEEF });
    const Case cases[] = {
        { format(L"%d", 0), L"0", format(L"%-d", 0) },
        { format(L"%i", -42), L"-42", format(L"%-i", -42) },
        { format(L"%d", INT64_MIN), L"-9223372036854775808", format(L"%-d", INT64_MIN) },
        { format(L"%u", UINT64_MAX), L"18446744073709551615", format(L"%-u", UINT64_MAX) },
        { format(L"%u", -1), L"18446744073709551615", format(L"%-u", -1) },
        { format(L"%x", -1), L"ffffffff", format(L"%-x", -1) }, // a negative 32-bit value's pattern
        { format(L"%X", 48879), L"BEEF", format(L"%-X", 48879) },
        { format(L"%x", INT64_MIN), L"8000000000000000", format(L"%-x", INT64_MIN) },
        { format(L"%o", -8), L"37777777770", format(L"%-o", -8) },
        { format(L"%o", INT64_MIN), L"1000000000000000000000", format(L"%-o", INT64_MIN) },
        { format(L"%d", 2.9), L"2", format(L"%-d", 2.9) },
        { format(L"%x", pointer), L"beef", format(L"%-x", pointer) },
        { format(L"%d", L"text"), L"0", format(L"%-d", L"text") },
        { format(L"[%ld|%llx|%hu]", 5L, 255LL, 7), L"[5|ff|7]", format(L"[%-ld|%-llx|%-hu]", 5L, 255LL, 7) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.format, c.expected);
        EXPECT_EQ(c.format, c.printfForm);
    }
}

// Messages quote a bounded beginning of each value, wide or UTF-8 (never cut inside a character),
// so that a value of megabytes is not copied into every message; data keeps every character.
TEST(Text, MessagesQuoteABoundedBeginningOfEachValue)
{
    const std::wstring wide(2 * 1024 * 1024, L'w');
    // Built by appending: GCC 12 takes a literal added to a long temporary for an overrun.
    std::string narrow(MESSAGE_ARGUMENT_LIMIT - 1, 'n');
    narrow.append("\xE2\x82\xAC").append(1000000, 'n');
    std::string narrowQuoted(MESSAGE_ARGUMENT_LIMIT - 1, 'n');
    narrowQuoted.append("...");
    EXPECT_EQ(messageArgument(wide), wide.substr(0, MESSAGE_ARGUMENT_LIMIT) + std::wstring(MESSAGE_CUT_MARK));
    EXPECT_EQ(messageArgument(narrow), std::wstring(MESSAGE_ARGUMENT_LIMIT - 1, L'n') + std::wstring(MESSAGE_CUT_MARK));
    EXPECT_EQ(messageArgumentUtf8(narrow), narrowQuoted);
    EXPECT_EQ(messageArgument(std::string_view("short")), L"short");
    EXPECT_EQ(messageArgument(std::wstring_view(L"short")), L"short");
    // Whatever a message quotes, an exception keeps a bounded beginning of it.
    const GenericException error(L"Unable to open %s", wide);
    EXPECT_EQ(error.getMessage().size(), MESSAGE_LIMIT + MESSAGE_CUT_MARK.size());
    EXPECT_EQ(error.getMessage().rfind(L"Unable to open www", 0), 0U);
    EXPECT_EQ(format(L"<path>%s</path>", wide).size(), wide.size() + 13); // data is never cut
}
