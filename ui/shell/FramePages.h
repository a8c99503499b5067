#pragma once
// The main window's docking bars and the pages they hold when nothing else is saved, as data: one
// row per bar and one row per page (view class, tab title, bar, how the view is made). A view
// that a new part of the program contributes to the main window is one more page row here; the
// saved layout, the default layout and the views' lookup by class all follow from this table.

#include <Qt>

#include <span>
#include <string_view>

class QMainWindow;
class QWidget;

namespace ostrel {

class DocumentToolboxes;
class FrameViews;
class PlayDocument;
class SaveHost;

// What a page's view is made with. The view is parented by the bar's tab view once added.
struct FramePageContext {
    QMainWindow& window; // the main window (its status bar)
    PlayDocument& document;
    SaveHost& saving; // the document's modified flag
    DocumentToolboxes& toolboxes;
    FrameViews& views;
};

// A bar the main window makes: its id, title, side and whether it starts hidden; a bar with a
// preferred height keeps it when its column is shared out (-1: an even share).
struct FrameBar {
    unsigned id;
    std::wstring_view title;
    Qt::DockWidgetArea area;
    bool startsHidden;
    int preferredHeight;
};

struct FramePage {
    std::wstring_view className; // the saved layout's name of the view
    std::wstring_view title; // the tab's text
    unsigned barId; // the bar the page starts in
    // Makes the view; null when it cannot be made (the page is then left out).
    QWidget* (*create)(const FramePageContext& context);
};

namespace framePages {

inline constexpr unsigned SCRIPT_TREE_BAR = 59402;
inline constexpr unsigned TAB_VIEW_BAR = 59403;
inline constexpr unsigned SEARCH_REPLACE_BAR = 59404;

inline constexpr std::wstring_view SCRIPT_TREE_VIEW = L"CScriptTreeView";
inline constexpr std::wstring_view SUMMARY_VIEW = L"CSummaryView";
inline constexpr std::wstring_view VARIABLE_VIEW = L"VariableView";
inline constexpr std::wstring_view PLOT_VIEW = L"PlotView";
inline constexpr std::wstring_view TOOLS_VIEW = L"CToolList";
inline constexpr std::wstring_view CHECKS_VIEW = L"CCheckToolList";
inline constexpr std::wstring_view REFERENCES_VIEW = L"CReferencesView";
inline constexpr std::wstring_view SEARCH_REPLACE_VIEW = L"CSearchReplaceView";

// The bars in the order they are made (a bar no page names is not made).
[[nodiscard]] std::span<const FrameBar> bars();
// The pages in the order they are added to their bars.
[[nodiscard]] std::span<const FramePage> pages();
[[nodiscard]] const FrameBar* findBar(unsigned id);
[[nodiscard]] const FramePage* findPage(std::wstring_view className);

} // namespace framePages

} // namespace ostrel
