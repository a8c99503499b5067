/*
 * Asks for a new tool's display name, file name and location; getChoice returns the answer, and
 * the dialog itself writes no file. A document path and a tools folder, both fixed at
 * construction, define the first two locations. onBrowse builds a starting path, asks m_chooser
 * for a file and hands the result to applyChosenFile, which works the location out from the
 * folder. Clicking one of the two folder buttons goes to onLocationChosen instead. Both routes
 * leave a bare file name for a known folder, and browsing elsewhere leaves a full path.
 */
#include "ui/items/SaveToolDlg.h"

#include "core/model/MiscFolders.h"
#include "ui/toolkit/PageFields.h"
#include "ui/toolkit/SaveFileDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {
const QString FILTER = QStringLiteral("Ostrel Tools (*.oxt)");
// Kept without the dot, which onBrowse adds itself.
const QString EXTENSION = QStringLiteral("oxt");

// The part after the last folder separator (either kind: names may come from Windows).
QString bareName(const QString& name)
{
    // lastIndexOf gives -1 for a missing separator, so the larger index is the last one of either
    // kind. In "C:\tools/a.oxt" the indexes are 2 and 8, which leaves "a.oxt"; with no separator
    // the whole name is returned.
    const auto cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? name : name.mid(cut + 1);
}

// Folders compared by their cleaned absolute form; an empty one equals nothing.
bool sameFolder(const QString& a, const QString& b)
{
    // The empty tests matter because scriptFolder() is empty for an unsaved script, and two empty
    // paths would otherwise compare equal. cleanPath works on the text alone: "/a/b/../c/" becomes
    // "/a/c", and links are not followed.
    return !a.isEmpty() && !b.isEmpty() && QDir::cleanPath(a) == QDir::cleanPath(b);
}

QString defaultChooser(QWidget& parent, const QString& start)
{
    // The command asks itself before replacing a file, whichever way it was named.
    return MiscUtils::askSaveFileName(
        &parent, QStringLiteral("Save as Tool ..."), start, FILTER, QFileDialog::DontConfirmOverwrite);
}
} // namespace

