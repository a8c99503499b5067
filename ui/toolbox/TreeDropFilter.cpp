// Toolbox rows and reference rows dropped on the script tree.
#include "ui/toolbox/TreeDropFilter.h"

#include "app/toolbox/ToolboxCatalog.h"
#include "base/Logging.h"
#include "core/model/ScriptItem.h"
#include "ui/toolbox/ReferencesView.h"
#include "ui/toolbox/ToolListView.h"
#include "ui/toolkit/ExceptionGuard.h"
#include "ui/tree/ScriptTreeView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace ostrel {

namespace {
log4cpp::Category& treeDropFilterLog = logCategory("TreeDropFilter");
}

TreeDropFilter::TreeDropFilter(CScriptTreeView& tree, ReferencesView& references, QObject* parent)
    : QObject(parent)
    , m_tree(tree)
    , m_references(references)
    , m_viewport(tree.viewport())
{
    // Qt hands drag and drop events of a scrolling view to its viewport, so the filter sits there
    // and sees them before the tree does. Returning true from eventFilter keeps an event from the
    // tree.
    m_viewport->installEventFilter(this);
}

bool TreeDropFilter::eventFilter(QObject* watched, QEvent* event)
{
    // The QPointer turns null once the viewport is destroyed, so late events fall through here.
    if (!m_viewport || watched != m_viewport.data())
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    // One cast serves all three types, because QDragEnterEvent derives from QDragMoveEvent and
    // that from QDropEvent. The type check above must stay ahead of it.
    auto& drop = static_cast<QDropEvent&>(*event);
    const QMimeData* data = drop.mimeData();
    if (!data)
        return false;
    const bool fromToolbox = data->hasFormat(QString::fromLatin1(ToolListView::MIME_TYPE));
    const bool references = data->hasFormat(QString::fromLatin1(ReferencesView::MIME_TYPE));
    if (!fromToolbox && !references)
        return false;
    // Starts true so that when the guarded body throws, the event still counts as consumed and the
    // tree does not act on a half-handled drag.
    bool handled = true;
    runGuarded(treeDropFilterLog, static_cast<int>(type), [&] {
        // The enter is accepted wherever the pointer is, since Qt sends no moves to a widget that
        // refused it. For toolbox rows each move then decides by position.
        if (type == QEvent::DragEnter) {
            drop.setDropAction(Qt::CopyAction);
            drop.accept();
        } else if (type == QEvent::DragMove) {
            if (fromToolbox) {
                handled = toolboxDragMove(static_cast<QDragMoveEvent&>(drop));
            } else {
                drop.setDropAction(Qt::LinkAction);
                drop.accept();
            }
        } else if (fromToolbox) {
            handled = toolboxDrop(drop);
        } else {
            const QPoint point = drop.position().toPoint();
            const TreeNode node = m_tree.nodeAt(point);
            // Over empty space there is no node, hence no handler, and dropOnTree receives a null
            // item.
            ItemHandler* handler = node ? m_tree.editor().getHandlerAt(node) : nullptr;
            static_cast<void>(m_references.dropOnTree(
                handler ? &handler->getItem() : nullptr, data->data(QString::fromLatin1(ReferencesView::MIME_TYPE))));
            drop.setDropAction(Qt::LinkAction);
            drop.accept();
        }
    });
    return handled;
}

bool TreeDropFilter::toolboxDragMove(QDragMoveEvent& event)
{
    int row = -1;
    ToolListView* list = ToolListView::fromMimeData(*event.mimeData(), row);
    // The sign is tested before the cast, which would turn -1 into a huge index. With 5 entries,
    // rows 0 to 4 pass and 5 is refused.
    if (!list || row < 0 || static_cast<std::size_t>(row) >= list->entries().size()) {
        event.ignore();
        return true;
    }
    const ToolboxEntry& entry = list->entries()[static_cast<std::size_t>(row)];
    const QPoint point = event.position().toPoint();
    bool allowed = !entry.isDamaged();
    // The chooser entry's item is known only once the file is picked: the drop decides.
    if (allowed && entry.kind != ToolKind::ExternalChooser) {
        // A throwaway item, destroyed at the end of this block, lets the tree's rules judge the
        // real thing without touching the script. It comes from the catalog because the list's own
        // createItem reports failures, which would repeat on every move.
        std::unique_ptr<ScriptItem> probe = ToolboxCatalog::createItem(entry, list->document());
        allowed = probe
            && m_tree.editor().getDropType(
                   *probe, ScriptTreeEditor::DropEffect::Copy, m_tree.nodeAt(point), m_tree.positionAt(point))
                != ScriptTreeEditor::NO_DROP;
    }
    if (!allowed) {
        event.ignore();
        return true;
    }
    event.setDropAction(Qt::CopyAction);
    event.accept();
    return true;
}

bool TreeDropFilter::toolboxDrop(QDropEvent& event)
{
    int row = -1;
    ToolListView* list = ToolListView::fromMimeData(*event.mimeData(), row);
    if (!list) {
        event.ignore();
        return true;
    }
    const QPoint point = event.position().toPoint();
    std::unique_ptr<ScriptItem> item = list->createItem(row);
    // A null item stops the test before the tree is asked. Otherwise ownership moves into the
    // editor, so item must not be used afterwards.
    if (item && m_tree.editor().dropToolboxItem(std::move(item), m_tree.nodeAt(point), m_tree.positionAt(point))) {
        event.setDropAction(Qt::CopyAction);
        event.accept();
    } else {
        event.ignore();
    }
    return true;
}

} // namespace ostrel
