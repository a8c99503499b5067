#pragma once
// "Attach variable data source": the user picks one of the machine's ODBC data source names.
// Each pick is opened at once; OK is enabled only while the picked source opened, and then
// gives its name and the connect string the driver completed for it. GUI thread only; opening a
// source blocks until the driver answers.

#include <QDialog>

#include <string>

class QComboBox;
class QPushButton;

namespace ostrel {

class VariableDataSourceDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int DIALOG_ID = 189;
    static constexpr int DATA_SOURCES_ID = 1064;

    explicit VariableDataSourceDlg(QWidget* parent = nullptr);

    // The answer, after OK.
    [[nodiscard]] const std::wstring& getDataSourceName() const { return m_dataSourceName; }
    [[nodiscard]] const std::wstring& getConnectString() const { return m_connectString; }

private:
    void onSelectionChanged(int index);

    QComboBox* m_dataSources;
    QPushButton* m_ok;
    std::wstring m_dataSourceName;
    std::wstring m_connectString;
};

} // namespace ostrel
