#pragma once
// The windows' side of "Save as Tool": runs SaveToolDlg and the question and message boxes over
// the main window. GUI thread only.

#include "app/tree/SaveToolHost.h"

#include <QPointer>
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

    // `documentPath` gives the path of the script whose items are saved (empty: never saved).
    QtSaveToolHost(QWidget* mainWindow, std::function<std::wstring()> documentPath);

    [[nodiscard]] std::optional<SaveToolChoice> askSaveTool(const SaveToolChoice& proposed, bool scriptSaved) override;
    [[nodiscard]] bool confirm(const std::wstring& question) override;
    void showError(const std::wstring& message) override;

    void setRunner(Runner runner) { m_runner = std::move(runner); }
    void setAsker(Asker asker) { m_asker = std::move(asker); }
    void setTeller(Teller teller) { m_teller = std::move(teller); }

private:
    QPointer<QWidget> m_mainWindow;
    std::function<std::wstring()> m_documentPath;
    Runner m_runner;
    Asker m_asker;
    Teller m_teller;
};

} // namespace ostrel
