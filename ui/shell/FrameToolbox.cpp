// The toolbox pages of the main window.
#include "ui/shell/FrameToolbox.h"

#include "app/shell/DocumentHints.h"
#include "app/toolbox/ToolboxEntry.h"
#include "ui/toolbox/ReferencesView.h"
#include "ui/toolbox/ToolListView.h"
#include "ui/toolbox/TreeDropFilter.h"
#include "ui/tree/ScriptTreeView.h"

#include <QDockWidget>
#include <QPointer>
#include <QTabWidget>

namespace ostrel {

ToolboxPages createToolboxPages(COstrelDoc& document, CScriptTreeView& tree, std::function<void(const QString&)> status)
{
    auto* tools = new ToolListView(ToolCategory::Tool, document, tree);
    auto* checks = new ToolListView(ToolCategory::Check, document, tree);
    auto* references = new ReferencesView(document, std::move(status), {});
    // The filter goes with the references page: drops onto the tree end with the pages.
    new TreeDropFilter(tree, *references, references);
    ToolboxPages result;
    result.pages = { { tools, QObject::tr("Tools") }, { checks, QObject::tr("Checks") },
        { references, QObject::tr("References") } };
    QPointer<ToolListView> toolsAlive(tools);
    QPointer<ReferencesView> referencesAlive(references);
    result.onViewHint = [toolsAlive, referencesAlive](long hint, Persistent* object) {
        // Another script may have another folder of tool files.
        if (toolsAlive && (hint == hints::DOCUMENT_OPENED || hint == hints::DOCUMENT_RESET))
            toolsAlive->populate();
        if (referencesAlive)
            referencesAlive->onViewHint(hint, object);
    };
    return result;
}

void toggleToolsPage(QDockWidget& bar, QTabWidget& tabs, QWidget& toolsPage)
{
    if (!bar.isHidden() && tabs.currentWidget() == &toolsPage) {
        bar.hide();
        return;
    }
    tabs.setCurrentWidget(&toolsPage);
    bar.show();
    bar.raise();
}

} // namespace ostrel
