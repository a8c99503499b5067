/*
 * Shows the script tree and turns mouse, key, menu, clipboard and drag events into calls on the
 * ScriptTreeEditor, which works on the document and draws into the model shown here. Key and menu
 * commands meet in runCommand, where a gate may refuse them. Changes of the document come back
 * through onViewHint, which can leave the general refresh to a timer so that a burst of hints
 * costs one refresh. While m_modelExpanding is set, opened nodes are taken as the program's doing
 * and are not reported to the editor as the user's.
 */
#include "ui/tree/ScriptTreeView.h"

#include "app/shell/OstrelDoc.h"
#include "app/tree/CoreItemHandlers.h"
#include "app/tree/HandlerFactory.h"
#include "base/Logging.h"
#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptItem.h"
#include "ui/toolkit/ExceptionGuard.h"
#include "ui/toolkit/WidgetKeysFirst.h"
#include "ui/tree/DocumentTreeHost.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/toolkit/QtText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QThread>

namespace ostrel {

log4cpp::Category& CScriptTreeView::log = logCategory("CScriptTreeView");

namespace {
// Data in the first format is the bytes of script items, which paste and drop hand to the editor.
// Data in the second is read as a string from which createToolboxItem makes a new item.
const QString MIME_TYPE = QString::fromLatin1(SCRIPT_ITEM_MIME_TYPE.data(), SCRIPT_ITEM_MIME_TYPE.size());
const QString TOOLBOX_MIME_TYPE = QString::fromLatin1(TOOLBOX_ITEM_MIME_TYPE.data(), TOOLBOX_ITEM_MIME_TYPE.size());
const QColor INSERT_MARK_COLOUR(200, 200, 200);
const QColor BREAK_POINT_COLOUR(200, 30, 30);
constexpr int BREAK_POINT_SIZE = 7;

// Draws the multi-selection like the selection and a dot at items the engine stops at.
class TreeNodeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The option is const, so a copy carries the selected state. Marked nodes only look
        // selected: Qt's own selection holds a single row.
        QStyleOptionViewItem marked(option);
        if (index.data(ScriptTreeModel::MarkedRole).toBool())
            marked.state |= QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, marked, index);
        if (index.data(ScriptTreeModel::BreakPointRole).toBool()) {
            // The view uses the same painter for the rows that follow, so pen, brush and render
            // hint must be put back.
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(BREAK_POINT_COLOUR);
            const QRect& rect = option.rect;
            // The dot sits at the right end, centred in height. In a row with right edge 199, top
            // 40 and height 21 its square starts at x 199 - 7 - 2 = 190 and y 40 + (21 - 7) / 2 =
            // 47.
            painter->drawEllipse(QRect(rect.right() - BREAK_POINT_SIZE - 2,
                rect.top() + (rect.height() - BREAK_POINT_SIZE) / 2, BREAK_POINT_SIZE, BREAK_POINT_SIZE));
            painter->restore();
        }
    }
};

// Updates a play sends as it goes from item to item (position, item finished, next item started,
// page changed): they change the items passed, never the tree's shape.
bool isPlayProgress(long hint)
{
    return hint == hints::PLAY_POSITION_SET || hint == hints::ITEM_PLAYED || hint == hints::NEXT_ITEM_STARTED
        || hint == hints::PAGE_CHANGED;
}

// Submenus are filled by recursion with the same callback, so a command at any depth arrives at
// run with its id.
void fillMenu(QMenu& menu, const MenuEntries& entries, const std::function<void(unsigned)>& run)
{
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::Separator:
            menu.addSeparator();
            break;
        case MenuEntry::Kind::Submenu:
            fillMenu(*menu.addMenu(toQString(entry.text)), entry.entries, run);
            break;
        case MenuEntry::Kind::Command: {
            QAction* action = menu.addAction(toQString(entry.text));
            action->setData(entry.id);
            action->setEnabled(entry.enabled);
            // Only a marked entry is checkable: an unmarked one looks like any other command.
            action->setCheckable(entry.checked);
            action->setChecked(entry.checked);
            const unsigned id = entry.id;
            // The lambda keeps its own copy of run, because the caller's function object may be
            // gone by the time an entry is chosen. With the menu as context the connection ends
            // together with it.
            QObject::connect(action, &QAction::triggered, &menu, [run, id] { run(id); });
            break;
        }
        }
    }
}
} // namespace

