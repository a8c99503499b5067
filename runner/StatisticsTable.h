#pragma once
// The runner's closing table: one row per object name of the statistics (ascending), with the
// average response time and the sample counts of "Response Time" and "Errors". Counts are those
// of the statistics' windows, so they never exceed the window size.

#include <string>
#include <string_view>

namespace ostrel {
class Statistics;
}

namespace ostrel::runner {

// Name column: at least 16 wide, as wide as the longest name, at most 60 (longer names are not
// cut; their row is pushed right).
inline constexpr std::size_t MIN_NAME_WIDTH = 16;
inline constexpr std::size_t MAX_NAME_WIDTH = 60;
inline constexpr std::size_t RULE_WIDTH = 82;
// A name longer than this (a URL carrying megabytes of query) is printed cut to this length,
// ending in "...": whole, it made a console line of megabytes. Files and exports keep it whole.
inline constexpr std::size_t MAX_PRINTED_NAME = 1000;
inline constexpr std::string_view CUT_NAME_END = "...";

// The whole table in UTF-8, from its leading line end to its last row. Workers may still report
// while it is built; each row's numbers are read one after the other.
[[nodiscard]] std::string formatStatisticsTable(Statistics& statistics);

// The errors of every row of the table, added up.
[[nodiscard]] long countErrors(Statistics& statistics);

} // namespace ostrel::runner
