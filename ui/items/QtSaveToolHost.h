#pragma once
// The windows' side of "Save as Tool" and of the test's templates: runs SaveToolDlg, the name
// prompt and the question and message boxes over the main window, and starts another instance of
// the program on a file. GUI thread only.

#include "app/tree/SaveToolHost.h"

#include <QFileDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace ostrel {

class SaveToolDlg;

class QtSaveToolHost : public SaveToolHost {
public:
    // Runs the dialog and gives QDialog's result; tests replace the modal exec with a script.
    using Runner = std::function<int(SaveToolDlg&)>;
    // Answers a yes/no question (true: Yes) or shows a message; tests replace the boxes.
    using Asker = std::function<bool(const QString& question)>;
    using Teller = std::function<void(const QString& message)>;
    // Asks for a name (caption, proposed text); nothing on Cancel. Tests replace the prompt.
    using Namer = std::function<std::optional<QString>(const QString& caption, const QString& proposed)>;
    // Runs the template's save-file dialog set up by the host; the chosen path, nothing on Cancel.
    // Tests answer it themselves.
    using FileChooser = std::function<std::optional<QString>(QFileDialog& dialog)>;
    // Starts the program with these arguments; false when it could not be started.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;

    // `documentPath` gives the path of the script whose items are saved (empty: never saved).
    QtSaveToolHost(QWidget* mainWindow, std::function<std::wstring()> documentPath);

    [[nodiscard]] std::optional<SaveToolChoice> askSaveTool(const SaveToolChoice& proposed, bool scriptSaved) override;
    [[nodiscard]] std::optional<std::wstring> askFileName(
        const std::wstring& caption, const std::wstring& proposed) override;
    [[nodiscard]] std::optional<std::wstring> askTemplateFile(
        const std::wstring& folder, const std::wstring& proposed) override;
    // Starts this program's own executable with the file as its one argument.
    bool openInNewWindow(const std::wstring& path) override;
    [[nodiscard]] bool confirm(const std::wstring& question) override;
    void showError(const std::wstring& message) override;

    void setRunner(Runner runner) { m_runner = std::move(runner); }
    void setAsker(Asker asker) { m_asker = std::move(asker); }
    void setTeller(Teller teller) { m_teller = std::move(teller); }
    void setNamer(Namer namer) { m_namer = std::move(namer); }
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    void setFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }

private:
    QPointer<QWidget> m_mainWindow;
    std::function<std::wstring()> m_documentPath;
    Runner m_runner;
    Asker m_asker;
    Teller m_teller;
    Namer m_namer;
    Launcher m_launcher;
    FileChooser m_fileChooser;
};

} // namespace ostrel
