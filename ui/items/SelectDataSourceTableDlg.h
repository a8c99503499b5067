#pragma once
// "Select a Table": the tables of the data source a connect string reaches, read when the dialog
// is made. OK (or a double click on a table) gives the selected table; none selected gives an
// empty name. GUI thread only; reading the catalogue blocks until the driver answers.

#include <QDialog>

#include <string>

class QListWidget;

namespace ostrel {

class SelectDataSourceTableDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int DIALOG_ID = 406;
    static constexpr int TABLES_ID = 1063;

    explicit SelectDataSourceTableDlg(const std::wstring& connectString, QWidget* parent = nullptr);

    // The answer, after OK.
    [[nodiscard]] const std::wstring& getTableName() const { return m_tableName; }

    void accept() override;

private:
    QListWidget* m_tables;
    std::wstring m_tableName;
};

} // namespace ostrel
