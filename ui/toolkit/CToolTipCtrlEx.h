#pragma once
// Attaches string-table texts to the controls of a dialog or page as tool tips. A text's line
// breaks ("\r\n" or "\n") show as separate lines. GUI thread only.

#include <QRect>
#include <QString>

class QWidget;

namespace ostrel {

class CToolTipCtrlEx {
public:
    // `parent` is the dialog or page whose controls get tips; not owned.
    explicit CToolTipCtrlEx(QWidget* parent = nullptr)
        : m_parent(parent)
    {
    }
    void create(QWidget* parent) { m_parent = parent; }

    // The tip of the parent's control idcName(controlId) becomes string `stringId` (the control id
    // when 0). False when the control or the string does not exist.
    bool addWindowTool(int controlId, unsigned stringId = 0);
    // A tip for a rectangle of a widget (its own coordinates): shown when the pointer rests there.
    static void addRectTool(QWidget* window, const QString& text, const QRect& rect);

    // A string-table text as a tool tip shows it: "\r\n" becomes a line break.
    [[nodiscard]] static QString tipText(const std::wstring& text);

private:
    QWidget* m_parent;
};

} // namespace ostrel
