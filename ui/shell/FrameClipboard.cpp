#include "ui/shell/FrameClipboard.h"

#include "app/tree/ItemMenus.h"
#include "ui/shell/VariableView.h"
#include "ui/tree/ScriptTreeView.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMetaObject>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

namespace ostrel {

namespace {

const char* slotOf(FrameClipboard::Operation operation)
{
    switch (operation) {
    case FrameClipboard::Operation::Cut:
        return "cut";
    case FrameClipboard::Operation::Copy:
        return "copy";
    case FrameClipboard::Operation::Paste:
        return "paste";
    }
    return "copy";
}

// Text widgets (line edits, text and plain text edits, the script editor) have the three slots.
bool hasClipboardSlots(const QWidget& widget)
{
    const QMetaObject& meta = *widget.metaObject();
    return meta.indexOfSlot("cut()") >= 0 && meta.indexOfSlot("copy()") >= 0 && meta.indexOfSlot("paste()") >= 0;
}

} // namespace

FrameClipboard::FrameClipboard(QWidget& window, std::function<CScriptTreeView*()> tree)
    : m_window(window)
    , m_tree(std::move(tree))
{
}

QWidget* FrameClipboard::target() const
{
    CScriptTreeView* tree = m_tree ? m_tree() : nullptr;
    QWidget* focus = QApplication::focusWidget();
    // Only widgets of this window: a focus elsewhere (another top-level window) leaves the tree.
    if (focus && (focus->window() == &m_window || m_window.isAncestorOf(focus))) {
        for (QWidget* widget = focus; widget && widget != &m_window; widget = widget->parentWidget()) {
            if (widget == tree || qobject_cast<QWebEngineView*>(widget) || qobject_cast<VariableView*>(widget))
                return widget;
            if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
                return combo->lineEdit();
            if (hasClipboardSlots(*widget))
                return widget;
        }
    }
    return tree;
}

void FrameClipboard::run(Operation operation)
{
    QWidget* widget = target();
    if (!widget)
        return;
    if (CScriptTreeView* tree = m_tree ? m_tree() : nullptr; widget == tree) {
        // As the tree's own keys run them: refused while play waits on the page, guarded.
        static constexpr unsigned COMMANDS[]
            = { itemcommands::EDIT_CUT, itemcommands::EDIT_COPY, itemcommands::EDIT_PASTE };
        static_cast<void>(tree->runCommand(COMMANDS[static_cast<int>(operation)]));
        return;
    }
    if (auto* variables = qobject_cast<VariableView*>(widget)) {
        // The Variables page copies a value; it has nothing to cut or paste.
        if (operation == Operation::Copy)
            variables->copyValue();
        return;
    }
    if (auto* view = qobject_cast<QWebEngineView*>(widget)) {
        static constexpr QWebEnginePage::WebAction ACTIONS[]
            = { QWebEnginePage::Cut, QWebEnginePage::Copy, QWebEnginePage::Paste };
        view->page()->triggerAction(ACTIONS[static_cast<int>(operation)]);
        return;
    }
    QMetaObject::invokeMethod(widget, slotOf(operation));
}

} // namespace ostrel
