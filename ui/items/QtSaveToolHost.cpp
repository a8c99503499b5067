/*
 * Puts the questions of saving tools and templates to the user and starts the program again on a
 * file. Each method converts between std::wstring and QString and leaves the actual dialog,
 * message or process start to a replaceable function object. A cancelled prompt comes back as
 * nullopt, which callers must keep apart from an answer.
 */
#include "ui/items/QtSaveToolHost.h"

#include "core/model/MiscFolders.h"
#include "ui/items/SaveToolDlg.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>

namespace ostrel {

namespace {
const QString PROGRAM = QStringLiteral("Ostrel");
const QString NOT_STARTED = QStringLiteral("Unable to open %1 in a new window");
const QString TEMPLATE_CAPTION = QStringLiteral("Save as Template");
const QString TEMPLATE_FILTER = QStringLiteral("Ostrel Templates (*.oxt)");
} // namespace

// The default functions that capture `this` read m_mainWindow when called, so a window destroyed
// meanwhile just leaves the box without a parent. They also tie the defaults to this object: a
// copy of the host would still use the original's window.
QtSaveToolHost::QtSaveToolHost(QWidget* mainWindow, std::function<std::wstring()> documentPath)
    : m_mainWindow(mainWindow)
    , m_documentPath(std::move(documentPath))
    , m_runner([](SaveToolDlg& dialog) { return dialog.exec(); })
    , m_asker([this](const QString& question) {
        return QMessageBox::question(m_mainWindow, PROGRAM, question, QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    })
    , m_teller([this](const QString& message) { QMessageBox::warning(m_mainWindow, PROGRAM, message); })
    , m_namer([this](const QString& caption, const QString& proposed) -> std::optional<QString> {
        // Tells Cancel from an empty name: OK on an empty field returns an empty string, not
        // nullopt.
        bool ok = false;
        const QString name
            = QInputDialog::getText(m_mainWindow, caption, QStringLiteral("Name:"), QLineEdit::Normal, proposed, &ok);
        if (!ok)
            return std::nullopt;
        return name;
    })
    , m_launcher([](const QString& program, const QStringList& arguments) {
        // The new process is detached and goes on running when this program ends.
        return QProcess::startDetached(program, arguments);
    })
    , m_fileChooser([](QFileDialog& dialog) -> std::optional<QString> {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().front();
    })
{
}

std::optional<SaveToolChoice> QtSaveToolHost::askSaveTool(const SaveToolChoice& proposed, bool scriptSaved)
{
    // For an unsaved script the dialog gets an empty path and m_documentPath is not called.
    SaveToolDlg dialog(scriptSaved ? m_documentPath() : std::wstring(), MiscUtils::getDefaultToolsPath(), m_mainWindow);
    dialog.setChoice(proposed);
    if (m_runner(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.getChoice();
}

std::optional<std::wstring> QtSaveToolHost::askFileName(const std::wstring& caption, const std::wstring& proposed)
{
    const std::optional<QString> name = m_namer(QString::fromStdWString(caption), QString::fromStdWString(proposed));
    if (!name)
        return std::nullopt;
    return name->toStdWString();
}

std::optional<std::wstring> QtSaveToolHost::askTemplateFile(const std::wstring& folder, const std::wstring& proposed)
{
    QFileDialog dialog(m_mainWindow, TEMPLATE_CAPTION, QString::fromStdWString(folder), TEMPLATE_FILTER);
    dialog.setObjectName(QStringLiteral("TemplateFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Lets the user enter a name that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added when the typed name has no suffix: "login" becomes "login.oxt".
    dialog.setDefaultSuffix(QStringLiteral("oxt"));
    // The program's own dialog: the same everywhere, and it asks before replacing a file.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(QString::fromStdWString(proposed));
    const std::optional<QString> chosen = m_fileChooser(dialog);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    return chosen->toStdWString();
}

bool QtSaveToolHost::openInNewWindow(const std::wstring& path)
{
    // An absolute path is the file to open whatever it starts with: never read as a switch.
    const QString file = QString::fromStdWString(path);
    // The path travels as one list element, so spaces in it do not split it into several
    // arguments.
    if (m_launcher(QCoreApplication::applicationFilePath(), { file }))
        return true;
    // The failure is shown to the user here; the false result is for the caller's own flow.
    m_teller(NOT_STARTED.arg(file));
    return false;
}

bool QtSaveToolHost::confirm(const std::wstring& question) { return m_asker(QString::fromStdWString(question)); }

void QtSaveToolHost::showError(const std::wstring& message) { m_teller(QString::fromStdWString(message)); }

} // namespace ostrel