SaveToolDlg::SaveToolDlg(std::wstring documentPath, std::wstring toolsFolder, QWidget* parent)
    : QDialog(parent)
    , m_documentPath(std::move(documentPath))
    , m_toolsFolder(std::move(toolsFolder))
    , m_toolName(named(new QLineEdit(this), TOOL_NAME_ID))
    , m_fileName(named(new QLineEdit(this), FILE_NAME_ID))
    , m_scriptFolder(named(new QRadioButton(QStringLiteral("Same Folder as Script"), this), SCRIPT_FOLDER_ID))
    , m_toolbox(named(new QRadioButton(QStringLiteral("In my Toolbox"), this), TOOLBOX_ID))
    , m_other(named(new QRadioButton(QStringLiteral("Another Location"), this), OTHER_ID))
    , m_chooser(defaultChooser)
{
    setWindowTitle(QStringLiteral("Save as Tool ..."));
    auto* browse = named(new QPushButton(QStringLiteral("..."), this), BROWSE_ID);
    // The group makes the three buttons exclusive, so checking one from code also clears the
    // others.
    auto* group = new QButtonGroup(this);
    group->addButton(m_scriptFolder);
    group->addButton(m_toolbox);
    group->addButton(m_other);
    // "Another Location" has no handler: picking it leaves the file name as typed.
    connect(m_scriptFolder, &QRadioButton::clicked, this, [this] { onLocationChosen(ToolLocation::ScriptFolder); });
    connect(m_toolbox, &QRadioButton::clicked, this, [this] { onLocationChosen(ToolLocation::Toolbox); });
    connect(browse, &QPushButton::clicked, this, &SaveToolDlg::onBrowse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* file = new QHBoxLayout();
    file->addWidget(m_fileName, 1);
    file->addWidget(browse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter a display name for the new Tool:"), this));
    layout->addWidget(m_toolName);
    layout->addWidget(new QLabel(QStringLiteral("File/Location to Save:"), this));
    layout->addLayout(file);
    layout->addWidget(m_scriptFolder);
    layout->addWidget(m_toolbox);
    layout->addWidget(m_other);
    layout->addWidget(buttons);
    // Comes last because it needs the controls and m_documentPath; it empties both fields and
    // selects the starting location.
    setChoice({});
}

SaveToolDlg::~SaveToolDlg() = default;

// The location is picked from m_documentPath alone: the script's folder if the script has a path,
// otherwise the toolbox, with the script folder button greyed.
void SaveToolDlg::setChoice(const SaveToolChoice& choice)
{
    m_toolName->setText(QString::fromStdWString(choice.toolName));
    m_fileName->setText(QString::fromStdWString(choice.fileName));
    const bool scriptSaved = !m_documentPath.empty();
    m_scriptFolder->setEnabled(scriptSaved);
    // setChecked does not emit clicked, so onLocationChosen does not run and a path in the given
    // file name is kept.
    button(scriptSaved ? ToolLocation::ScriptFolder : ToolLocation::Toolbox)->setChecked(true);
}

// Returns both texts as typed, untrimmed. Whatever is not one of the first two buttons counts as
// Other.
SaveToolChoice SaveToolDlg::getChoice() const
{
    const ToolLocation location = m_scriptFolder->isChecked() ? ToolLocation::ScriptFolder
        : m_toolbox->isChecked()                              ? ToolLocation::Toolbox
                                                              : ToolLocation::Other;
    return { m_toolName->text().toStdWString(), m_fileName->text().toStdWString(), location };
}

QRadioButton* SaveToolDlg::button(ToolLocation location) const
{
    switch (location) {
    case ToolLocation::ScriptFolder:
        return m_scriptFolder;
    case ToolLocation::Toolbox:
        return m_toolbox;
    case ToolLocation::Other:
        break;
    }
    return m_other;
}

// An empty result means the script has no path yet; sameFolder then matches nothing, and onBrowse
// starts from the name alone.
QString SaveToolDlg::scriptFolder() const
{
    return m_documentPath.empty() ? QString()
                                  : QString::fromStdWString(MiscUtils::getDocumentDirectory(m_documentPath));
}

void SaveToolDlg::onLocationChosen(ToolLocation location)
{
    // Both folders take a bare name: a path kept from "Another Location" would point elsewhere.
    m_fileName->setText(bareName(m_fileName->text()));
    button(location)->setChecked(true);
}

void SaveToolDlg::onBrowse()
{
    const SaveToolChoice choice = getChoice();
    QString start = QString::fromStdWString(choice.fileName);
    // A relative name is placed in the folder of the selected location: "a.oxt" with the toolbox
    // at "/tools" starts at "/tools/a.oxt". An absolute name is used unchanged.
    if (!MiscUtils::isAbsolutePath(choice.fileName)) {
        const QString folder = choice.location == ToolLocation::ScriptFolder ? scriptFolder()
            : choice.location == ToolLocation::Other ? QString::fromStdWString(MiscUtils::getMyDocumentsDirectory())
                                                     : QString::fromStdWString(m_toolsFolder);
        start = folder.isEmpty() ? start : QDir(folder).filePath(start);
    }
    QString chosen = m_chooser(*this, start);
    // An empty answer means nothing was chosen, so name and location stay as they are.
    if (chosen.isEmpty())
        return;
    // Only a name without any suffix is extended: "clock" becomes "clock.oxt", while "clock.v2"
    // stays.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + EXTENSION;
    applyChosenFile(chosen);
}

// With the script in "/work", "/work/a.oxt" gives "a.oxt" and the script folder, while
// "/tmp/a.oxt" keeps its full path under "Another Location". The script folder is tested first, so
// it wins when it is also the tools folder.
void SaveToolDlg::applyChosenFile(const QString& path)
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    if (sameFolder(folder, scriptFolder())) {
        m_fileName->setText(file.fileName());
        m_scriptFolder->setChecked(true);
    } else if (sameFolder(folder, QString::fromStdWString(m_toolsFolder))) {
        m_fileName->setText(file.fileName());
        m_toolbox->setChecked(true);
    } else {
        m_fileName->setText(file.absoluteFilePath());
        m_other->setChecked(true);
    }
}

} // namespace ostrel
