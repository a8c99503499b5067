#pragma once
// The "Documentation" page: an item's name and its documentation, edited as rich text (bold,
// italic and underline by their usual keys, Ctrl+T a bulleted list). The editor shows the HTML
// as text formatting only: scripts and event handlers in documentation that came with a shared
// script never run. Apply writes the documentation only when it was edited, so that an unchanged
// text keeps its exact markup; an editor left empty stores an empty documentation. GUI thread only.

#include "ui/toolkit/CBasePropertyPage.h"

#include <QString>

#include <string>
#include <string_view>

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
    static constexpr int DIALOG_ID = 239;
    static constexpr std::wstring_view SHEET_CAPTION = L"Documentation for Item (Id=%d)";
    enum class Focus { Name, Editor };

    // `record` must outlive the page.
    explicit DocumentationDlg(Documentable& record, Focus focus = Focus::Name, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit& nameEdit() const { return *m_name; }
    [[nodiscard]] QTextEdit& editor() const { return *m_editor; }
    // Makes the paragraph at the cursor a bulleted list item (Ctrl+T).
    void startBulletList();

    // The documentation as stored from the HTML of an editor's body: an empty paragraph (in any
    // of the forms editors leave) is no documentation.
    [[nodiscard]] static std::wstring normalise(std::wstring_view bodyHtml);
    // The inner HTML of the body of a whole HTML document.
    [[nodiscard]] static std::wstring bodyOf(std::wstring_view html);

    static log4cpp::Category& log;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    Documentable& m_record;
    Focus m_focus;
    QLineEdit* m_name;
    QTextEdit* m_editor;
    QString m_loadedHtml; // what the editor made of the documentation it was given
};

} // namespace ostrel
