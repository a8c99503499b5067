/*
 * Lets the user pick one table of a data source. The constructor builds the dialog and fills the
 * list from the catalogue, and accept() turns the selection into the name that the caller reads
 * afterwards. Until accept() has run, that name is empty.
 */
#include "ui/items/SelectDataSourceTableDlg.h"

#include "app/items/variables/DataSourceCatalog.h"
#include "ui/toolkit/PageFields.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

SelectDataSourceTableDlg::SelectDataSourceTableDlg(const std::wstring& connectString, QWidget* parent)
    : QDialog(parent)
    , m_tables(named(new QListWidget(this), TABLES_ID))
{
    setWindowTitle(QStringLiteral("Select a Table"));
    setObjectName(QStringLiteral("SelectDataSourceTableDlg"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    named(buttons->button(QDialogButtonBox::Ok), 1);
    named(buttons->button(QDialogButtonBox::Cancel), 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select a table from the data source below:"), this));
    layout->addWidget(m_tables);
    layout->addWidget(
        new QLabel(QStringLiteral("(Select 'Cancel' if you want to use custom SQL to load your data)"), this));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &SelectDataSourceTableDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click runs the same accept() as OK, so both ways store the name before the dialog
    // closes.
    connect(m_tables, &QListWidget::itemDoubleClicked, this, &SelectDataSourceTableDlg::accept);

    // A source that does not open was reported, and leaves the list empty.
    for (const std::wstring& table : DataSourceCatalog::tables(connectString).value_or(std::vector<std::wstring> {}))
        m_tables->addItem(QString::fromStdWString(table));
    // No row starts as current, so pressing OK without touching the list answers with an empty
    // name and not with the first table.
    m_tables->setCurrentRow(-1);
}

void SelectDataSourceTableDlg::accept()
{
    const QList<QListWidgetItem*> selected = m_tables->selectedItems();
    // A QListWidget allows a single selection by default, so the first selected item is the only
    // one.
    m_tableName = selected.isEmpty() ? std::wstring() : selected.front()->text().toStdWString();
    QDialog::accept();
}

} // namespace ostrel
