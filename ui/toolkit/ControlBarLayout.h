#pragma once
// The saved form of the docking bars and the arithmetic of their ids and heights, without widgets.
// The "ViewControlBars" text lists every bar in id order, separated by ";", each written
// "<id>=<page>,<page>", each page "<view class>:<title>" (a plug-in view's name for its title).
// Titles are written with "%", ",", ":", ";" and "=" percent-encoded so that any title survives;
// titles without those characters are written as they are.

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

struct SavedPage {
    std::wstring className;
    std::wstring title;
    friend bool operator==(const SavedPage&, const SavedPage&) = default;
};

struct SavedBar {
    unsigned id = 0;
    std::vector<SavedPage> pages;
    friend bool operator==(const SavedBar&, const SavedBar&) = default;
};

namespace ControlBarLayout {

inline constexpr unsigned FIRST_BAR_ID = 59408;
inline constexpr unsigned LAST_BAR_ID = 60403;

// The text of the bars in the given order; a bar without pages is left out.
[[nodiscard]] std::wstring formatBars(const std::vector<SavedBar>& bars);
// The bars of a saved text, logging to `log` as it goes. Malformed entries and pages are logged
// as errors and skipped; a bar whose id repeats an earlier one, or that is left without pages, is
// skipped too.
[[nodiscard]] std::vector<SavedBar> parseBars(std::wstring_view text, log4cpp::Category& log);

[[nodiscard]] std::wstring escapeTitle(std::wstring_view title);
[[nodiscard]] std::wstring unescapeTitle(std::wstring_view text);

// The lowest free id from FIRST_BAR_ID to LAST_BAR_ID; 0 (with the error logged) when all are used.
[[nodiscard]] unsigned nextControlBarId(const std::set<unsigned>& used, log4cpp::Category& log);

// The height a bar gets in a column of `columnHeight` shared by `visibleBars` bars (itself
// included) when it has no preferred height: an even share, after the bars whose preferred
// heights (`othersPreferred`, -1 for none) are below the share took theirs. A bar with a
// preferred height (>= 0) gets it.
[[nodiscard]] int calcApportionedHeight(
    int ownPreferred, int columnHeight, int visibleBars, const std::vector<int>& othersPreferred);

} // namespace ControlBarLayout

} // namespace ostrel
