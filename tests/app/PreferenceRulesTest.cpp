/*
 * Checks the rules behind the preference pages: which recent-file counts and log locations are
 * accepted and with what message, how record filters become one stored string and split again, and
 * how a list column shows a variable's value.
 */
#include "app/shell/PreferenceRules.h"

#include "base/Text.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(PreferenceRules, RecentFileCountAndLogLocation)
{
    EXPECT_FALSE(prefs::checkRecentFileCount(5, -1).accepted);
    EXPECT_EQ(prefs::checkRecentFileCount(5, -1).message, prefs::MRU_SIZE_NEGATIVE);
    EXPECT_TRUE(prefs::checkRecentFileCount(5, 5).accepted);
    EXPECT_TRUE(prefs::checkRecentFileCount(5, 5).message.empty());
    // Accepted does not mean there is nothing to tell: going from 5 to 0 is accepted and still
    // carries a message.
    EXPECT_TRUE(prefs::checkRecentFileCount(5, 0).accepted);
    EXPECT_EQ(prefs::checkRecentFileCount(5, 0).message, prefs::MRU_SIZE_RESTART);
    EXPECT_FALSE(prefs::checkLogLocation(true, L" \t ").accepted);
    EXPECT_TRUE(prefs::checkLogLocation(false, L"").accepted);
    EXPECT_TRUE(prefs::checkLogLocation(true, L"/tmp/x.log").accepted);

    struct Case {
        std::wstring stored;
        std::vector<std::wstring> filters;
    };
    // The separator is the character U+0001. The literals are broken after it because a hex escape
    // takes every hex digit that follows, so a b or c would be swallowed.
    const Case cases[] = {
        { L"", {} },
        { L"a", { L"a" } },
        { std::wstring(L"a\x0001") + L"b\x0001" + L"c", { L"a", L"b", L"c" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.stored));
        EXPECT_EQ(prefs::splitRecordFilters(c.stored), c.filters);
        EXPECT_EQ(prefs::joinRecordFilters(c.filters), c.stored);
    }
    EXPECT_EQ(prefs::variableValueColumn(L"secret", true), L"********");
    EXPECT_EQ(prefs::variableValueColumn(L"one\r\ntwo", false), L"one ...");
    EXPECT_EQ(prefs::variableValueColumn(L"one\ntwo", false), L"one ...");
    EXPECT_EQ(prefs::variableValueColumn(L"plain", false), L"plain");
}

} // namespace
} // namespace ostrel
