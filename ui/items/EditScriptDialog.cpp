/*
 * Moves an Execute item's values into a page of controls and back. Opening the page builds the
 * controls, fills them and only then attaches the change handlers, so filling them does not run
 * those handlers. The two radio buttons are the page's record of the source type: getSourceType
 * reads them, and enabling, checking and saving all depend on it. Apply and Test share checkValues
 * and writeTo; Apply writes to the item itself, Test to a temporary clone.
 */
#include "ui/items/EditScriptDialog.h"

#include "core/browser/Execute.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/engine/PlayDocument.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"
#include "ui/toolkit/CFrameSelectComboBox.h"
#include "ui/toolkit/CScintillaWnd.h"
#include "ui/toolkit/PageFields.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(Execute, EditScriptDialog)

namespace {
const QString DESCRIPTION = QStringLiteral(
    "Ostrel can execute JScript scripts against the visible browser window.   The script you enter below will "
    "run in the specified frame (or top level window if blank) when played.");
} // namespace

EditScriptDialog::EditScriptDialog(Execute& item, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Edit Script..."), parent)
    , m_item(item)
{
    // The layout gives spare height to the source box and, inside it, to the editor, so a taller
    // sheet shows more lines of script.
    setResizableSheet(true);
}

EditScriptDialog::~EditScriptDialog() = default;

// Creates and arranges the widgets but neither fills nor connects them. onInitDialog has to call
// it first, because the control pointers are null until then.
void EditScriptDialog::buildControls()
{
    auto* description = new QLabel(DESCRIPTION, this);
    description->setWordWrap(true);
    m_name = named(new QLineEdit(this), NAME_ID);
    m_frame = named(new CFrameSelectComboBox(this), FRAME_ID);
    m_frame->setEditable(true);
    m_plugin = named(new QCheckBox(QStringLiteral("Allow Access to Plugin Priviliges"), this), PLUGIN_ID);
    m_test = named(new QPushButton(QStringLiteral("T&est"), this), TEST_ID);

    auto* fields = new QGridLayout();
    fields->addWidget(new QLabel(QStringLiteral("Name:"), this), 0, 0);
    fields->addWidget(m_name, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Frame:"), this), 1, 0);
    fields->addWidget(m_frame, 1, 1);
    fields->addWidget(m_plugin, 2, 1);
    fields->setColumnStretch(1, 1);

    // Both radio buttons are children of this box, and Qt makes sibling radio buttons exclusive,
    // so checking one clears the other.
    auto* source = named(new QGroupBox(QStringLiteral("Source"), this), SOURCE_GROUP_ID);
    m_inline = named(new QRadioButton(QStringLiteral("Inline Script"), source), INLINE_ID);
    m_file = named(new QRadioButton(QStringLiteral("File"), source), FILE_ID);
    m_sourceFile = named(new QLineEdit(source), SOURCE_FILE_ID);
    m_browse = named(new QPushButton(QStringLiteral("Browse"), source), BROWSE_ID);
    m_editor = new CScintillaWnd(CScintillaWnd::Language::JavaScript, source);
    auto* fileRow = new QHBoxLayout();
    fileRow->addWidget(m_file);
    fileRow->addWidget(m_sourceFile, 1);
    fileRow->addWidget(m_browse);
    auto* sourceLayout = new QVBoxLayout(source);
    sourceLayout->addLayout(fileRow);
    sourceLayout->addWidget(m_inline);
    sourceLayout->addWidget(m_editor, 1);

    auto* testRow = new QHBoxLayout();
    testRow->addStretch(1);
    testRow->addWidget(m_test);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(description);
    layout->addLayout(fields);
    layout->addWidget(source, 1);
    layout->addLayout(testRow);
}

bool EditScriptDialog::onInitDialog()
{
    buildControls();
    m_name->setText(QString::fromStdWString(m_item.getName()));
    m_plugin->setChecked(m_item.getAllowPluginAccess());
    m_name->setFocus();
    m_name->selectAll();
    ScriptDocument* document = m_item.getDocument();
    // An item without a document still gets a working page: the frame list is left unfilled and
    // the editor is given a null browser.
    if (document)
        static_cast<void>(m_frame->fill(*document));
    // Comes after fill so that the box ends up showing the stored name. The box is editable, so
    // the name need not be among the listed frames.
    m_frame->setEditText(QString::fromStdWString(m_item.getFrameName()));
    m_editor->setBrowser(document ? playDocumentOf(*document).getActiveBrowser() : nullptr);
    m_editor->setCompletionFrame(m_item.getFrameName());
    m_editor->setText(m_item.getScript());
    m_sourceFile->setText(QString::fromStdWString(m_item.getSourceFile()));
    (m_item.getSourceType() == Execute::SOURCE_TYPE_FILE ? m_file : m_inline)->setChecked(true);
    // setChecked does not emit clicked, so the first enabled state has to be set by hand.
    updateSourceControls();

    for (QRadioButton* choice : { m_inline, m_file })
        connect(choice, &QRadioButton::clicked, this, guarded(choice == m_inline ? INLINE_ID : FILE_ID, [this] {
            updateSourceControls();
            setModified();
        }));
    // Code completion follows the frame now named in the box, even before it is applied.
    const auto frameChanged = [this] {
        m_editor->setCompletionFrame(m_frame->currentText().toStdWString());
        setModified();
    };
    connect(m_frame, &QComboBox::currentTextChanged, this, guarded(FRAME_ID, frameChanged));
    // The editor emits textChanged for setText as well as for typing, so this connection has to
    // stay below the setText call above.
    connect(m_editor, &QsciScintilla::textChanged, this, [this] { setModified(); });
    connect(m_browse, &QPushButton::clicked, this, guarded(BROWSE_ID, [this] { browse(); }));
    connect(m_test, &QPushButton::clicked, this, guarded(TEST_ID, [this] { test(); }));
    markModifiedOnEdit(*this, { m_name, m_sourceFile }, {}, { m_plugin });
    return true;
}

int EditScriptDialog::getSourceType() const
{
    return m_file->isChecked() ? Execute::SOURCE_TYPE_FILE : Execute::SOURCE_TYPE_INLINE;
}

// Disabling a control keeps its text, so switching from one source to the other and back loses
// neither the script nor the file name.
void EditScriptDialog::updateSourceControls()
{
    const bool file = getSourceType() == Execute::SOURCE_TYPE_FILE;
    m_sourceFile->setEnabled(file);
    m_browse->setEnabled(file);
    m_editor->setEnabled(!file);
}

void EditScriptDialog::browse()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("js"));
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.selectFile(m_sourceFile->text());
    // constFirst needs a list that is not empty, hence the second test. A cancelled dialog leaves
    // the file name and the modified state alone.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        m_sourceFile->setText(dialog.selectedFiles().constFirst());
        setModified();
    }
}