CScriptTreeView::CScriptTreeView(COstrelDoc& document, QWidget* parent)
    : QTreeView(parent)
    , m_document(document)
    , m_host(std::make_unique<DocumentTreeHost>(document))
    , m_model(new ScriptTreeModel(this))
{
    setObjectName(QStringLiteral("ScriptTree"));
    setModel(m_model);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    // Qt selects one row at most; the multi-selection is kept by the editor and shown through the
    // model's marks.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    // Qt's indicator is off because paintEvent draws the insert mark itself.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setItemDelegate(new TreeNodeDelegate(this));
    // This has to follow setModel, which gives the view a new selection model.
    m_model->setSelectionModel(selectionModel());
    // The factory is fetched from the document at each lookup, as it can be replaced or absent
    // while the view lives.
    m_model->setLookups({
        [this](TreeNode node) {
            const HandlerFactory* factory = m_document.getHandlerFactory();
            return factory ? factory->findHandlerForTreeItem(node) : nullptr;
        },
        [this](long id) { return m_document.getEngine().isBreakPointSet(id); },
    });
    // The expander also makes hasWindow() true, and with it isLazy(), so it must be set before the
    // first rebuild at the end of the constructor.
    m_model->setExpander([this](const QModelIndex& index) { expandFromModel(index); });
    m_editor = std::make_unique<ScriptTreeEditor>(document, document, *m_model, *m_host);
    // Items destroyed on this thread take their nodes and handlers with them. Items of this
    // document die elsewhere only before they were ever shown.
    document.setItemForgetter([this](ScriptItem& item) {
        if (QThread::currentThread() != thread())
            return;
        if (HandlerFactory* factory = m_document.getHandlerFactory())
            static_cast<void>(factory->removeSubtree(item));
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current, const QModelIndex& previous) {
            runGuarded(
                log, 0, [&] { m_editor->onSelectionChanged(m_model->nodeOf(previous), m_model->nodeOf(current)); });
        });
    // Runs for openings by the user and by the program alike. The flag and the children's nodes
    // are needed in both cases, while onExpanded is told only of the user's.
    const auto onExpansion = [this](const QModelIndex& index, bool expanded) {
        m_model->setExpandedFlag(index, expanded);
        // A node opened for the first time gets the nodes of its children now.
        if (expanded)
            runGuarded(log, 0, [&] { m_editor->showChildren(m_model->nodeOf(index)); });
        if (!m_modelExpanding)
            runGuarded(log, 0, [&] { m_editor->onExpanded(m_model->nodeOf(index), expanded); });
    };
    connect(this, &QTreeView::expanded, this, [onExpansion](const QModelIndex& index) { onExpansion(index, true); });
    connect(this, &QTreeView::collapsed, this, [onExpansion](const QModelIndex& index) { onExpansion(index, false); });
    createKeyCommands();
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &CScriptTreeView::refreshNow);
    // The first fill comes last, when the lookups, expander and signals it relies on are
    // connected.
    m_editor->rebuild();
}

// With an interval of 0, onViewHint asks the editor to refresh at once instead of deferring.
void CScriptTreeView::setRefreshDelay(int ms) { m_refreshTimer.setInterval(ms); }

