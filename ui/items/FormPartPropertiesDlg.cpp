/*
 * Carries a part's headers and content between the item and two plain-text editors without
 * rewriting what the user did not touch. Loading converts line breaks for the editors and clears
 * each document's modified flag; onApply reads those flags to decide what to convert back and
 * store. While m_binary is set, the content box shows a notice instead of the content and is
 * neither editable nor saved; clearContent ends that state. A missing file name is caught in
 * onKillActive, not in onApply.
 */
#include "ui/items/FormPartPropertiesDlg.h"

#include "app/items/http/FormPartItem.h"
#include "base/CodePage.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(FormPartItem, FormPartPropertiesDlg)

namespace {

const std::wstring SOURCE_SCRIPT = L"script";
const std::wstring SOURCE_FILE = L"file";

// The editor shows line breaks as "\n" only; text that had "\r\n" gets them back when written, so
// that header lines stay as a multipart body needs them.
std::wstring withLineBreaksOf(const std::wstring& original, const QPlainTextEdit& editor)
{
    QString text = editor.toPlainText();
    // One "\r\n" anywhere in the original is enough to give every line break that form. With the
    // original "A: 1\r\nB: 2", an edited "A: 1\nB: 3" is written as "A: 1\r\nB: 3".
    if (original.find(L"\r\n") != std::wstring::npos)
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toStdWString();
}

// The text as the editor holds it: one "\n" per line break.
QString editorText(const std::wstring& text)
{
    return QString::fromStdWString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

FormPartPropertiesDlg::FormPartPropertiesDlg(FormPartItem& part, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Form Part Properties"), parent)
    , m_part(part)
{
}

FormPartPropertiesDlg::~FormPartPropertiesDlg() = default;

bool FormPartPropertiesDlg::isBinary(const std::wstring& headers, const std::string& content)
{
    // The headers are tested first, so a part without a file name stays editable even with
    // accented letters in it. The quote may stand anywhere in the headers, and the search for
    // "filename=" is case-sensitive. With both present, the content bytes 0x41 0xE9 count as
    // binary because 0xE9 & 0x80 is not zero, while 0x41 alone does not.
    if (headers.find(L"filename=") == std::wstring::npos || headers.find(L'"') == std::wstring::npos)
        return false;
    return std::any_of(content.begin(), content.end(),
        [](char byte) { return byte == '\0' || (static_cast<unsigned char>(byte) & 0x80) != 0; });
}

bool FormPartPropertiesDlg::onInitDialog()
{
    auto* headers = new QGroupBox(QStringLiteral("Headers"), this);
    m_headers = named(new QPlainTextEdit(editorText(m_part.getHeaders()), headers), 1098);
    (new QVBoxLayout(headers))->addWidget(m_headers);
    auto* content = new QGroupBox(QStringLiteral("Content"), this);
    m_fromScript = named(new QRadioButton(QStringLiteral("Content from Script"), content), 1094);
    m_fromFile = named(new QRadioButton(QStringLiteral("Content from File"), content), 1095);
    m_content = named(new QPlainTextEdit(content), 1115);
    m_file = named(new QLineEdit(QString::fromStdWString(m_part.getSourceFile()), content), 1424);
    m_browse = named(new QPushButton(QStringLiteral("..."), content), 1270);
    auto* clear = named(new QLabel(QStringLiteral("<a href=\"clear\">Clear Contents</a>"), content), 1469);
    auto* grid = new QGridLayout(content);
    grid->addWidget(m_fromScript, 0, 0);
    grid->addWidget(clear, 0, 2);
    grid->addWidget(m_content, 1, 0, 1, 3);
    grid->addWidget(m_fromFile, 2, 0);
    grid->addWidget(m_file, 2, 1);
    grid->addWidget(m_browse, 2, 2);
    m_substitute
        = named(new QCheckBox(QStringLiteral("Substitute variables in Headers and Content on playback"), this), 1272);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headers);
    layout->addWidget(content, 1);
    layout->addWidget(m_substitute);

    // Decided from the stored values when the page opens; editing the headers afterwards does not
    // change it.
    m_binary = isBinary(m_part.getHeaders(), m_part.getContent());
    // For 2048 bytes the box reads "<2048 bytes of binary data: cannot be edited>". To the editor
    // this is ordinary text, so m_binary is needed to keep it from being stored as the content.
    m_content->setPlainText(m_binary ? QStringLiteral("<%1 bytes of binary data: cannot be edited>")
                                           .arg(static_cast<qsizetype>(m_part.getContent().size()))
                                     : editorText(ansiToWide(m_part.getContent())));
    // The flags must be clear once the text is in place, since from here on a set flag means that
    // onApply has something to write.
    m_headers->document()->setModified(false);
    m_content->document()->setModified(false);
    m_substitute->setChecked(m_part.getSubstituteVariables());
    (m_part.getSourceType() == SOURCE_FILE ? m_fromFile : m_fromScript)->setChecked(true);
    updateControls();

    for (QRadioButton* source : { m_fromScript, m_fromFile })
        connect(source, &QRadioButton::clicked, this, guarded(source == m_fromScript ? 1094 : 1095, [this] {
            updateControls();
            setModified();
        }));
    connect(clear, &QLabel::linkActivated, this, guarded(1469, [this] { clearContent(); }));
    connect(m_browse, &QPushButton::clicked, this, guarded(1270, [this] {
        const QString chosen = QFileDialog::getOpenFileName(this, QString(), m_file->text());
        if (!chosen.isEmpty()) {
            m_file->setText(chosen);
            setModified();
        }
    }));
    // Connected after the texts are loaded, because textChanged is also emitted when the program
    // sets the text.
    for (QPlainTextEdit* edit : { m_headers, m_content })
        connect(edit, &QPlainTextEdit::textChanged, this, [this] { setModified(); });
    markModifiedOnEdit(*this, { m_file }, {}, { m_substitute });
    return true;
}

void FormPartPropertiesDlg::clearContent()
{
    m_content->clear();
    // Set by hand after clear, so that onApply sees an edit and stores the empty content.
    // Resetting m_binary must come before updateControls, which reads it to unlock the box.
    m_content->document()->setModified(true);
    m_binary = false;
    updateControls();
    setModified();
}

void FormPartPropertiesDlg::updateControls()
{
    const bool file = m_fromFile->isChecked();
    m_file->setEnabled(file);
    m_browse->setEnabled(file);
    // Binary content stays locked even when the script is the chosen source.
    m_content->setEnabled(!file && !m_binary);
}

// A name made only of spaces counts as missing, which matches the trimming in onApply. onApply has
// no check of its own and relies on this one having passed.
bool FormPartPropertiesDlg::onKillActive()
{
    if (m_fromFile->isChecked() && m_file->text().trimmed().isEmpty()) {
        MiscUtils::showMessage(std::wstring(NO_SOURCE_FILE_TEXT), MessageStyle::OK | MessageStyle::ICON_WARNING);
        return false;
    }
    return true;
}

bool FormPartPropertiesDlg::onApply()
{
    const bool file = m_fromFile->isChecked();
    // Only a name in use is trimmed, so " a.txt " becomes "a.txt" for a file source and is kept as
    // typed otherwise.
    const QString sourceFile = file ? m_file->text().trimmed() : m_file->text();
    m_part.setSourceFile(sourceFile.toStdWString());
    // Untouched text is kept byte for byte.
    if (m_headers->document()->isModified())
        m_part.setHeaders(withLineBreaksOf(m_part.getHeaders(), *m_headers));
    // Converting bytes to wide text and back may not reproduce every byte, so only edited content
    // goes through it. The content still stored in the part decides which line breaks are used.
    if (!m_binary && m_content->document()->isModified())
        m_part.setContent(wideToAnsi(withLineBreaksOf(ansiToWide(m_part.getContent()), *m_content)));
    m_part.setSubstituteVariables(m_substitute->isChecked());
    m_part.setSourceType(file ? SOURCE_FILE : SOURCE_SCRIPT);
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
