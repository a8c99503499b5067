#include "core/model/RegexUtils.h"
#include "base/GenericException.h"
#include "base/Text.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

using namespace ostrel;
using MiscUtils::RegexCase;

TEST(RegexUtils, ChecksSearchAnywhereWithOptionalCaseFolding)
{
    struct Case {
        std::wstring text, pattern;
        RegexCase letterCase;
        bool expected;
    };
    const Case cases[] = {
        { L"Hello World", L"world", RegexCase::Insensitive, true },
        { L"Hello World", L"world", RegexCase::Sensitive, false },
        { L"Hello World", L"lo W", RegexCase::Sensitive, true }, // a search, not a whole match
        { L"Hello World", L"^World", RegexCase::Sensitive, false }, { L"anything", L"", RegexCase::Sensitive, true },
        { L"", L"", RegexCase::Sensitive, true },
        { L"\u00c9T\u00c9", L"\u00e9t\u00e9", RegexCase::Insensitive, true }, // the locale folds accents
        { L"caf\u00e9", L"^\\w+$", RegexCase::Sensitive, true },
        { L"x \U0001F600 y", L"\U0001F600", RegexCase::Sensitive, true },
        { L"line1\nline2", L"^line2$", RegexCase::Sensitive, true }, // Perl: ^ and $ at line breaks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
        EXPECT_EQ(MiscUtils::checkRegexMatch(c.text, c.pattern, c.letterCase), c.expected);
    }
}

