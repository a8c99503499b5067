#pragma once
// The Edit menu's and tool bar's Cut, Copy and Paste: they act where the keyboard focus is, as
// the keys do there. A focused text field or editor cuts, copies or pastes its own text, the
// browser view its page's selection, and otherwise the script tree its selected items (the view
// the window shows its script in). The keys themselves stay with those widgets, which handle
// them on their own. GUI thread only.

#include <functional>

class QWidget;

namespace ostrel {

class CScriptTreeView;

class FrameClipboard {
public:
    enum class Operation { Cut, Copy, Paste };

    // `window` holds the widgets; the tree is found through `tree` when the command runs (the
    // window may rebuild it).
    FrameClipboard(QWidget& window, std::function<CScriptTreeView*()> tree);

    void run(Operation operation);
    // The widget the command would act on now: a text editor, a browser view or the tree.
    [[nodiscard]] QWidget* target() const;

private:
    QWidget& m_window;
    std::function<CScriptTreeView*()> m_tree;
};

} // namespace ostrel
