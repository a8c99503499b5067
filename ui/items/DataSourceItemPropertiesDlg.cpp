/*
 * Lets the user pick an ODBC source, what to load from it and which variables receive the columns.
 * onInitDialog copies the item into widgets and into three members without an editable field of
 * their own (source name, table name, conversions); the handlers change only those copies, and
 * onApply writes them all back. The handlers end in enableControls, which derives the state of the
 * controls from the connect string and the radio buttons. With an empty connect string a zero
 * timer starts chooseSource from the event loop, so its modal dialog does not run inside
 * onInitDialog.
 */
#include "ui/items/DataSourceItemPropertiesDlg.h"

#include "app/items/variables/DataSourceItem.h"
#include "app/items/variables/ODBCDataSource.h"
#include "core/model/ScriptDocument.h"
#include "core/model/Variable.h"
#include "ui/items/DataSourceSettingsDlg.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"
#include "ui/items/SelectDataSourceTableDlg.h"
#include "ui/items/VariableDataSourceDlg.h"
#include "ui/toolkit/CScintillaWnd.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(DataSourceItem, DataSourceItemPropertiesDlg)

namespace {

constexpr std::wstring_view INTRO = L"Data Sources can load external data into your variables from external "
                                    L"applications such as databases or spreadsheets.";
constexpr std::wstring_view FROM_TABLE_TIP = L"Select this option to load all the data from a single table in your "
                                             L"data source.";
constexpr std::wstring_view USING_SQL_TIP = L"Select this option to load data using custom SQL statement which you "
                                            L"provide";
constexpr std::wstring_view AUTOMATIC_TIP = L"Select this option to let Ostrel map the columns automatically\r\nby "
                                            L"using variable names which are the same as the column names in your "
                                            L"data source";
constexpr std::wstring_view CUSTOM_TIP
    = L"Select this option to manually control which variables the columns get mapped to. You can\r\nselect "
      L"variables and adjust the order they are used to match against columns from\r\nyour data by clicking the up "
      L"and down arrows.";
constexpr std::wstring_view FORMATTING_TIP = L"Click here to change how the data that is loaded will be formatted";

QString qt(std::wstring_view text) { return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size())); }

// One pair of choosers shared by all pages, built on first use. The defaults run the real modal
// dialogs and fill the output strings only after the user accepts, so a cancelled dialog leaves
// the caller's strings as they were.
DataSourceItemPropertiesDlg::Choosers& choosers()
{
    static DataSourceItemPropertiesDlg::Choosers current {
        [](QWidget* parent, std::wstring& connect, std::wstring& name) {
            VariableDataSourceDlg dialog(parent);
            if (dialog.exec() != QDialog::Accepted)
                return false;
            connect = dialog.getConnectString();
            name = dialog.getDataSourceName();
            return true;
        },
        [](QWidget* parent, const std::wstring& connect, std::wstring& table) {
            SelectDataSourceTableDlg dialog(connect, parent);
            if (dialog.exec() != QDialog::Accepted)
                return false;
            table = dialog.getTableName();
            return true;
        },
    };
    return current;
}

} // namespace

// Takes effect for pages already open too, since they look the choosers up at each call. An empty
// function acts like Cancel: chooseSource returns at once and chooseTable keeps the current table.
void DataSourceItemPropertiesDlg::setChoosers(Choosers replacement) { choosers() = std::move(replacement); }

