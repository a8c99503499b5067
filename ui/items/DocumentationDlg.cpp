/*
 * Edits the name and the rich-text notes of one record. onInitDialog loads both and remembers the
 * editor's HTML as a baseline; onApply compares against it, stores the notes only if they differ
 * or are flagged as modified, and then sets a new baseline. An event filter on the editor adds the
 * bullet-list shortcut. The other methods use the widgets that onInitDialog creates, so it has to
 * run first.
 */
#include "ui/items/DocumentationDlg.h"

#include "base/Logging.h"
#include "core/engine/Documentable.h"
#include "ui/toolkit/CDlgItemResizer.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QVBoxLayout>

namespace ostrel {

log4cpp::Category& DocumentationDlg::log = logCategory("DocumentationDlg");

namespace {

const QString HELP_TEXT
    = QStringLiteral("Bold - Ctrl+B\r\nItalic - Ctrl+L\r\nUnderline - Ctrl+U\r\nBullet List  - Ctrl+T");

} // namespace

DocumentationDlg::DocumentationDlg(Documentable& record, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Documentation"), parent)
    , m_record(record)
{
}

DocumentationDlg::~DocumentationDlg() = default;

bool DocumentationDlg::onInitDialog()
{
    m_name = new QLineEdit(QString::fromStdWString(m_record.getItemName()), this);
    m_name->setObjectName(idcName(NAME_ID));
    m_notes = new QTextEdit(this);
    m_notes->setObjectName(idcName(NOTES_ID));
    m_notes->setAcceptRichText(true);
    m_notes->setHtml(QString::fromStdWString(m_record.getDocumentation()));
    m_notes->document()->setModified(false);
    // The baseline is the editor's own output, not the record's string: QTextEdit writes HTML in
    // its own form, so comparing with the stored text would report a change that nobody made.
    m_loadedHtml = m_notes->toHtml();
    m_notes->installEventFilter(this);
    auto* form = new QFormLayout();
    form->addRow(QStringLiteral("Name for this item:"), m_name);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_notes, 1);
    layout->addWidget(new QLabel(HELP_TEXT, this));
    connect(m_name, &QLineEdit::textEdited, this, [this] { setModified(); });
    connect(m_notes->document(), &QTextDocument::modificationChanged, this, [this](bool changed) {
        if (changed)
            setModified();
    });
    return true;
}

bool DocumentationDlg::onSetActive()
{
    if (m_focusNotes) {
        m_notes->setFocus();
    } else {
        m_name->setFocus();
        m_name->selectAll();
    }
    return true;
}

// Notes with nothing but white space give an empty string. Otherwise the text between the body
// tags is cut out, attributes of the opening tag excluded: if that tag ends at 120 and the closing
// one starts at 200, 79 characters from 121 on are taken, then trimmed. If either tag is not
// found, the whole HTML is returned.
QString DocumentationDlg::bodyHtml(const QTextEdit& editor)
{
    if (editor.toPlainText().trimmed().isEmpty())
        return {};
    const QString html = editor.toHtml();
    const qsizetype open = html.indexOf(QStringLiteral("<body"));
    const qsizetype start = open < 0 ? -1 : html.indexOf(QLatin1Char('>'), open);
    const qsizetype end = html.lastIndexOf(QStringLiteral("</body>"));
    if (start < 0 || end < start)
        return html;
    return html.mid(start + 1, end - start - 1).trimmed();
}

bool DocumentationDlg::onApply()
{
    // Some edits (clearing the editor, setting new content) reset the modified flag: the HTML
    // itself tells as well.
    if (m_notes->document()->isModified() || m_notes->toHtml() != m_loadedHtml)
        m_record.setDocumentation(bodyHtml(*m_notes).toStdWString());
    m_record.setItemName(m_name->text().toStdWString());
    // Clearing the flag lets the next edit raise modificationChanged again, and the new baseline
    // keeps a second apply without edits from storing the notes again.
    m_notes->document()->setModified(false);
    m_loadedHtml = m_notes->toHtml();
    return CBasePropertyPage::onApply();
}

bool DocumentationDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The modifiers must be exactly Ctrl, so Ctrl+Shift+T goes on to the editor. Returning true
    // below keeps the handled key from it.
    if (watched == m_notes && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_T) {
            logInfo(log, L"Ctrl-T key pushed - starting bullet list.");
            m_notes->textCursor().createList(QTextListFormat::ListDisc);
            return true;
        }
    }
    return CBasePropertyPage::eventFilter(watched, event);
}

} // namespace ostrel
