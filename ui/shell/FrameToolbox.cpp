// The toolbox pages of the main window.
#include "ui/shell/FrameToolbox.h"

#include "app/shell/DocumentHints.h"
#include "app/toolbox/ToolboxEntry.h"
#include "ui/shell/FramePages.h"
#include "ui/shell/FrameViews.h"
#include "ui/toolbox/ReferencesView.h"
#include "ui/toolbox/ToolListView.h"
#include "ui/toolbox/TreeDropFilter.h"

#include <QMainWindow>
#include <QStatusBar>

namespace ostrel {

namespace {

QWidget* makeToolList(const FramePageContext& context, ToolCategory category)
{
    auto* list = new ToolListView(category, context.document, context.toolboxes, context.views.treeForPages());
    // Another script may have another folder of tool files.
    context.views.addUpdateReceiver(*list, [list](long hint, Persistent*) {
        if (hint == hints::DOCUMENT_OPENED || hint == hints::DOCUMENT_RESET)
            list->populate();
    });
    return list;
}

} // namespace

QWidget* makeToolsPage(const FramePageContext& context) { return makeToolList(context, ToolCategory::Tool); }

QWidget* makeChecksPage(const FramePageContext& context) { return makeToolList(context, ToolCategory::Check); }

QWidget* makeReferencesPage(const FramePageContext& context)
{
    QMainWindow& window = context.window;
    auto* references = new ReferencesView(context.document, context.saving,
        [&window](const QString& text) { window.statusBar()->showMessage(text); }, {});
    // The filter goes with the references page: drops onto the tree end with the page.
    new TreeDropFilter(context.views.treeForPages(), *references, references);
    context.views.addUpdateReceiver(
        *references, [references](long hint, Persistent* object) { references->onViewHint(hint, object); });
    return references;
}

} // namespace ostrel