void CScriptTreeView::refreshNow()
{
    // A direct call also takes over a refresh the timer was still holding, so it does not run
    // twice.
    m_refreshTimer.stop();
    runGuarded(log, 0, [&] {
        const bool wasExpanding = m_modelExpanding;
        m_modelExpanding = true;
        const ScriptEngine& engine = m_document.getEngine();
        const Playable* playing = engine.getCurrentPlayingItem();
        // An id of 0 stands for no playing item.
        const long playingId = playing ? playing->getId() : 0;
        // If only play progress was reported since the last refresh, it is enough to refresh the
        // paths of two items. With 12 playing at the last refresh and 15 now, the ids passed are
        // 12 and 15. Any other deferred hint has set m_fullRefreshPending and gets the full
        // refresh.
        if (engine.isPlaying() && !m_fullRefreshPending) {
            m_editor->refreshPaths({ m_lastPlayingId, playingId });
        } else {
            m_editor->refresh();
            horizontalScrollBar()->setValue(0);
        }
        m_lastPlayingId = playingId;
        m_fullRefreshPending = false;
        m_modelExpanding = wasExpanding;
    });
}

CScriptTreeView::~CScriptTreeView()
{
    // The handlers draw into this view's model: they go first.
    m_document.setItemForgetter({});
    m_document.setHandlerFactory(nullptr);
    // The editor goes while m_host and the model, to which it was given references, still exist:
    // the model is a child object, deleted only after this body.
    m_editor.reset();
}

void CScriptTreeView::expandFromModel(const QModelIndex& index)
{
    // The old value is restored rather than false, because a refresh that is already running may
    // have set the flag. The view emits expanded() inside expand(), so the flag covers the signal.
    const bool wasExpanding = m_modelExpanding;
    m_modelExpanding = true;
    expand(index);
    m_modelExpanding = wasExpanding;
}

void CScriptTreeView::createKeyCommands()
{
    for (const TreeKeyCommand& command : treeKeyCommands()) {
        auto* action = new QAction(toQString(command.text), this);
        QList<QKeySequence> keys;
        for (const wchar_t* key : command.keys)
            keys.append(QKeySequence(toQString(key)));
        action->setShortcuts(keys);
        // The keys work only while the tree itself has the focus, which lets other widgets use the
        // same ones.
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setData(command.id);
        const unsigned id = command.id;
        connect(action, &QAction::triggered, this, [this, id] {
            // A key command must not act on the node of a context menu that was closed without a
            // choice.
            m_popupNode = nullptr;
            runCommand(id);
        });
        addAction(action);
    }
    // The window's Edit menu has some of the same keys: while the tree has the focus, its own win.
    new WidgetKeysFirst(*this);
}

void CScriptTreeView::onViewHint(long hint, Persistent* object)
{
    runGuarded(log, static_cast<int>(hint), [&] {
        const bool wasExpanding = m_modelExpanding;
        m_modelExpanding = true;
        // In these cases the nodes are remade inside a bulk change, so the view sees one reset
        // instead of a signal per node.
        const bool rebuild = hint == 15 || hint == 25 || !m_document.getHandlerFactory();
        if (rebuild)
            m_model->beginBulkChange();
        ScriptTreeEditor::HintResult result;
        const auto mode = m_refreshTimer.interval() > 0 ? ScriptTreeEditor::GeneralRefresh::Deferred
                                                        : ScriptTreeEditor::GeneralRefresh::Now;
        try {
            result = m_editor->onViewHint(hint, object, mode);
        } catch (...) {
            // The bulk change must be closed on failure too: with its depth left above zero, the
            // model would announce nothing from then on.
            if (rebuild)
                m_model->endBulkChange();
            m_modelExpanding = wasExpanding;
            throw;
        }
        // The reset has to end before the reveal below, because until then the view does not know
        // the new nodes and could neither scroll to one nor expand it.
        if (rebuild)
            m_model->endBulkChange();
        if (result.reveal) {
            const QModelIndex index = m_model->indexOf(result.reveal);
            scrollTo(index);
            expand(index);
        }
        m_modelExpanding = wasExpanding;
        if (result.refreshDeferred) {
            // Play progress leaves the flag as it is, so refreshNow can keep to the playing items'
            // paths. A different hint in the same interval still forces the full refresh.
            if (!isPlayProgress(hint))
                m_fullRefreshPending = true;
            // A running timer is not started again; otherwise a steady flow of hints could put the
            // refresh off for as long as it lasts.
            if (!m_refreshTimer.isActive())
                m_refreshTimer.start();
        }
        if (result.refreshed)
            horizontalScrollBar()->setValue(0);
    });
}

