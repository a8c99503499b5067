#pragma once
// "Data Source Preferences": the columns an ODBC data source loaded, each column's values as
// play would hand them out, and how they are converted (text, integer or floating point). A
// column no variable of the document is named after is marked " [not found]". Clicking a
// conversion sets it on the source at once, so the values show converted; the caller decides
// what Cancel undoes. Showing the values walks the source's sets from their start. GUI thread
// only.

#include <QDialog>

#include <string>
#include <vector>

class QButtonGroup;
class QListWidget;

namespace ostrel {

class ODBCDataSource;
class ScriptDocument;

class DataSourceSettingsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int DIALOG_ID = 191;
    static constexpr int COLUMNS_ID = 1066;
    static constexpr int VALUES_ID = 1070;
    // The radio buttons of the conversion types 0, 1 and 2.
    static constexpr int TEXT_ID = 1067;
    static constexpr int INTEGER_ID = 1068;
    static constexpr int FLOAT_ID = 1069;
    static constexpr std::wstring_view NOT_FOUND = L" [not found]";

    // `document` and `source` must outlive the dialog.
    DataSourceSettingsDlg(ScriptDocument& document, ODBCDataSource& source, QWidget* parent = nullptr);

    // The column of the selected entry; empty when none is selected.
    [[nodiscard]] std::wstring selectedColumn() const;

private:
    void showValues();
    void showConversion();
    void onConversionClicked(int type);

    ODBCDataSource& m_source;
    std::vector<std::wstring> m_columns;
    QListWidget* m_columnList;
    QListWidget* m_values;
    QButtonGroup* m_conversions;
};

} // namespace ostrel
