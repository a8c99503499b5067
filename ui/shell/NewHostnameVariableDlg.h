#pragma once
// "Create Variable for Host": the user picks one of the hosts the script's requests go to and
// names the variable that replaces it (and, when asked, a separate variable for the port). The
// main frame hands the answer to the document, which rewrites the requests. GUI thread only.

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace ostrel {

class ScriptItem;

class NewHostnameVariableDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int DIALOG_ID = 168;
    static constexpr int MAX_NAME_LENGTH = 200;

    // Offers the hosts of the requests under `root`.
    explicit NewHostnameVariableDlg(ScriptItem& root, QWidget* parent = nullptr);

    // The hosts of the requests under `root`, each once, in tree order.
    [[nodiscard]] static std::vector<std::wstring> requestHosts(ScriptItem& root);

    // The answer, after OK.
    [[nodiscard]] std::wstring getHost() const;
    [[nodiscard]] std::wstring getVariableName() const;
    // Empty unless a separate port variable was asked for.
    [[nodiscard]] std::wstring getPortVariableName() const;
    [[nodiscard]] bool getIncludeScheme() const;

    void accept() override;

private:
    QComboBox* m_hosts;
    QLineEdit* m_variableName;
    QCheckBox* m_separatePort;
    QLineEdit* m_portVariableName;
    QCheckBox* m_includeScheme;
};

} // namespace ostrel
