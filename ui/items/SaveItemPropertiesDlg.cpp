/*
 * Edits a SaveItem through controls that are filled once in onInitDialog and written back in
 * onApply. The item's writer class decides which of the three "what" buttons starts checked and,
 * for a script or report, which row of FORMATS is selected. Later clicks go through
 * saveExpression, saveBrowserContent or formatChanged, which adapt the file name and the enabled
 * controls and finish with updateControls. m_currentFormat and m_currentExtension remember the
 * last format and extension applied, so the next change knows what it replaces. onKillActive
 * checks that the chosen destination is filled in.
 */
#include "ui/items/SaveItemPropertiesDlg.h"

#include "app/items/save/SaveItem.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(SaveItem, SaveItemPropertiesDlg)

namespace {

// These two writers have radio buttons of their own and so are absent from FORMATS; onInitDialog
// tests for them before it searches the table.
constexpr std::wstring_view VARIABLE_WRITER = L"VariableWriter";
constexpr std::wstring_view CONTENT_WRITER = L"BrowserContentWriter";

// The formats the combo box offers, in its order, with their writers and extensions.
struct Format {
    const char* name;
    // Compared with the item's writer class when the page opens and stored as the writer class on
    // apply.
    std::wstring_view writer;
    // The leading dot belongs to the value: changeExtension replaces and appends it as it stands.
    const char* extension;
    bool styleSheet; // the style sheet and "Include Response Content" apply
};
// Names must be unique because formatNamed looks rows up by name. The extension cannot serve as a
// key, as both reports use ".html".
constexpr std::array<Format, 6> FORMATS { {
    { "Ostrel Script", L"OstrelScriptWriter", ".ol", false },
    { "Ostrel Script (XML)", L"XmlWriter", ".ox", true },
    { "Ostrel XML", L"OstrelXmlWriter", ".olx", true },
    { "JMeter Export", L"JMeter18Writer", ".jmx", false },
    { "HTML Report", L"ReportWriter", ".html", false },
    { "Review Report", L"ReviewReportWriter", ".html", false },
} };
// Both names must match their rows in FORMATS letter for letter, since they are compared with the
// combo box text.
const QString SCRIPT_FORMAT = QStringLiteral("Ostrel Script");
const QString XML_FORMAT = QStringLiteral("Ostrel XML");

// The comparison is exact and case-sensitive. The result points into the constant table, so it
// stays valid; an unknown name gives nullptr, which callers test for.
const Format* formatNamed(const QString& name)
{
    for (const Format& format : FORMATS)
        if (name == QLatin1String(format.name))
            return &format;
    return nullptr;
}

QLineEdit* edit(QWidget* parent, int id, const std::wstring& text)
{
    auto* line = named(new QLineEdit(parent), id);
    line->setText(QString::fromStdWString(text));
    return line;
}

QCheckBox* check(QWidget* parent, int id, const char* text, bool checked)
{
    auto* box = named(new QCheckBox(QString::fromLatin1(text), parent), id);
    box->setChecked(checked);
    return box;
}

// Wraps two widgets in one so that they can fill a single form field. The first takes the spare
// width, and both become children of the wrapper.
QWidget* row(QWidget* parent, QWidget* first, QWidget* second)
{
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    first->setParent(line);
    second->setParent(line);
    layout->addWidget(first, 1);
    layout->addWidget(second);
    return line;
}

} // namespace