TEST(RegexUtils, MatchCollectsGroupOneOrWholeMatchAndStopsOnEmptyMatch)
{
    struct Case {
        std::wstring text, pattern;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        { L"id=1 id=22", L"id=(\\d+)", { L"1", L"22" } },
        { L"id=1 id=22", L"\\d+", { L"1", L"22" } },
        { L"abc", L"x*", { L"" } }, // empty match at the start: one entry, then stop
        { L"a\nb", L".*", { L"a\nb" } }, // the whole text, line breaks included
        { L"ab ab", L"(x)?ab", { L"", L"" } }, // a group that took no part gives ""
        { L"aXbX", L"\\bX|X", { L"X", L"X" } }, // later searches know the previous character
        { L"no digits", L"\\d+", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
        std::vector<std::wstring> results;
        EXPECT_EQ(MiscUtils::matchRegex(c.text, c.pattern, results), !c.expected.empty());
        EXPECT_EQ(results, c.expected);
    }
    std::vector<std::wstring> kept { L"earlier" };
    EXPECT_TRUE(MiscUtils::matchRegex(L"none", L"\\d", kept)); // entries held before count
    EXPECT_EQ(kept.size(), 1u);
}

// A text without the leading literal must have no match: every case's literal is checked against
// the pattern's real matches, so a literal that claims too much fails here.
TEST(RegexUtils, LeadingLiteralIsWhatEveryMatchStartsWith)
{
    struct Case {
        std::wstring pattern;
        std::string literal;
        std::wstring matchedWithoutMore; // a text the pattern matches, to check the literal against
    };
    const Case cases[] = {
        { L";jsessionid=([-_0-9A-Za-z]*)", ";jsessionid=", L"x;jsessionid=ab" },
        { L"name=\"__VIEWSTATE\" value=\"([^\"]*)\"", "name=\"__VIEWSTATE\" value=\"",
            L"<input name=\"__VIEWSTATE\" value=\"v\">" },
        { L"ab?c", "a", L"ac" }, // the b is optional
        { L"ab*c", "a", L"ac" },
        { L"ab{0,2}c", "a", L"ac" },
        { L"ab+c", "ab", L"abbc" }, // at least one b
        { L"abc|xyz", "", L"xyz" }, // an alternative starts elsewhere
        { L"a(b|c)d", "", L"acd" }, // any alternation gives up
        { L"(?i)abc", "", L"ABC" }, // options come in a group
        { L"^abc", "", L"abc" },
        { L"\\Qa.b\\E", "", L"a.b" },
        { L"x\\d", "x", L"x1" },
        { L".*", "", L"" },
        { L"caf\u00e9", "caf", L"caf\u00e9" }, // non-ASCII ends the literal
        { L"", "", L"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.pattern));
        EXPECT_EQ(MiscUtils::leadingLiteral(c.pattern), c.literal);
        std::vector<std::wstring> found;
        EXPECT_TRUE(MiscUtils::matchRegex(c.matchedWithoutMore, c.pattern, found));
    }
}

TEST(RegexUtils, ExtractAndReplace)
{
    std::wstring result = L"unchanged";
    EXPECT_FALSE(MiscUtils::extract(L"abc123", MiscUtils::compileRegex(L"\\d+"), result)); // no group
    EXPECT_EQ(result, L"unchanged");
    EXPECT_FALSE(MiscUtils::extract(L"abc", MiscUtils::compileRegex(L"(\\d+)"), result));
    EXPECT_TRUE(MiscUtils::extract(L"abc123def", MiscUtils::compileRegex(L"c(\\d+)d"), result));
    EXPECT_EQ(result, L"123");
    EXPECT_TRUE(MiscUtils::extract(L"ab", MiscUtils::compileRegex(L"a(x)?b"), result));
    EXPECT_EQ(result, L"");
    EXPECT_FALSE(MiscUtils::checkRegexMatch(L"abc", boost::wregex()));

    EXPECT_EQ(MiscUtils::replace(L"a1b22", L"(\\d+)", L"[$1]"), L"a[1]b[22]");
    EXPECT_EQ(MiscUtils::replace(L"a1b22", L"\\d+", L"<$&>"), L"a<1>b<22>");
    EXPECT_EQ(MiscUtils::replace(L"ab", L"(a)|b", L"?1A:B"), L"AB"); // conditional format
    EXPECT_EQ(MiscUtils::replace(L"a b", L" ", L"\\n"), L"a\nb"); // escapes in the format
    EXPECT_EQ(MiscUtils::replace(L"same", L"x", L"y"), L"same");
}

TEST(RegexUtils, InvalidOrRunawayExpressionsThrowAClearError)
{
    for (const wchar_t* pattern : { L"(unclosed", L"[z-a]", L"*lead", L"a{2,1}" }) {
        SCOPED_TRACE(std::string(pattern, pattern + std::wcslen(pattern)));
        try {
            (void)MiscUtils::checkRegexMatch(L"text", pattern, RegexCase::Sensitive);
            ADD_FAILURE() << "no error";
        } catch (const GenericException& e) {
            EXPECT_EQ(e.getMessage().rfind(L"Invalid regular expression \"" + std::wstring(pattern) + L"\": ", 0), 0u);
        }
        std::vector<std::wstring> results;
        EXPECT_THROW(MiscUtils::matchRegex(L"text", pattern, results), GenericException);
        EXPECT_THROW((void)MiscUtils::replace(L"text", pattern, L""), GenericException);
    }
    // Catastrophic backtracking ends with an error instead of hanging play.
    const std::wstring text(40, L'a');
    EXPECT_THROW((void)MiscUtils::checkRegexMatch(text + L"b", L"(a*)*(a*)*c", RegexCase::Sensitive), GenericException);
}

TEST(RegexUtils, DeeplyNestedPatternsFailWithAShortMessage)
{
    const std::wstring pattern = std::wstring(100000, L'(') + L"a" + std::wstring(100000, L')');
    try {
        (void)MiscUtils::checkRegexMatch(L"a", pattern, RegexCase::Sensitive);
        ADD_FAILURE() << "no error";
    } catch (const GenericException& e) {
        EXPECT_LT(e.getMessage().size(), 1000u);
    }
}

// Compiled patterns are kept for the next page: a pattern asked again, in the other letter case,
// after many others or after it failed gives what it gave the first time.
TEST(RegexUtils, PatternsAskedAgainAnswerAsTheFirstTime)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(MiscUtils::checkRegexMatch(L"Session=AbC", L"session=abc", RegexCase::Insensitive));
        EXPECT_FALSE(MiscUtils::checkRegexMatch(L"Session=AbC", L"session=abc", RegexCase::Sensitive));
        EXPECT_THROW((void)MiscUtils::checkRegexMatch(L"text", L"(unclosed", RegexCase::Sensitive), GenericException);
        // More distinct patterns than are kept: each still matches only its own text.
        for (int i = 0; i < 600; ++i) {
            const std::wstring pattern = L"^id" + std::to_wstring(i) + L"=(\\d+)$";
            std::vector<std::wstring> results;
            ASSERT_TRUE(MiscUtils::matchRegex(L"id" + std::to_wstring(i) + L"=42", pattern, results)) << i;
            EXPECT_EQ(results, std::vector<std::wstring> { L"42" });
            ASSERT_FALSE(
                MiscUtils::checkRegexMatch(L"id" + std::to_wstring(i + 1) + L"=42", pattern, RegexCase::Sensitive))
                << i;
        }
    }
}
