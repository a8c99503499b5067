#pragma once
// The "Data Source Properties" page of a data source item: the ODBC source (chosen in the
// data-source dialog), a table or an SQL statement to load, whether columns reach the variables
// of their names or a custom ordered list of variables, and the conversions of the columns'
// values (the formatting dialog). A new item opens the data-source chooser as soon as the page
// shows. The values reach the item on OK only. GUI thread only.

#include "ui/toolkit/CBasePropertyPage.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace ostrel {

class CScintillaWnd;
class DataSourceItem;

class DataSourceItemPropertiesDlg : public CBasePropertyPage {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 405;
    // Control ids.
    static constexpr int CONNECT_ID = 1161;
    static constexpr int CHOOSE_SOURCE_ID = 1155;
    static constexpr std::array<int, 2> LOAD_IDS { 1093, 1094 };
    static constexpr int TABLE_ID = 1162;
    static constexpr int CHANGE_TABLE_ID = 1158;
    static constexpr int SQL_ID = 1163;
    static constexpr std::array<int, 2> MAP_IDS { 1156, 1157 };
    static constexpr int VARIABLES_ID = 1160;
    static constexpr std::array<int, 2> MOVE_IDS { 1113, 1114 };
    static constexpr int FORMATTING_ID = 1270;

    // How the page runs the modal dialogs it opens; tests script them.
    struct Choosers {
        // The data source: false on Cancel, else its connect string and name.
        std::function<bool(QWidget*, std::wstring& connect, std::wstring& name)> source;
        // A table of the source: false on Cancel.
        std::function<bool(QWidget*, const std::wstring& connect, std::wstring& table)> table;
    };
    static void setChoosers(Choosers choosers);

    // `item` must outlive the page.
    DataSourceItemPropertiesDlg(DataSourceItem& item, QWidget* parent = nullptr);
    ~DataSourceItemPropertiesDlg() override;

protected:
    bool onInitDialog() override;
    bool onApply() override;

private:
    [[nodiscard]] int loadIndex() const;
    [[nodiscard]] int mapIndex() const;
    void enableControls();
    void chooseSource();
    void chooseTable();
    void fromTable();
    void moveSelected(int by);
    void formatting();

    DataSourceItem& m_item;
    QLineEdit* m_connect = nullptr;
    QPushButton* m_chooseSource = nullptr;
    std::array<QRadioButton*, 2> m_load {};
    QLabel* m_table = nullptr;
    QPushButton* m_changeTable = nullptr;
    CScintillaWnd* m_sql = nullptr;
    std::array<QRadioButton*, 2> m_map {};
    QListWidget* m_variables = nullptr;
    std::array<QToolButton*, 2> m_move {};
    QPushButton* m_formatting = nullptr;
    std::wstring m_dataSourceName;
    std::wstring m_tableName;
    std::map<std::wstring, std::int32_t> m_conversions;
};

} // namespace ostrel
