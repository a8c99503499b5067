/*
 * Shows the columns of a loaded data source, the values of the selected one and the conversion
 * applied to them. The constructor takes the column names once and adds one row for each in the
 * same order, so a row number is also an index into m_columns. Selecting a row lists its values
 * and checks the matching radio button; clicking a radio button changes the source first and then
 * refreshes both. The source itself holds the conversions, and the dialog keeps no copy to
 * restore.
 */
#include "ui/items/DataSourceSettingsDlg.h"

#include "app/items/variables/ODBCDataSource.h"
#include "core/model/ScriptDocument.h"
#include "core/model/Variable.h"
#include "ui/toolkit/PageFields.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {
constexpr std::wstring_view EXPLANATION = L"By default all values are treated as simple text values.   To change "
                                          L"this, select how you would like values to be treated below.";
} // namespace

DataSourceSettingsDlg::DataSourceSettingsDlg(ScriptDocument& document, ODBCDataSource& source, QWidget* parent)
    : QDialog(parent)
    , m_source(source)
    , m_columnList(named(new QListWidget(this), COLUMNS_ID))
    , m_values(named(new QListWidget(this), VALUES_ID))
    , m_conversions(new QButtonGroup(this))
{
    setWindowTitle(QStringLiteral("Data Source Preferences"));
    setObjectName(QStringLiteral("DataSourceSettingsDlg"));
    m_source.getColumnNames(m_columns);

    auto* group = new QGroupBox(QStringLiteral("Conversion Settings"), this);
    auto* radios = new QVBoxLayout(group);
    const std::pair<int, const char*> types[] = { { TEXT_ID, "Treat as text string" },
        { INTEGER_ID, "Treat as integer value" }, { FLOAT_ID, "Treat as floating point value" } };
    // The button id in the group is the conversion type itself, 0 to 2, so it can go straight to
    // setConversion and come back from getConversion. It is separate from the control id in the
    // table above.
    for (int type = 0; type < 3; ++type) {
        auto* radio = named(new QRadioButton(QString::fromLatin1(types[type].second), group), types[type].first);
        m_conversions->addButton(radio, type);
        radios->addWidget(radio);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    named(buttons->button(QDialogButtonBox::Ok), 1);
    named(buttons->button(QDialogButtonBox::Cancel), 2);
    auto* grid = new QGridLayout();
    grid->addWidget(new QLabel(QStringLiteral("Variables:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Values:"), this), 0, 1);
    grid->addWidget(m_columnList, 1, 0);
    grid->addWidget(m_values, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromStdWString(std::wstring(EXPLANATION)), this));
    layout->addLayout(grid);
    layout->addWidget(group);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const std::shared_ptr<Variable> variable = document.getVariable(m_columns[i]);
        auto* entry = new QListWidgetItem(
            QString::fromStdWString(variable ? m_columns[i] : m_columns[i] + std::wstring(NOT_FOUND)), m_columnList);
        if (variable && !variable->getFromBuiltIn())
            entry->setData(Qt::UserRole, static_cast<int>(i));
    }
    // Without columns there is nothing to convert, so the radio buttons are disabled. Otherwise
    // the first row is selected and shown by hand, because the row signal is connected only
    // further down.
    if (m_columns.empty()) {
        for (QAbstractButton* radio : m_conversions->buttons())
            radio->setEnabled(false);
    } else {
        m_columnList->setCurrentRow(0);
        showValues();
        showConversion();
    }
    connect(m_columnList, &QListWidget::currentRowChanged, this, [this] {
        showValues();
        showConversion();
    });
    connect(m_conversions, &QButtonGroup::idClicked, this, &DataSourceSettingsDlg::onConversionClicked);
}

// Looks the name up by row and not by the text shown, which may carry the not-found mark: a row
// reading "Price [not found]" still gives "Price". With no current row the index is -1 and the
// result is empty.
std::wstring DataSourceSettingsDlg::selectedColumn() const
{
    const int row = m_columnList->currentRow();
    return row >= 0 && static_cast<std::size_t>(row) < m_columns.size() ? m_columns[static_cast<std::size_t>(row)]
                                                                        : std::wstring();
}

// The values as play hands them out, converted: the sets start again from their first value.
void DataSourceSettingsDlg::showValues()
{
    const std::wstring column = selectedColumn();
    // The count bounds the walk: with 3 values, increment is called three times after the reset.
    // The reset must come first, or the list would begin wherever the last walk stopped.
    const int count = m_source.getValueCount(column);
    m_values->clear();
    m_source.reset();
    for (int i = 0; i < count; ++i)
        m_values->addItem(QString::fromStdWString(m_source.increment(column)));
}

void DataSourceSettingsDlg::showConversion()
{
    const std::wstring column = selectedColumn();
    if (!m_source.hasColumn(column))
        return;
    // The group returns null for a type without a button, and the check mark then stays where it
    // was. setChecked does not emit idClicked, so this cannot call onConversionClicked again.
    if (QAbstractButton* radio = m_conversions->button(static_cast<int>(m_source.getConversion(column))))
        radio->setChecked(true);
}

void DataSourceSettingsDlg::onConversionClicked(int type)
{
    const std::wstring column = selectedColumn();
    if (column.empty())
        return;
    // The source must change before the refresh, since the values are read back from it already
    // converted.
    m_source.setConversion(column, static_cast<std::uint32_t>(type));
    showValues();
    showConversion();
}

} // namespace ostrel
