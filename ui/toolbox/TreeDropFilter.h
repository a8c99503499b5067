#pragma once
// Drops on the script tree that come from the toolbox's pages: a toolbox row makes a new item at
// the drop point (where the tree's rules allow it, with one undo record), and reference rows
// dropped on a test link the references to it. Installed on the tree's viewport; every other
// drag passes on to the tree.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QDropEvent;
class QDragMoveEvent;

namespace ostrel {

class CScriptTreeView;
class ReferencesView;

class TreeDropFilter : public QObject {
    Q_OBJECT
public:
    TreeDropFilter(CScriptTreeView& tree, ReferencesView& references, QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool toolboxDragMove(QDragMoveEvent& event);
    [[nodiscard]] bool toolboxDrop(QDropEvent& event);

    CScriptTreeView& m_tree;
    ReferencesView& m_references;
    // The tree's viewport, kept from the start: the tree sends its viewport's last events while it
    // is being destroyed, when it can no longer be asked for it.
    QPointer<QWidget> m_viewport;
};

} // namespace ostrel
