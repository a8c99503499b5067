#pragma once
// The dialog of "Save as Tool ...": the tool's display name, its file name and where the file
// goes (beside the script, in the user's toolbox, or anywhere by full path). Without a saved
// script there is no script folder: the dialog starts in the toolbox and offers no such choice.
// Browsing to a file picks the location from its folder. GUI thread only.

#include "app/tree/SaveToolHost.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QRadioButton;

namespace ostrel {

class SaveToolDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 270;
    static constexpr int TOOL_NAME_ID = 1398;
    static constexpr int FILE_NAME_ID = 1399;
    static constexpr int SCRIPT_FOLDER_ID = 1093;
    static constexpr int TOOLBOX_ID = 1094;
    static constexpr int OTHER_ID = 1273;
    static constexpr int BROWSE_ID = 1270;

    // Asks for the file to save to, starting at the given path; an empty answer is a Cancel.
    using FileChooser = std::function<QString(QWidget& parent, const QString& start)>;

    // `documentPath` is the script's file (empty when never saved); `toolsFolder` the toolbox's.
    SaveToolDlg(std::wstring documentPath, std::wstring toolsFolder, QWidget* parent = nullptr);
    ~SaveToolDlg() override;

    // The values shown; the location is that of the script's state, not the one given.
    void setChoice(const SaveToolChoice& choice);
    [[nodiscard]] SaveToolChoice getChoice() const;

    // Replaces the save-file dialog of "..." (tests).
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    // What "..." does with the chosen file: its bare name when it lies in the script's folder or
    // the toolbox (that location chosen), else its full path under "Another Location".
    void applyChosenFile(const QString& path);

private:
    void onLocationChosen(ToolLocation location);
    void onBrowse();
    [[nodiscard]] QString scriptFolder() const;
    [[nodiscard]] QRadioButton* button(ToolLocation location) const;

    std::wstring m_documentPath;
    std::wstring m_toolsFolder;
    QLineEdit* m_toolName;
    QLineEdit* m_fileName;
    QRadioButton* m_scriptFolder;
    QRadioButton* m_toolbox;
    QRadioButton* m_other;
    FileChooser m_chooser;
};

} // namespace ostrel