DataSourceItemPropertiesDlg::DataSourceItemPropertiesDlg(DataSourceItem& item, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Data Source Properties"), parent)
    , m_item(item)
{
}

DataSourceItemPropertiesDlg::~DataSourceItemPropertiesDlg() = default;

bool DataSourceItemPropertiesDlg::onInitDialog()
{
    auto* intro = new QLabel(qt(INTRO), this);
    intro->setWordWrap(true);

    auto* source = new QGroupBox(QStringLiteral("Data Source"), this);
    auto* sourceLayout = new QFormLayout(source);
    m_connect = named(new QLineEdit(source), CONNECT_ID);
    m_chooseSource = named(new QPushButton(QStringLiteral("Select Data Source"), source), CHOOSE_SOURCE_ID);
    sourceLayout->addRow(QStringLiteral("Connect String:"), m_connect);
    sourceLayout->addRow(m_chooseSource);

    auto* load = new QGroupBox(QStringLiteral("Load"), this);
    auto* loadLayout = new QVBoxLayout(load);
    m_load[0] = named(new QRadioButton(QStringLiteral("From Table"), load), LOAD_IDS[0]);
    m_load[1] = named(new QRadioButton(QStringLiteral("Using SQL"), load), LOAD_IDS[1]);
    m_table = named(new QLabel(load), TABLE_ID);
    m_changeTable = named(new QPushButton(QStringLiteral("Change ..."), load), CHANGE_TABLE_ID);
    auto* tableRow = new QHBoxLayout();
    tableRow->addWidget(m_load[0]);
    tableRow->addWidget(m_table, 1);
    tableRow->addWidget(m_changeTable);
    loadLayout->addLayout(tableRow);
    loadLayout->addWidget(m_load[1]);
    m_sql = named(new CScintillaWnd(CScintillaWnd::Language::Sql, load), SQL_ID);
    m_sql->setMinimumHeight(90);
    loadLayout->addWidget(m_sql);

    auto* map = new QGroupBox(QStringLiteral("Map Columns to Variables"), this);
    auto* mapLayout = new QVBoxLayout(map);
    m_map[0] = named(new QRadioButton(QStringLiteral("Automatically"), map), MAP_IDS[0]);
    m_map[1] = named(new QRadioButton(QStringLiteral("Custom"), map), MAP_IDS[1]);
    m_variables = named(new QListWidget(map), VARIABLES_ID);
    m_move[0] = named(new QToolButton(map), MOVE_IDS[0]);
    m_move[0]->setArrowType(Qt::UpArrow);
    m_move[1] = named(new QToolButton(map), MOVE_IDS[1]);
    m_move[1]->setArrowType(Qt::DownArrow);
    auto* radios = new QHBoxLayout();
    radios->addWidget(m_map[0]);
    radios->addWidget(m_map[1]);
    radios->addStretch(1);
    mapLayout->addLayout(radios);
    auto* listRow = new QHBoxLayout();
    listRow->addWidget(m_variables, 1);
    auto* arrows = new QVBoxLayout();
    arrows->addWidget(m_move[0]);
    arrows->addWidget(m_move[1]);
    arrows->addStretch(1);
    listRow->addLayout(arrows);
    mapLayout->addLayout(listRow);
    m_formatting = named(new QPushButton(QStringLiteral("Formatting ..."), this), FORMATTING_ID);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(source);
    layout->addWidget(load);
    layout->addWidget(map);
    layout->addWidget(m_formatting, 0, Qt::AlignLeft);

    // The item's values.
    m_sql->setText(m_item.getLoadString());
    m_connect->setText(QString::fromStdWString(m_item.getConnectString()));
    // A stored type other than 0 or 1 checks neither button. mapIndex or loadIndex then reports
    // -1, and onApply stores that -1 unless a choice is made first.
    if (const int index = m_item.getMapType(); index == 0 || index == 1)
        m_map[static_cast<std::size_t>(index)]->setChecked(true);
    if (const int index = m_item.getLoadType(); index == 0 || index == 1)
        m_load[static_cast<std::size_t>(index)]->setChecked(true);
    m_dataSourceName = m_item.getDataSourceName();
    // The item's own list first, ticked and in its order; then the document's other variables.
    const std::vector<std::wstring>& listed = m_item.getVariableList();
    // These names are not looked up in the document, so a listed name without a variable still
    // shows, ticked, and survives onApply.
    for (const std::wstring& name : listed) {
        auto* entry = new QListWidgetItem(QString::fromStdWString(name), m_variables);
        entry->setCheckState(Qt::Checked);
    }
    if (ScriptDocument* document = m_item.getDocument()) {
        // Built-in variables are left out, and names already added above are skipped so that none
        // shows twice. With a list of B and document variables A, B and C, the rows are B ticked,
        // then A and C unticked.
        for (const auto& [name, variable] : document->getVariables()) {
            if (!variable || variable->getFromBuiltIn()
                || std::find(listed.begin(), listed.end(), name) != listed.end())
                continue;
            auto* entry = new QListWidgetItem(QString::fromStdWString(name), m_variables);
            entry->setCheckState(Qt::Unchecked);
        }
    }
    m_tableName = m_item.getTableName();
    m_table->setText(QString::fromStdWString(m_tableName));
    m_conversions = m_item.getConversions();
    // Must follow the filling of the connect string and the radio buttons, because it reads both.
    enableControls();

    const std::pair<QWidget*, std::wstring_view> tips[] = { { m_load[0], FROM_TABLE_TIP }, { m_load[1], USING_SQL_TIP },
        { m_map[0], AUTOMATIC_TIP }, { m_map[1], CUSTOM_TIP }, { m_formatting, FORMATTING_TIP } };
    for (const auto& [control, tip] : tips)
        control->setToolTip(CToolTipCtrlEx::tipText(std::wstring(tip)));

    // The signals are connected only after the widgets are filled. The textChanged signal of the
    // SQL editor also fires for text set by code, so an earlier connection would mark an untouched
    // page as modified.
    connect(m_chooseSource, &QPushButton::clicked, this, guarded(CHOOSE_SOURCE_ID, [this] { chooseSource(); }));
    connect(m_changeTable, &QPushButton::clicked, this, guarded(CHANGE_TABLE_ID, [this] {
        chooseTable();
        setModified();
    }));
    connect(m_load[0], &QRadioButton::clicked, this, guarded(LOAD_IDS[0], [this] { fromTable(); }));
    const auto changed = [this] {
        enableControls();
        setModified();
    };
    connect(m_load[1], &QRadioButton::clicked, this, guarded(LOAD_IDS[1], changed));
    for (std::size_t i = 0; i < m_map.size(); ++i)
        connect(m_map[i], &QRadioButton::clicked, this, guarded(MAP_IDS[i], changed));
    connect(m_move[0], &QToolButton::clicked, this, guarded(MOVE_IDS[0], [this] { moveSelected(-1); }));
    connect(m_move[1], &QToolButton::clicked, this, guarded(MOVE_IDS[1], [this] { moveSelected(1); }));
    connect(m_formatting, &QPushButton::clicked, this, guarded(FORMATTING_ID, [this] { formatting(); }));
    // textEdited fires for typing but not for setText, which is why chooseSource refreshes the
    // controls and marks the page itself.
    connect(m_connect, &QLineEdit::textEdited, this, changed);
    connect(m_variables, &QListWidget::itemChanged, this, [this] { setModified(); });
    connect(m_sql, &QsciScintilla::textChanged, this, [this] { setModified(); });
    // A new item has no source yet: choosing one is the first thing to do.
    if (m_connect->text().isEmpty())
        QTimer::singleShot(0, this, guarded(CHOOSE_SOURCE_ID, [this] { chooseSource(); }));
    return true;
}

// Gives 0 for a table, 1 for SQL and -1 while neither button is checked; chooseSource relies on
// the -1 to know that a default is still needed.
int DataSourceItemPropertiesDlg::loadIndex() const
{
    return m_load[0]->isChecked() ? 0 : m_load[1]->isChecked() ? 1 : -1;
}

int DataSourceItemPropertiesDlg::mapIndex() const { return m_map[0]->isChecked() ? 0 : m_map[1]->isChecked() ? 1 : -1; }

// The SQL editor and the table controls are exact opposites: the editor is enabled only with SQL
// chosen and a connect string present, the table controls in every other case. The variable list
// and its arrows are hidden, not disabled, unless custom mapping is chosen and there is a connect
// string. Hiding the list does not clear it, so its ticks and order return when it is shown again.
void DataSourceItemPropertiesDlg::enableControls()
{
    const bool empty = m_connect->text().isEmpty();
    m_sql->setEnabled(loadIndex() == 1 && !empty);
    m_table->setEnabled(!(loadIndex() == 1 && !empty));
    m_changeTable->setEnabled(!(loadIndex() == 1 && !empty));
    const bool custom = mapIndex() == 1 && !empty;
    m_variables->setVisible(custom);
    for (QToolButton* arrow : m_move)
        arrow->setVisible(custom);
    for (QRadioButton* radio : { m_load[0], m_load[1], m_map[0], m_map[1] })
        radio->setEnabled(!empty);
}

// Cancel leaves the page untouched. On success the connect string goes into its field before
// anything else, because chooseTable reads it from there. Choices the user has already made are
// kept; only missing ones get the defaults, a table and automatic mapping.
void DataSourceItemPropertiesDlg::chooseSource()
{
    std::wstring connect;
    std::wstring name;
    if (!choosers().source || !choosers().source(this, connect, name))
        return;
    m_connect->setText(QString::fromStdWString(connect));
    m_dataSourceName = name;
    if (loadIndex() < 0)
        m_load[0]->setChecked(true);
    // setChecked does not emit clicked, so the default set above does not run fromTable and the
    // question for a table has to be asked here. For a new item both steps apply: the index goes
    // from -1 to 0, the table name is empty, and the table chooser opens.
    if (loadIndex() == 0 && m_tableName.empty())
        chooseTable();
    if (mapIndex() < 0)
        m_map[0]->setChecked(true);
    enableControls();
    setModified();
}

// Cancel keeps the previous table. This method does not mark the page as modified; its callers do
// that, whatever the outcome.
void DataSourceItemPropertiesDlg::chooseTable()
{
    std::wstring table;
    if (choosers().table && choosers().table(this, m_connect->text().toStdWString(), table)) {
        m_tableName = table;
        m_table->setText(QString::fromStdWString(table));
    }
    enableControls();
}

// Asks for a table only when none is known yet. Switching to SQL and back therefore keeps the
// earlier table, and the Change button is the way to another one.
void DataSourceItemPropertiesDlg::fromTable()
{
    enableControls();
    if (m_tableName.empty())
        chooseTable();
    setModified();
}

// Moves the current entry one row, -1 for up and 1 for down; at either end nothing happens. The
// row needs its own test: with no current entry it is -1, and moving down would give target 0,
// which passes the range check.
void DataSourceItemPropertiesDlg::moveSelected(int by)
{
    const int row = m_variables->currentRow();
    const int target = row + by;
    if (row < 0 || target < 0 || target >= m_variables->count())
        return;
    // takeItem hands the entry over and insertItem gives it back to the list, tick included. The
    // target needs no correction for the removed row: moving B down in A, B, C leaves A, C, and
    // inserting at 2 gives A, C, B. Neither call emits itemChanged, hence the explicit setModified
    // below.
    QListWidgetItem* entry = m_variables->takeItem(row);
    m_variables->insertItem(target, entry);
    m_variables->setCurrentRow(target);
    setModified();
}

void DataSourceItemPropertiesDlg::formatting()
{
    ScriptDocument* document = m_item.getDocument();
    if (!document)
        return;
    // The source as the page has it now, loaded as playing would load it.
    DataSourceItem typed(document);
    // A temporary item carries the unsaved values, so the real item stays unchanged until onApply.
    // With neither load button checked it is set to load by SQL.
    typed.setConnectString(m_connect->text().toStdWString());
    typed.setTableName(m_tableName);
    typed.setLoadType(loadIndex() == 0 ? DataSourceItem::LOAD_TABLE : DataSourceItem::LOAD_SQL);
    typed.setLoadString(m_sql->getText());
    typed.setConversions(m_conversions);
    const std::unique_ptr<ODBCDataSource> source = typed.createDataSource();
    if (!source)
        return;
    // The dialog changes conversions directly on this source, which belongs to this call alone. On
    // Cancel it is dropped with those changes and m_conversions stays as it was. The dialog refers
    // to the source and so must be declared after it, to be destroyed first.
    DataSourceSettingsDlg dialog(*document, *source, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Rebuilt from nothing, so conversions of columns the source no longer has disappear. Each
    // present column gets an entry, even one whose conversion was not touched.
    m_conversions.clear();
    std::vector<std::wstring> columns;
    source->getColumnNames(columns);
    for (const std::wstring& column : columns)
        m_conversions[column] = static_cast<std::int32_t>(source->getConversion(column));
    setModified();
}

// Copies the whole page into the item, whether or not a given value was changed.
bool DataSourceItemPropertiesDlg::onApply()
{
    m_item.setLoadString(m_sql->getText());
    m_item.setConnectString(m_connect->text().toStdWString());
    m_item.setMapType(mapIndex());
    m_item.setLoadType(loadIndex());
    m_item.setTableName(m_tableName);
    m_item.setDataSourceName(m_dataSourceName);
    // This is the item's own list, refilled in place with the ticked names in the order of the
    // rows. Rows C ticked, A unticked and B ticked store C, B. It is written under automatic
    // mapping too, while the list is hidden.
    std::vector<std::wstring>& variables = m_item.getVariableList();
    variables.clear();
    for (int i = 0; i < m_variables->count(); ++i)
        if (m_variables->item(i)->checkState() == Qt::Checked)
            variables.push_back(m_variables->item(i)->text().toStdWString());
    m_item.setConversions(m_conversions);
    enableControls();
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
