#include "ui/items/QtSaveToolHost.h"

#include "core/model/MiscFolders.h"
#include "ui/items/SaveToolDlg.h"

#include <QMessageBox>

namespace ostrel {

namespace {
const QString PROGRAM = QStringLiteral("Ostrel");
}

QtSaveToolHost::QtSaveToolHost(QWidget* mainWindow, std::function<std::wstring()> documentPath)
    : m_mainWindow(mainWindow)
    , m_documentPath(std::move(documentPath))
    , m_runner([](SaveToolDlg& dialog) { return dialog.exec(); })
    , m_asker([this](const QString& question) {
        return QMessageBox::question(m_mainWindow, PROGRAM, question, QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    })
    , m_teller([this](const QString& message) { QMessageBox::warning(m_mainWindow, PROGRAM, message); })
{
}

std::optional<SaveToolChoice> QtSaveToolHost::askSaveTool(const SaveToolChoice& proposed, bool scriptSaved)
{
    SaveToolDlg dialog(scriptSaved ? m_documentPath() : std::wstring(), MiscUtils::getDefaultToolsPath(), m_mainWindow);
    dialog.setChoice(proposed);
    if (m_runner(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.getChoice();
}

bool QtSaveToolHost::confirm(const std::wstring& question) { return m_asker(QString::fromStdWString(question)); }

void QtSaveToolHost::showError(const std::wstring& message) { m_teller(QString::fromStdWString(message)); }

} // namespace ostrel
