#pragma once
// The main window's toolbox pages, made in one place: "Tools" and "Checks" (the lists new items
// are taken from) and "References" (the script's references). The window adds the pages to its
// Tab View, passes its document updates on and shows the Tools page for View > Tools.

#include <QString>

#include <functional>
#include <vector>

class QDockWidget;
class QTabWidget;
class QWidget;

namespace ostrel {

class COstrelDoc;
class CScriptTreeView;
class Persistent;

struct ToolboxPage {
    QWidget* widget = nullptr; // made without a parent: the tab it is added to takes it
    QString title;
};

struct ToolboxPages {
    std::vector<ToolboxPage> pages; // Tools, Checks, References
    std::function<void(long hint, Persistent* object)> onViewHint; // the document's updates
};

// `status` shows a text in the window's status bar. The document and the tree outlive the pages.
[[nodiscard]] ToolboxPages createToolboxPages(
    COstrelDoc& document, CScriptTreeView& tree, std::function<void(const QString&)> status);

// View > Tools: shows the Tools page in its bar; when that page already shows in a visible bar,
// hides the bar.
void toggleToolsPage(QDockWidget& bar, QTabWidget& tabs, QWidget& toolsPage);

} // namespace ostrel
