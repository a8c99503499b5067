/*
 * Compares the complete text of formatStatisticsTable with an expected string, so a changed space
 * or tab fails a test. Each case fills a new Statistics through report and formats it once. The
 * name column follows the longest name between the width of an empty table and 60 characters.
 */
#include "runner/StatisticsTable.h"
#include "core/model/Statistics.h"

#include <gtest/gtest.h>

namespace ostrel::runner {
namespace {

const std::string HEAD = "\n============== Summary Statistics ======================\n\n";
// The rule is 82 dashes in every test, however wide the name column gets.
const std::string RULE = std::string(82, '-') + "\n";

// With no names the first column is 16 wide: "Url" and 13 spaces.
TEST(StatisticsTable, NoResponsesGiveHeaderOnly)
{
    Statistics statistics;
    EXPECT_EQ(formatStatisticsTable(statistics),
        HEAD + "Url" + std::string(13, ' ') + " Response Time \tResponses \tErrors\n" + RULE);
}

TEST(StatisticsTable, RowsInNameOrderWithAveragesAndCounts)
{
    Statistics statistics;
    statistics.report(L"127.0.0.1/b", 5, L"Response Time", 10.0);
    statistics.report(L"127.0.0.1/b", 5, L"Response Time", 21.0);
    statistics.report(L"127.0.0.1/b", 5, L"Errors", 1.0);
    statistics.report(L"127.0.0.1/a", 3, L"Response Time", 7.4);
    statistics.report(L"Unknown Error", 0, L"Errors", 1.0); // errors without response times

    EXPECT_EQ(formatStatisticsTable(statistics),
        HEAD + "Url" + std::string(14, ' ') + " Response Time \tResponses \tErrors\n" + RULE + "127.0.0.1/a (3)"
            + std::string(2, ' ') + "     7 \t\t 1 \t\t 0 \t\n" + "127.0.0.1/b (5)" + std::string(2, ' ')
            + "    16 \t\t 2 \t\t 1 \t\n" // 15.5 rounds to even
            + "Unknown Error (0)" + "     0 \t\t 0 \t\t 1 \t\n");
}

TEST(StatisticsTable, WidthGrowsToSixtyAndLongerNamesPushTheirRow)
{
    Statistics statistics;
    // Coalescing by name also leaves the number in parentheses out of the label, so the names here
    // have exactly 70 and 40 characters.
    statistics.setCoalesceByName(true);
    const std::wstring longName(70, L'u');
    const std::wstring mediumName(40, L'm');
    statistics.report(longName, 1, L"Response Time", 1000.0);
    statistics.report(mediumName, 2, L"Response Time", 12345.0);
    for (int i = 0; i < 150; ++i) // every error counts, not only the last 100 the window keeps
        statistics.report(mediumName, 2, L"Errors", 1.0);

    EXPECT_EQ(formatStatisticsTable(statistics),
        HEAD + "Url" + std::string(57, ' ') + " Response Time \tResponses \tErrors\n" + RULE + std::string(40, 'm')
            + std::string(20, ' ') + " 12345 \t\t 1 \t\t 150 \t\n" + std::string(70, 'u')
            + "  1000 \t\t 1 \t\t 0 \t\n");
}

// A name up to a thousand characters is printed whole; a longer one (a URL carrying megabytes of
// query) is cut there, ending in "...": whole, an 8 MB URL made a console line of 8 MB.
TEST(StatisticsTable, OnlyAbsurdlyLongNamesAreCut)
{
    struct Case {
        std::size_t length;
        std::string printed;
    };
    // The three dots count towards the limit: 1001 characters become 997 and "...", again 1000 in
    // all. The last length is 8 times 1048576 characters.
    const Case cases[] = {
        { 1000, std::string(1000, 'u') },
        { 1001, std::string(997, 'u') + "..." },
        { 8u << 20, std::string(997, 'u') + "..." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Statistics statistics;
        statistics.setCoalesceByName(true);
        statistics.report(std::wstring(c.length, L'u'), 1, L"Response Time", 1000.0);
        EXPECT_EQ(formatStatisticsTable(statistics),
            HEAD + "Url" + std::string(57, ' ') + " Response Time \tResponses \tErrors\n" + RULE + c.printed
                + "  1000 \t\t 1 \t\t 0 \t\n");
    }
}

} // namespace
} // namespace ostrel::runner
