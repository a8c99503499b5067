#pragma once
// The main window's "Search / Replace" page (made by the row of the window's page table) and its
// command Search/Replace (F3): a find when the bar is shown, else the bar shown with the caret in
// the search text.

class QWidget;

namespace ostrel {

class FrameViews;
struct FramePageContext;

[[nodiscard]] QWidget* makeSearchReplacePage(const FramePageContext& context);
void runSearchReplaceCommand(FrameViews& views);

} // namespace ostrel
