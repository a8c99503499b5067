/*
 * Makes the search page, wired to the window's status bar and the script tree, and runs the search
 * command on it. The command finds the page through FrameViews by its class name and does nothing
 * when no such page exists.
 */
#include "ui/shell/FrameSearchReplace.h"

#include "ui/shell/FramePages.h"
#include "ui/shell/FrameViews.h"
#include "ui/shell/SearchReplaceView.h"
#include "ui/tree/ScriptTreeView.h"
#include "ui/toolkit/CViewControlBar.h"
#include "ui/toolkit/ViewControlBars.h"

#include <QMainWindow>
#include <QStatusBar>

#include <string>

namespace ostrel {

QWidget* makeSearchReplacePage(const FramePageContext& context)
{
    QMainWindow& window = context.window;
    return new CSearchReplaceView(
        context.document, context.saving, [&window](const QString& text) { window.statusBar()->showMessage(text); },
        &context.views.treeForPages());
}

void runSearchReplaceCommand(FrameViews& views)
{
    auto* view = dynamic_cast<CSearchReplaceView*>(views.findView(framePages::SEARCH_REPLACE_VIEW));
    if (!view)
        return;
    // A bar can be shown with another tab in front, so the page itself must be visible too before
    // the command searches.
    if (views.isBarOfVisible(framePages::SEARCH_REPLACE_VIEW) && view->isVisible()) {
        view->onFind();
        return;
    }
    views.showPage(framePages::SEARCH_REPLACE_VIEW, false);
    view->focusSearchText();
}

} // namespace ostrel
