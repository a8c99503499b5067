/*
 * Holds the docking bars and their default pages as two constant tables, with linear lookups by
 * bar id and by view class name. A page row names its bar by id and carries the function that
 * makes its view, so callers can build the pages without knowing the view types.
 */
#include "ui/shell/FramePages.h"
#include "ui/shell/FrameSearchReplace.h"
#include "ui/shell/FrameToolbox.h"
#include "ui/shell/FrameViews.h"

#include <algorithm>

namespace ostrel::framePages {

namespace {

constexpr int SEARCH_REPLACE_HEIGHT = 150;

constexpr FrameBar BARS[] = {
    { SCRIPT_TREE_BAR, L"Script Tree", Qt::LeftDockWidgetArea, false, -1 },
    { SEARCH_REPLACE_BAR, L"Search/Replace", Qt::LeftDockWidgetArea, true, SEARCH_REPLACE_HEIGHT },
    { TAB_VIEW_BAR, L"Tab View", Qt::LeftDockWidgetArea, false, -1 },
};

// Row order is the order in which pages join their bars. The lambdas capture nothing, since create
// is a plain function pointer; whatever a view needs must come through the context.
constexpr FramePage PAGES[] = {
    { SCRIPT_TREE_VIEW, L"Script", SCRIPT_TREE_BAR,
        [](const FramePageContext& context) { return context.views.makeScriptTree(); } },
    { SUMMARY_VIEW, L"Summary", TAB_VIEW_BAR,
        [](const FramePageContext& context) { return context.views.makeSummaryView(); } },
    { VARIABLE_VIEW, L"Variables", TAB_VIEW_BAR,
        [](const FramePageContext& context) { return context.views.makeVariableView(); } },
    { PLOT_VIEW, L"Graph", TAB_VIEW_BAR, [](const FramePageContext& context) { return context.views.makePlotView(); } },
    { TOOLS_VIEW, L"Tools", TAB_VIEW_BAR, makeToolsPage },
    { CHECKS_VIEW, L"Checks", TAB_VIEW_BAR, makeChecksPage },
    { REFERENCES_VIEW, L"References", TAB_VIEW_BAR, makeReferencesPage },
    { SEARCH_REPLACE_VIEW, L"Search / Replace", SEARCH_REPLACE_BAR, makeSearchReplacePage },
};

} // namespace

std::span<const FrameBar> bars() { return BARS; }

std::span<const FramePage> pages() { return PAGES; }

// The result points into the static table, so it stays valid and must not be deleted; an unknown
// id gives null.
const FrameBar* findBar(unsigned id)
{
    const auto found
        = std::find_if(std::begin(BARS), std::end(BARS), [id](const FrameBar& bar) { return bar.id == id; });
    return found == std::end(BARS) ? nullptr : &*found;
}

// The match is exact, including case. A name read from a saved layout may have no row here, so
// callers must handle null.
const FramePage* findPage(std::wstring_view className)
{
    const auto found = std::find_if(
        std::begin(PAGES), std::end(PAGES), [className](const FramePage& page) { return page.className == className; });
    return found == std::end(PAGES) ? nullptr : &*found;
}

} // namespace ostrel::framePages
