/*
 * Edits the name and the rich-text documentation of one record and writes them back on Apply.
 * onInitDialog() fills the fields and remembers the HTML the editor made of the text; onApply()
 * compares against that to tell whether the documentation was edited. An edited text is cut down
 * to the inside of its body and reduced to nothing if it is only an empty paragraph before it
 * reaches the record.
 */
#include "ui/shell/DocumentationDlg.h"

#include "base/Logging.h"
#include "core/engine/Documentable.h"

#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QVBoxLayout>

#include <algorithm>
#include <cwctype>

namespace ostrel {

log4cpp::Category& DocumentationDlg::log = logCategory("DocumentationDlg");

namespace {

QString toQString(std::wstring_view text)
{
    return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The class name must match the one onInitDialog() puts on the body. Qt applies a default style
// sheet only to HTML set later, so the constructor installs it before any text is loaded.
const QString PAGE_STYLE = QStringLiteral(
    ".default { font-family: arial, helvetica; font-size: 12px; } p { margin-top: 2px; margin-bottom: 2px; }");

// Folds one character to one character, so a position found in the result is valid in the original
// too; bodyOf() relies on that.
std::wstring foldedCase(std::wstring_view text)
{
    std::wstring result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](wchar_t c) { return std::towlower(c); });
    return result;
}

std::wstring trimmed(std::wstring_view text)
{
    const auto first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring_view::npos)
        return {};
    return std::wstring(text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1));
}

} // namespace

DocumentationDlg::DocumentationDlg(Documentable& record, Focus focus, QWidget* parent)
    : CBasePropertyPage(DIALOG_ID, tr("Documentation"), parent)
    , m_record(record)
    , m_focus(focus)
    , m_name(new QLineEdit(this))
    , m_editor(new QTextEdit(this))
{
    setObjectName(QStringLiteral("Documentation"));
    setResizableSheet(true);
    m_name->setObjectName(idcName(1115));
    m_editor->setObjectName(idcName(1163));
    m_editor->setAcceptRichText(true);
    m_editor->document()->setDefaultStyleSheet(PAGE_STYLE);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Name for this item:"), this));
    layout->addWidget(m_name);
    layout->addWidget(m_editor, 1);
    layout->addWidget(
        new QLabel(QStringLiteral("Bold - Ctrl+B\nItalic - Ctrl+I\nUnderline - Ctrl+U\nBullet List  - Ctrl+T"), this));
    connect(m_name, &QLineEdit::textEdited, this, [this] { setModified(true); });
    // Unlike textEdited of the name field, textChanged also fires when the program sets the text,
    // hence the check.
    connect(m_editor, &QTextEdit::textChanged, this, [this] {
        if (isInitialised())
            setModified(true);
    });
    const auto shortcut = [this](const char* keys, std::function<void()> run) {
        auto* key = new QShortcut(QKeySequence(QString::fromLatin1(keys)), m_editor);
        // Only while the editor itself has the focus, so the keys do nothing in the name field.
        key->setContext(Qt::WidgetShortcut);
        connect(key, &QShortcut::activated, this, guarded(0, std::move(run)));
    };
    shortcut("Ctrl+T", [this] {
        logInfo(log, L"Ctrl-T key pushed - starting bullet list.");
        startBulletList();
    });
    shortcut("Ctrl+B",
        [this] { m_editor->setFontWeight(m_editor->fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold); });
    shortcut("Ctrl+I", [this] { m_editor->setFontItalic(!m_editor->fontItalic()); });
    shortcut("Ctrl+U", [this] { m_editor->setFontUnderline(!m_editor->fontUnderline()); });
}

bool DocumentationDlg::onInitDialog()
{
    m_name->setText(toQString(m_record.getItemName()));
    // The editor renders the text formatting only; nothing in it is ever run.
    m_editor->setHtml(QStringLiteral("<html><head></head><body class='default'>")
        + toQString(m_record.getDocumentation()) + QStringLiteral("</body></html>"));
    // Read back from the editor and not taken from the record: the editor writes its own markup,
    // so the record's text would look edited at once.
    m_loadedHtml = m_editor->toHtml();
    setModified(false);
    if (m_focus == Focus::Editor) {
        m_editor->setFocus();
    } else {
        m_name->setFocus();
        m_name->selectAll();
    }
    return true;
}

void DocumentationDlg::startBulletList()
{
    QTextCursor cursor = m_editor->textCursor();
    // A paragraph already in a list is left as it is, so pressing the keys again does not start
    // another list.
    if (cursor.currentList() == nullptr)
        cursor.createList(QTextListFormat::ListDisc);
    m_editor->setTextCursor(cursor);
}

bool DocumentationDlg::onApply()
{
    // The editor rewrites markup it shows: an unchanged text keeps the markup it came with.
    if (m_editor->toHtml() != m_loadedHtml) {
        // An editor with no text left holds only an empty paragraph: that is no documentation.
        std::wstring documentation;
        if (!m_editor->toPlainText().trimmed().isEmpty())
            documentation = normalise(bodyOf(m_editor->toHtml().toStdWString()));
        m_record.setDocumentation(std::move(documentation));
        // A second Apply without further edits then leaves the record's documentation alone.
        m_loadedHtml = m_editor->toHtml();
    }
    m_record.setItemName(m_name->text().toStdWString());
    return CBasePropertyPage::onApply();
}

// Tags are found in the folded copy and cut from the original: <BODY class="a"><p>Hi</p></BODY>
// gives <p>Hi</p>. Without a body tag the whole text comes back, without a closing tag everything
// after the opening one, and nothing if the opening tag never ends.
std::wstring DocumentationDlg::bodyOf(std::wstring_view html)
{
    const std::wstring folded = foldedCase(html);
    const auto open = folded.find(L"<body");
    if (open == std::wstring::npos)
        return std::wstring(html);
    const auto start = folded.find(L'>', open);
    const auto end = folded.rfind(L"</body>");
    if (start == std::wstring::npos || end == std::wstring::npos || end <= start)
        return std::wstring(html.substr(start == std::wstring::npos ? html.size() : start + 1));
    return trimmed(html.substr(start + 1, end - start - 1));
}

// Only a text that consists entirely of one of these forms counts as empty. Qt's own empty
// paragraph carries style attributes and matches none of them, so onApply() checks the plain text
// first.
std::wstring DocumentationDlg::normalise(std::wstring_view bodyHtml)
{
    const std::wstring text = trimmed(bodyHtml);
    const std::wstring folded = foldedCase(text);
    for (const std::wstring_view empty : { L"<p>&nbsp;</p>", L"<br>", L"<br />", L"<p><br></p>", L"<p></p>" }) {
        if (folded == empty)
            return {};
    }
    return text;
}

} // namespace ostrel
