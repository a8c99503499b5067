#pragma once
// The docked tree of the script: a QTreeView over ScriptTreeModel whose decisions are made by
// ScriptTreeEditor (and the item handlers behind it). It forwards mouse, key, menu, clipboard
// and drag-and-drop events there, builds popup menus and key commands from the handlers'
// descriptor tables, and draws the multi-selection, break points and the drop insert mark.
// Qt's own selection gestures, type-ahead, double-click expansion, editing and item moving are
// off: the tree's rules replace them. Interface thread only; nothing throws out of an event.

#include "app/tree/ItemHandler.h"
#include "app/tree/ScriptTreeEditor.h"

#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>

class QDragMoveEvent;
class QMenu;
class QMimeData;

namespace log4cpp {
class Category;
}

namespace ostrel {

class COstrelDoc;
class DocumentTreeHost;
class Persistent;
class ScriptTreeModel;

class CScriptTreeView : public QTreeView {
    Q_OBJECT
public:
    // Shows an item's property sheet; given by whoever provides the sheets.
    using PropertiesRunner = std::function<void(ItemHandler& handler)>;

    // The document must outlive the view; the view installs the document's handler factory and
    // takes it back when it goes.
    explicit CScriptTreeView(COstrelDoc& document, QWidget* parent = nullptr);
    ~CScriptTreeView() override;

    [[nodiscard]] ScriptTreeModel& treeModel() { return *m_model; }
    [[nodiscard]] ScriptTreeEditor& editor() { return *m_editor; }
    [[nodiscard]] DocumentTreeHost& host() { return *m_host; }
    void setPropertiesRunner(PropertiesRunner runner) { m_propertiesRunner = std::move(runner); }
    // Says whether the tree's commands, popups and property sheets may run now; false while the
    // engine waits inside a call to a page, under which nothing may change the script or play.
    using CommandGate = std::function<bool()>;
    void setCommandGate(CommandGate gate) { m_commandGate = std::move(gate); }

    // The document's views update; the tree follows it (nothing while a drag from here runs).
    void onViewHint(long hint, Persistent* object);
    // With a delay above 0, plain refreshes of many updates are gathered into one after that
    // many milliseconds (a play announces every item); 0, the default, refreshes at once.
    void setRefreshDelay(int ms);
    // Runs a gathered refresh now.
    void refreshNow();
    // A command of a popup menu or key: the tree's own (copy, cut, paste, delete, properties),
    // else the handler of the popup node, else of the selected node. True when it was taken.
    bool runCommand(unsigned command);
    // Whether the last command that reached runCommand (from a menu, a key or a caller) was
    // carried out by someone.
    [[nodiscard]] bool lastCommandHandled() const { return m_lastCommandHandled; }
    // The node's popup menu (the caller owns it), remembering the node for its commands; null
    // when the node has no handler or no menu.
    [[nodiscard]] std::unique_ptr<QMenu> createPopupMenu(TreeNode node);

    void copyToClipboard();
    void cutToClipboard();
    bool pasteFromClipboard();
    // The payload under our own type, with the label as plain text.
    [[nodiscard]] static std::unique_ptr<QMimeData> createMimeData(const ScriptItemData& data);

    [[nodiscard]] TreeNode nodeAt(const QPoint& point) const;
    // The upper or the lower half of the node at the point.
    [[nodiscard]] DropPosition positionAt(const QPoint& point) const;
    // The tail of a drag that started here, once it has ended as `action`.
    void finishDrag(Qt::DropAction action);

    static log4cpp::Category& log;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& /*search*/) override { }
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void createKeyCommands();
    void setInsertMark(TreeNode node, DropPosition position);
    void toolboxDragMove(QDragMoveEvent& event);
    [[nodiscard]] ScriptTreeEditor::DropEffect effectOf(Qt::KeyboardModifiers modifiers) const;
    void expandFromModel(const QModelIndex& index);

    COstrelDoc& m_document;
    std::unique_ptr<DocumentTreeHost> m_host;
    ScriptTreeModel* m_model; // a child of the view
    std::unique_ptr<ScriptTreeEditor> m_editor;
    // Whether the gate lets a command through now; a refused one is logged and beeped.
    [[nodiscard]] bool commandsAllowed(unsigned command);

    PropertiesRunner m_propertiesRunner;
    bool m_lastCommandHandled = false;
    CommandGate m_commandGate;
    TreeNode m_popupNode = nullptr;
    TreeNode m_insertNode = nullptr;
    DropPosition m_insertPosition = DropPosition::Before;
    // Expansions the tree makes itself are no choice of the user's to save in the script.
    bool m_modelExpanding = false;
    QTimer m_refreshTimer;
    // While a play runs, updates that only tell of its progress redraw the items it passed,
    // not the whole tree; anything else asks for the general refresh.
    bool m_fullRefreshPending = false;
    long m_lastPlayingId = 0;
};

} // namespace ostrel