SaveItemPropertiesDlg::SaveItemPropertiesDlg(SaveItem& item, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Save Properties"), parent)
    , m_item(item)
    , m_chosenAttachment(item.getSendAsAttachment())
{
}

SaveItemPropertiesDlg::~SaveItemPropertiesDlg() = default;

bool SaveItemPropertiesDlg::onInitDialog()
{
    auto* what = new QGroupBox(QStringLiteral("What to Save"), this);
    auto* whatLayout = new QFormLayout(what);
    const std::array<const char*, 3> whatTexts { "Expression", "Browser Content", "Script / Report" };
    // The buttons share the group box as parent, and Qt makes sibling radio buttons exclusive. The
    // destination buttons live in another box, so the two choices do not disturb each other.
    for (std::size_t i = 0; i < m_what.size(); ++i)
        m_what[i] = named(new QRadioButton(QString::fromLatin1(whatTexts[i]), what), WHAT_IDS[i]);
    m_expression = edit(what, EXPRESSION_ID, m_item.getVariableExpression());
    m_frame = edit(what, FRAME_ID, m_item.getFrameName());
    m_frame->setPlaceholderText(QStringLiteral("(Enter frame or leave blank for top)"));
    m_format = named(new QComboBox(what), FORMAT_ID);
    for (const Format& format : FORMATS)
        m_format->addItem(QString::fromLatin1(format.name));
    whatLayout->addRow(m_what[0], m_expression);
    whatLayout->addRow(m_what[1], m_frame);
    whatLayout->addRow(m_what[2], m_format);

    auto* where = new QGroupBox(QStringLiteral("Where to Save/Send"), this);
    auto* whereLayout = new QFormLayout(where);
    m_destination[0] = named(new QRadioButton(QStringLiteral("File"), where), DESTINATION_IDS[0]);
    m_destination[1] = named(new QRadioButton(QStringLiteral("Email To:"), where), DESTINATION_IDS[1]);
    m_file = edit(where, FILE_ID, m_item.getFileName());
    m_browseFile = named(new QPushButton(QStringLiteral("Browse ..."), where), BROWSE_FILE_ID);
    m_emailTo = edit(where, EMAIL_TO_ID, m_item.getEmailTo());
    m_emailCC = edit(where, EMAIL_CC_ID, m_item.getEmailCC());
    m_subject = edit(where, SUBJECT_ID, m_item.getEmailSubject());
    whereLayout->addRow(m_destination[0], row(where, m_file, m_browseFile));
    whereLayout->addRow(m_destination[1], m_emailTo);
    whereLayout->addRow(QStringLiteral("CC:"), m_emailCC);
    whereLayout->addRow(QStringLiteral("Subject:"), m_subject);

    auto* style = new QGroupBox(QStringLiteral("Style Sheet (Ostrel XML Only)"), this);
    auto* styleLayout = new QVBoxLayout(style);
    m_styleSheet = edit(style, STYLE_SHEET_ID, m_item.getStyleSheet());
    m_browseStyleSheet = named(new QPushButton(QStringLiteral("Browse ..."), style), BROWSE_STYLE_SHEET_ID);
    styleLayout->addWidget(row(style, m_styleSheet, m_browseStyleSheet));

    m_showSaved = check(this, SHOW_SAVED_ID, "Show Saved File in Browser after Saving", m_item.getShowSavedFile());
    m_exportImages = check(this, EXPORT_IMAGES_ID, "Export Images to Files", m_item.getExportImages());
    m_includeContent = check(this, INCLUDE_CONTENT_ID, "Include Response Content", m_item.getIncludeResponseContent());
    m_append = check(this, APPEND_ID, "Append Mode", m_item.getAppendMode());
    m_attachment = check(this, ATTACHMENT_ID, "Send Content as Attachment", m_item.getSendAsAttachment());

    auto* layout = new QVBoxLayout(this);
    for (QWidget* widget : std::initializer_list<QWidget*> {
             what, where, style, m_showSaved, m_exportImages, m_includeContent, m_append, m_attachment })
        layout->addWidget(widget);
    layout->addWidget(new QLabel(QStringLiteral("Note:  you can use variables in file names"), this));
    layout->addStretch(1);

    // What the writer class says is saved, and in which format.
    m_currentFormat = SCRIPT_FORMAT;
    // The style sheet controls and the content option start greyed, and only a FORMATS row with
    // styleSheet set enables them below. Expression and browser content therefore leave them
    // greyed.
    m_styleSheet->setEnabled(false);
    m_browseStyleSheet->setEnabled(false);
    m_includeContent->setEnabled(false);
    const std::wstring& writer = m_item.getWriterClass();
    if (writer == VARIABLE_WRITER) {
        m_what[0]->setChecked(true);
        m_format->setEnabled(false);
        m_exportImages->setEnabled(false);
    } else if (writer == CONTENT_WRITER) {
        m_what[1]->setChecked(true);
        m_expression->setEnabled(false);
        m_format->setEnabled(false);
        m_exportImages->setEnabled(false);
    } else {
        m_what[2]->setChecked(true);
        m_expression->setEnabled(false);
        // A writer class found in no row leaves the defaults set above: the script format and the
        // ".txt" extension.
        for (const Format& format : FORMATS) {
            if (writer != format.writer)
                continue;
            m_currentFormat = QString::fromLatin1(format.name);
            m_currentExtension = QString::fromLatin1(format.extension);
            m_styleSheet->setEnabled(format.styleSheet);
            m_browseStyleSheet->setEnabled(format.styleSheet);
            m_includeContent->setEnabled(format.styleSheet);
            m_exportImages->setEnabled(format.writer != L"ReportWriter" && format.writer != L"ReviewReportWriter");
        }
        // The page has always offered the XML export under its older extension.
        if (m_currentFormat == XML_FORMAT)
            m_currentExtension = QStringLiteral(".xml");
    }
    // For an expression or browser content this selects "Ostrel Script" in the greyed combo box,
    // which is then the format offered if the third button is clicked.
    m_format->setCurrentIndex(m_format->findText(m_currentFormat));
    // Every send type other than SEND_FILE is shown as e-mail.
    m_destination[m_item.getSendType() != SaveItem::SEND_FILE ? 1 : 0]->setChecked(true);
    // Must follow the radio buttons and the combo box, because it reads their state.
    updateControls();

    connect(m_what[0], &QRadioButton::clicked, this, guarded(WHAT_IDS[0], [this] { saveExpression(); }));
    connect(m_what[1], &QRadioButton::clicked, this, guarded(WHAT_IDS[1], [this] { saveBrowserContent(); }));
    // The combo box is greyed while another button is active, so its text still equals
    // m_currentFormat here. The call then serves to enable the format's controls again and bring
    // back its extension.
    connect(m_what[2], &QRadioButton::clicked, this, guarded(WHAT_IDS[2], [this] { formatChanged(m_currentFormat); }));
    // activated comes only from the user's choice, so the setCurrentIndex call above could not
    // trigger it.
    connect(m_format, &QComboBox::activated, this, guarded(FORMAT_ID, [this] { formatChanged(m_currentFormat); }));
    for (std::size_t i = 0; i < m_destination.size(); ++i)
        connect(m_destination[i], &QRadioButton::clicked, this, guarded(DESTINATION_IDS[i], [this] {
            updateControls();
            setModified();
        }));
    // Only a click records the user's own choice. formatChanged ticks this box with setChecked,
    // which does not emit clicked, so m_chosenAttachment survives.
    connect(m_attachment, &QCheckBox::clicked, this, guarded(ATTACHMENT_ID, [this] {
        m_chosenAttachment = m_attachment->isChecked();
        setModified();
    }));
    // The extension is read when the button is clicked, so the dialog follows the latest format.
    connect(m_browseFile, &QPushButton::clicked, this,
        guarded(BROWSE_FILE_ID, [this] { browse(*m_file, m_currentExtension); }));
    connect(m_browseStyleSheet, &QPushButton::clicked, this,
        guarded(BROWSE_STYLE_SHEET_ID, [this] { browse(*m_styleSheet, QStringLiteral(".xsl")); }));
    // The attachment box is left out because its own handler above already marks the page
    // modified.
    markModifiedOnEdit(*this, { m_expression, m_frame, m_file, m_emailTo, m_emailCC, m_subject, m_styleSheet }, {},
        { m_showSaved, m_exportImages, m_includeContent, m_append });
    return true;
}

// With no button checked the answer is 2, the same case that onApply handles as its default.
int SaveItemPropertiesDlg::whatToSave() const
{
    for (std::size_t i = 0; i < m_what.size(); ++i)
        if (m_what[i]->isChecked())
            return static_cast<int>(i);
    return 2;
}

// The button pointer is null until onInitDialog has created the controls; until then the answer is
// false.
bool SaveItemPropertiesDlg::byMail() const { return m_destination[1] && m_destination[1]->isChecked(); }

// Greys whatever the current destination does not use, without clearing it, so switching back
// finds the old text. The attachment box is open only for mail in a format other than the script
// format, and the frame only for browser content.
void SaveItemPropertiesDlg::updateControls()
{
    const bool mail = byMail();
    for (QWidget* fileControl : std::initializer_list<QWidget*> { m_file, m_browseFile, m_showSaved, m_append })
        fileControl->setEnabled(!mail);
    for (QWidget* mailControl : std::initializer_list<QWidget*> { m_emailTo, m_emailCC, m_subject })
        mailControl->setEnabled(mail);
    m_attachment->setEnabled(mail && m_format->currentText() != SCRIPT_FORMAT);
    m_frame->setEnabled(whatToSave() == 1);
}

// Swaps the remembered extension for the new one: with ".txt" remembered, "log.txt" becomes
// "log.html" for ".html". A name without either, such as "log", gets ".html" appended, while an
// empty name stays empty rather than becoming a bare extension. The member may change only after
// the replacement, which searches for the old value.
void SaveItemPropertiesDlg::changeExtension(const QString& extension)
{
    QString file = m_file->text();
    file.replace(m_currentExtension, extension);
    m_currentExtension = extension;
    if (!file.isEmpty() && !file.contains(extension))
        file += extension;
    m_file->setText(file);
}

void SaveItemPropertiesDlg::saveExpression()
{
    changeExtension(QStringLiteral(".txt"));
    m_expression->setEnabled(true);
    for (QWidget* control : std::initializer_list<QWidget*> { m_format, m_includeContent, m_exportImages })
        control->setEnabled(false);
    updateControls();
    setModified();
}

void SaveItemPropertiesDlg::saveBrowserContent()
{
    changeExtension(QStringLiteral(".html"));
    for (QWidget* control :
        std::initializer_list<QWidget*> { m_expression, m_format, m_includeContent, m_exportImages })
        control->setEnabled(false);
    updateControls();
    setModified();
}

// Greys all format-dependent controls first and then enables those the selected row allows, so
// nothing stays open from the previous format. `previous` is needed only to notice that the script
// format was left.
void SaveItemPropertiesDlg::formatChanged(const QString& previous)
{
    const QString name = m_format->currentText();
    for (QWidget* control : std::initializer_list<QWidget*> {
             m_expression, m_styleSheet, m_browseStyleSheet, m_exportImages, m_includeContent })
        control->setEnabled(false);
    m_format->setEnabled(true);
    if (const Format* format = formatNamed(name)) {
        changeExtension(QString::fromLatin1(format->extension));
        m_styleSheet->setEnabled(format->styleSheet);
        m_browseStyleSheet->setEnabled(format->styleSheet);
        m_includeContent->setEnabled(format->styleSheet);
        m_exportImages->setEnabled(name == XML_FORMAT);
    }
    // A script goes by mail as an attachment; leaving the script format gives back the choice.
    if (name == SCRIPT_FORMAT && byMail())
        m_attachment->setChecked(true);
    // Example with mail chosen and the attachment box unticked by the user: going from "HTML
    // Report" to "Ostrel Script" ticks the box, and going back unticks it, because
    // m_chosenAttachment is still false.
    if (previous == SCRIPT_FORMAT && name != SCRIPT_FORMAT && byMail())
        m_attachment->setChecked(m_chosenAttachment);
    // Both callers pass m_currentFormat itself by reference, so this assignment also changes
    // `previous`. It must stay after the last use of that parameter.
    m_currentFormat = name;
    updateControls();
    setModified();
}

void SaveItemPropertiesDlg::browse(QLineEdit& target, const QString& extension)
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // mid(1) drops the dot, so ".html" is given as "html".
    dialog.setDefaultSuffix(extension.mid(1));
    dialog.selectFile(target.text());
    // Cancelling leaves the field and the modified state as they were.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    target.setText(dialog.selectedFiles().constFirst());
    setModified();
}