// Without a gate everything is allowed. The command number serves only the log, and callers that
// have none pass 0.
bool CScriptTreeView::commandsAllowed(unsigned command)
{
    if (!m_commandGate || m_commandGate())
        return true;
    logInfo(log, L"Command %d refused: play waits on the page", static_cast<int>(command));
    QApplication::beep();
    return false;
}

bool CScriptTreeView::runCommand(unsigned command)
{
    // Cleared first, so that a refused command does not leave the result of the one before it.
    m_lastCommandHandled = false;
    if (!commandsAllowed(command)) {
        // A refusal also drops the context menu's node, or the next command would be applied to
        // it.
        m_popupNode = nullptr;
        return false;
    }
    bool handled = false;
    runGuarded(log, static_cast<int>(command), [&] {
        switch (command) {
        case itemcommands::EDIT_COPY:
            copyToClipboard();
            handled = true;
            break;
        case itemcommands::EDIT_CUT:
            cutToClipboard();
            handled = true;
            break;
        case itemcommands::EDIT_PASTE:
            handled = pasteFromClipboard();
            break;
        case itemcommands::DELETE_ITEM:
            handled = m_editor->deleteSelection();
            break;
        case itemcommands::PROPERTIES:
            // Without a handler or a runner to show the sheet, the command counts as not handled
            // and is logged below.
            if (ItemHandler* handler = m_editor->getCommandHandler(m_popupNode); handler && m_propertiesRunner) {
                m_propertiesRunner(*handler);
                handled = true;
            }
            break;
        default:
            handled = m_editor->runCommand(command, m_popupNode);
            break;
        }
        m_popupNode = nullptr;
        m_lastCommandHandled = handled;
        if (!handled)
            logWarn(log, L"Command %d was not handled", static_cast<int>(command));
        // The command may have been the one that ends the program, in which case the tree is left
        // alone.
        if (!m_host->isQuitting())
            m_editor->refresh();
    });
    return handled;
}

// Gives null when the node has no handler or the handler offers no menu. The caller owns the menu.
std::unique_ptr<QMenu> CScriptTreeView::createPopupMenu(TreeNode node)
{
    ItemHandler* handler = m_editor->getHandlerAt(node);
    if (!handler)
        return nullptr;
    const std::optional<MenuEntries> entries = handler->createPopupMenu(m_editor->getMultiSelection());
    if (!entries)
        return nullptr;
    // Remembered so that the chosen entry acts on the clicked node; runCommand clears it
    // afterwards.
    m_popupNode = node;
    auto menu = std::make_unique<QMenu>(this);
    fillMenu(*menu, *entries, [this](unsigned id) { runCommand(id); });
    return menu;
}

std::unique_ptr<QMimeData> CScriptTreeView::createMimeData(const ScriptItemData& data)
{
    auto mime = std::make_unique<QMimeData>();
    // The bytes are copied, so the mime data may outlive the item data. The label goes along as
    // plain text for targets that do not know the item format.
    mime->setData(MIME_TYPE,
        QByteArray(reinterpret_cast<const char*>(data.bytes.data()), static_cast<qsizetype>(data.bytes.size())));
    mime->setText(toQString(data.label));
    return mime;
}

void CScriptTreeView::copyToClipboard()
{
    // The clipboard takes ownership, hence the release. When the editor has nothing to copy, the
    // clipboard keeps what it holds.
    if (const std::optional<ScriptItemData> data = m_editor->copy())
        QApplication::clipboard()->setMimeData(createMimeData(*data).release());
}

void CScriptTreeView::cutToClipboard()
{
    if (const std::optional<ScriptItemData> data = m_editor->cut())
        QApplication::clipboard()->setMimeData(createMimeData(*data).release());
}

