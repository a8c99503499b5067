#pragma once
// The "Documentation" page of every playable item's sheet: the item's name and its documentation,
// which is HTML edited in a rich-text editor (Ctrl+B, Ctrl+I, Ctrl+U; Ctrl+T starts a bullet
// list). The documentation is written back only when it was edited, so a sheet opened to rename
// an item leaves its HTML byte for byte. GUI thread only.

#include "ui/toolkit/CBasePropertyPage.h"

#include <QString>

class QLineEdit;
class QTextEdit;

namespace log4cpp {
class Category;
}

namespace ostrel {

class Documentable;

class DocumentationDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 239;
    static constexpr int NAME_ID = 1115;
    static constexpr int NOTES_ID = 1163;

    // `record` must outlive the page.
    explicit DocumentationDlg(Documentable& record, QWidget* parent = nullptr);
    ~DocumentationDlg() override;

    // The notes, not the name, get the focus when the page is shown.
    void setFocusNotes(bool focusNotes) { m_focusNotes = focusNotes; }

    // The body of the editor's HTML; empty when the editor holds no text.
    [[nodiscard]] static QString bodyHtml(const QTextEdit& editor);

    static log4cpp::Category& log;

protected:
    bool onInitDialog() override;
    bool onSetActive() override;
    bool onApply() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Documentable& m_record;
    bool m_focusNotes = false;
    QLineEdit* m_name = nullptr;
    QTextEdit* m_notes = nullptr;
    QString m_loadedHtml; // what the editor made of the stored documentation, or of the last Apply
};

} // namespace ostrel