// Checks only the field the chosen destination needs: an empty recipient does not matter when
// saving to a file. Text made only of spaces counts as empty. On failure the user sees a message,
// the field gets the focus and the result is false.
bool SaveItemPropertiesDlg::onKillActive()
{
    if (!byMail() && m_file->text().trimmed().isEmpty()) {
        MiscUtils::showMessage(std::wstring(NO_FILE_TEXT), MessageStyle::OK | MessageStyle::ICON_WARNING);
        m_file->setFocus();
        return false;
    }
    if (byMail() && m_emailTo->text().trimmed().isEmpty()) {
        MiscUtils::showMessage(std::wstring(NO_RECIPIENT_TEXT), MessageStyle::OK | MessageStyle::ICON_WARNING);
        m_emailTo->setFocus();
        return false;
    }
    return true;
}

// Copies every control, greyed ones included, so recipients are kept even when the item saves to a
// file. The file name and the recipient are trimmed to match the test in onKillActive; the other
// texts are stored as typed.
bool SaveItemPropertiesDlg::onApply()
{
    switch (whatToSave()) {
    case 0:
        m_item.setWriterClass(std::wstring(VARIABLE_WRITER));
        break;
    case 1:
        m_item.setWriterClass(std::wstring(CONTENT_WRITER));
        break;
    default:
        // If the lookup finds no row, the item keeps the writer class it had.
        if (const Format* format = formatNamed(m_format->currentText()))
            m_item.setWriterClass(std::wstring(format->writer));
        break;
    }
    m_item.setFileName(m_file->text().trimmed().toStdWString());
    m_item.setVariableExpression(m_expression->text().toStdWString());
    m_item.setStyleSheet(m_styleSheet->text().toStdWString());
    m_item.setExportImages(m_exportImages->isChecked());
    m_item.setShowSavedFile(m_showSaved->isChecked());
    m_item.setIncludeResponseContent(m_includeContent->isChecked());
    m_item.setSendType(byMail() ? SaveItem::SEND_EMAIL : SaveItem::SEND_FILE);
    m_item.setEmailTo(m_emailTo->text().trimmed().toStdWString());
    m_item.setEmailSubject(m_subject->text().toStdWString());
    m_item.setEmailCC(m_emailCC->text().toStdWString());
    m_item.setAppendMode(m_append->isChecked());
    m_item.setSendAsAttachment(m_attachment->isChecked());
    m_item.setFrameName(m_frame->text().toStdWString());
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