bool CScriptTreeView::pasteFromClipboard()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    // Without script items on the clipboard the paste counts as not handled.
    if (!mime || !mime->hasFormat(MIME_TYPE))
        return false;
    const QByteArray bytes = mime->data(MIME_TYPE);
    return m_editor->paste(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

TreeNode CScriptTreeView::nodeAt(const QPoint& point) const { return m_model->nodeOf(indexAt(point)); }

DropPosition CScriptTreeView::positionAt(const QPoint& point) const
{
    const QRect rect = visualRect(indexAt(point));
    // The upper half of a row means before it, the lower half after. For a row from 40 to 59 the
    // middle is 49, so y 48 gives Before and y 49 After. Empty space has an empty rectangle, which
    // gives After for every y from 0 up.
    return point.y() < (rect.top() + rect.bottom()) / 2 ? DropPosition::Before : DropPosition::After;
}

ScriptTreeEditor::DropEffect CScriptTreeView::effectOf(Qt::KeyboardModifiers modifiers) const
{
    // Shift works like Ctrl here: either one makes the drop a copy.
    return modifiers & (Qt::ControlModifier | Qt::ShiftModifier) ? ScriptTreeEditor::DropEffect::Copy
                                                                 : ScriptTreeEditor::DropEffect::Move;
}

void CScriptTreeView::mousePressEvent(QMouseEvent* event)
{
    runGuarded(log, static_cast<int>(event->type()), [&] {
        const TreeNode node = nodeAt(event->position().toPoint());
        // Shift extends from an existing selection; without one the click goes on as an ordinary
        // click. Over empty space it is swallowed and the selection stays.
        if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier) && m_model->getSelection()) {
            if (node)
                m_editor->selectRange(node);
            return;
        }
        if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
            ItemHandler* handler = m_editor->getHandlerAt(node);
            if (!handler)
                return;
            // Ctrl+click on the selected node takes the selection away instead of marking the
            // node.
            if (node == m_model->getSelection()) {
                m_model->select(nullptr);
            } else if (dynamic_cast<ResponseHandler*>(handler)) {
                // Responses are compared side by side: they join the multi-selection.
                m_editor->toggleMultiSelect(*handler);
            } else {
                // Other items are switched in or out of the document's selection. The model is not
                // told of this, so the viewport is repainted by hand.
                if (m_document.selection().isSelected(handler->getItemId()))
                    m_document.selection().deselect(handler->getItemId());
                else
                    m_document.selection().select(handler->getItemId());
                viewport()->update();
            }
            return;
        }
        // A click on empty space stops here and keeps the selection, as Qt's own handling is not
        // reached.
        if (!node)
            return;
        // A drag of the multi-selection may start from any of its nodes.
        if (event->button() == Qt::LeftButton && !m_model->isMarked(node))
            m_editor->clearMultiSelect();
        // The right button selects the node without Qt's press handling, so it cannot start a
        // drag.
        if (event->button() == Qt::RightButton) {
            m_editor->clearMultiSelect();
            m_model->select(node);
            return;
        }
        QTreeView::mousePressEvent(event);
    });
}

void CScriptTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    runGuarded(log, static_cast<int>(event->type()), [&] {
        // A Ctrl+click on a response has just added it to the multi-selection: it stays.
        if (!(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) && event->button() == Qt::LeftButton)
            m_editor->clearMultiSelect();
        QTreeView::mouseReleaseEvent(event);
    });
}

void CScriptTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    runGuarded(log, static_cast<int>(event->type()), [&] {
        ItemHandler* handler = m_editor->getHandlerAt(nodeAt(event->position().toPoint()));
        // Qt handles the double click only where there is no handler; elsewhere it opens the
        // properties.
        if (!handler) {
            QTreeView::mouseDoubleClickEvent(event);
            return;
        }
        if (!commandsAllowed(0))
            return;
        if (m_propertiesRunner)
            m_propertiesRunner(*handler);
        if (!m_host->isQuitting())
            m_editor->refresh();
    });
}

void CScriptTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    runGuarded(log, static_cast<int>(event->type()), [&] {
        const TreeNode node = nodeAt(event->pos());
        if (!node || !commandsAllowed(0))
            return;
        m_model->select(node);
        // The menu runs its own event loop, so a chosen command has already run when exec returns,
        // and the quit flag below reflects it.
        if (const std::unique_ptr<QMenu> menu = createPopupMenu(node))
            menu->exec(event->globalPos());
        if (!m_host->isQuitting())
            m_editor->refresh();
    });
}

void CScriptTreeView::keyPressEvent(QKeyEvent* event)
{
    runGuarded(log, static_cast<int>(event->type()), [&] {
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return; // Enter never reaches the control: it only comes with Alt or Shift, as commands
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && (event->modifiers() & Qt::ShiftModifier)) {
            m_editor->extendSelection(key == Qt::Key_Down ? 1 : -1);
            return;
        }
        // A typed character goes to the selected node's handler (its own keys, "~" and the
        // like) and never searches the node texts.
        const QString text = event->text();
        // Shift is not excluded, so a capital letter counts as typed, whereas Ctrl, Alt and Meta
        // combinations are left to Qt.
        const bool typed = text.size() == 1 && text.front().isPrint()
            && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (typed) {
            // The gate is asked only when a handler could take the character, so typing with
            // nothing selected does not beep.
            if (ItemHandler* handler = m_editor->getSelectedHandler(); handler && commandsAllowed(0)) {
                handler->onChar(static_cast<wchar_t>(text.front().unicode()));
                if (!m_host->isQuitting())
                    m_editor->refresh();
            }
            // The key is used up even if nobody took it, as Qt's handling would start its search
            // by text.
            return;
        }
        QTreeView::keyPressEvent(event);
    });
}

void CScriptTreeView::startDrag(Qt::DropActions /*supportedActions*/)
{
    std::optional<ScriptItemData> data;
    // The data stays empty when the editor has nothing to drag, and then no drag starts.
    runGuarded(log, 0, [&] { data = m_editor->beginDrag(m_model->getSelection()); });
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(createMimeData(*data).release());
    // exec returns only after the drop, so a drop on this same tree has gone through dropEvent
    // before finishDrag runs. Qt deletes the drag object itself.
    finishDrag(drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction));
}

void CScriptTreeView::finishDrag(Qt::DropAction action)
{
    runGuarded(log, 0, [&] {
        using DragResult = ScriptTreeEditor::DragResult;
        // A link or a cancelled drag counts as None, so only a real move or copy is reported to
        // the editor.
        const DragResult result = action == Qt::MoveAction ? DragResult::Move
            : action == Qt::CopyAction                     ? DragResult::Copy
                                                           : DragResult::None;
        m_editor->finishDrag(result);
        m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
    });
}

void CScriptTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    // Toolbox entries are always copied, whatever keys are held.
    if (event->mimeData()->hasFormat(TOOLBOX_MIME_TYPE)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    if (!event->mimeData()->hasFormat(MIME_TYPE)) {
        event->ignore();
        return;
    }
    event->setDropAction(
        effectOf(event->modifiers()) == ScriptTreeEditor::DropEffect::Copy ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void CScriptTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    runGuarded(log, static_cast<int>(event->type()), [&] {
        if (event->mimeData()->hasFormat(TOOLBOX_MIME_TYPE)) {
            toolboxDragMove(*event);
            return;
        }
        if (!event->mimeData()->hasFormat(MIME_TYPE)) {
            event->ignore();
            return;
        }
        const QPoint point = event->position().toPoint();
        const TreeNode node = nodeAt(point);
        const DropPosition position = positionAt(point);
        const ScriptTreeEditor::DropEffect effect = effectOf(event->modifiers());
        // The editor can judge the target only for a drag that began in this tree. For items from
        // elsewhere there is no dragged item to test, so any node is accepted at this stage.
        const int type = m_editor->isDragging() ? m_editor->canDropDraggedItem(effect, node, position)
                                                : ScriptTreeEditor::DROP_BEFORE;
        if (type == ScriptTreeEditor::NO_DROP || !node) {
            // A null node removes the mark, so it does not linger at the last place that allowed a
            // drop.
            setInsertMark(nullptr, position);
            event->ignore();
            return;
        }
        setInsertMark(node, position);
        event->setDropAction(effect == ScriptTreeEditor::DropEffect::Copy ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
    });
}

void CScriptTreeView::toolboxDragMove(QDragMoveEvent& event)
{
    const QPoint point = event.position().toPoint();
    const TreeNode node = nodeAt(point);
    const DropPosition position = positionAt(point);
    // The item is made only to ask whether it may go here; it is destroyed when this call ends,
    // and the drop makes another.
    const std::unique_ptr<ScriptItem> item
        = m_editor->createToolboxItem(event.mimeData()->data(TOOLBOX_MIME_TYPE).toStdString());
    if (!item
        || m_editor->getDropType(*item, ScriptTreeEditor::DropEffect::Copy, node, position)
            == ScriptTreeEditor::NO_DROP) {
        setInsertMark(nullptr, position);
        event.ignore();
        return;
    }
    // On empty space the item goes into the recording step: no mark for that.
    setInsertMark(node, position);
    event.setDropAction(Qt::CopyAction);
    event.accept();
}

void CScriptTreeView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setInsertMark(nullptr, DropPosition::Before);
    event->accept();
}

void CScriptTreeView::dropEvent(QDropEvent* event)
{
    setInsertMark(nullptr, DropPosition::Before);
    // Declared outside the guarded code so that the event is ignored below when that code ends
    // before the drop succeeded.
    bool accepted = false;
    const ScriptTreeEditor::DropEffect effect = effectOf(event->modifiers());
    runGuarded(log, static_cast<int>(event->type()), [&] {
        const QPoint point = event->position().toPoint();
        if (event->mimeData()->hasFormat(TOOLBOX_MIME_TYPE)) {
            // The toolbox's entry is copied: the new item is the drop.
            accepted = m_editor->dropToolboxItem(
                           m_editor->createToolboxItem(event->mimeData()->data(TOOLBOX_MIME_TYPE).toStdString()),
                           nodeAt(point), positionAt(point))
                != nullptr;
            if (accepted) {
                // The action is set here because the common ending below leaves toolbox drops out.
                event->setDropAction(Qt::CopyAction);
                event->accept();
            }
            return;
        }
        if (!event->mimeData()->hasFormat(MIME_TYPE))
            return;
        const QByteArray bytes = event->mimeData()->data(MIME_TYPE);
        accepted = m_editor->drop(
            std::vector<std::uint8_t>(bytes.begin(), bytes.end()), effect, nodeAt(point), positionAt(point));
    });
    if (!accepted) {
        event->ignore();
        return;
    }
    if (event->mimeData()->hasFormat(TOOLBOX_MIME_TYPE))
        return;
    // For a drag from this tree the action set here is what exec returns in startDrag, and so what
    // finishDrag reports as a move or a copy.
    event->setDropAction(effect == ScriptTreeEditor::DropEffect::Copy ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void CScriptTreeView::setInsertMark(TreeNode node, DropPosition position)
{
    // Drag moves arrive constantly, so the viewport is repainted only when the mark changes its
    // place.
    if (m_insertNode == node && m_insertPosition == position)
        return;
    m_insertNode = node;
    m_insertPosition = position;
    viewport()->update();
}

void CScriptTreeView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    // The marked node may have been deleted since the last drag move, so it is looked up before
    // its index is used.
    if (!m_insertNode || !m_model->exists(m_insertNode))
        return;
    // The mark is drawn after the rows so that it lies on top. It runs from the row's indented
    // left edge to the right edge of the viewport, which shows the level the item would join.
    const QRect rect = visualRect(m_model->indexOf(m_insertNode));
    const int y = m_insertPosition == DropPosition::Before ? rect.top() : rect.bottom();
    QPainter painter(viewport());
    painter.setPen(QPen(INSERT_MARK_COLOUR, 2));
    painter.drawLine(rect.left(), y, viewport()->width(), y);
}

} // namespace ostrel