// Only the file source is checked; an empty inline script passes.
bool EditScriptDialog::checkValues() const
{
    if (getSourceType() == Execute::SOURCE_TYPE_FILE && m_sourceFile->text().isEmpty()) {
        MiscUtils::showMessage(std::wstring(NO_SOURCE_FILE), MessageStyle::OK);
        return false;
    }
    return true;
}

// The script and the file name are both written whatever the source type, so the one not in use is
// kept in the item too.
void EditScriptDialog::writeTo(Execute& item) const
{
    item.setScript(m_editor->getText());
    item.setName(m_name->text().toStdWString());
    item.setAllowPluginAccess(m_plugin->isChecked());
    item.setFrameName(m_frame->currentText().toStdWString());
    item.setSourceFile(m_sourceFile->text().toStdWString());
    item.setSourceType(getSourceType());
}

bool EditScriptDialog::onApply()
{
    // The check comes before the first setter, so a refused Apply leaves the item with all its old
    // values and does not reach the base class.
    if (!checkValues())
        return false;
    writeTo(m_item);
    return CBasePropertyPage::onApply();
}

void EditScriptDialog::test()
{
    // A copy in the item's own document, played once: the item itself is changed only by Apply.
    std::unique_ptr<ScriptItem> copy = m_item.clone(m_item.getDocument());
    // clone returns the base type, and the cast gives access to what writeTo needs. `copy` keeps
    // ownership and destroys the item when this function returns, so `played` must not be stored
    // anywhere.
    auto* played = dynamic_cast<Execute*>(copy.get());
    if (!played)
        return;
    if (checkValues())
        writeTo(*played);
    static_cast<void>(played->play());
}

} // namespace ostrel
