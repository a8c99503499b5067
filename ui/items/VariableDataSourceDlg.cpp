/*
 * Offers the data source names found on the machine and tries to open the one the user picks. The
 * name and connect string of the latest pick are kept in the dialog, where the caller reads them
 * after OK. The connect string doubles as the success flag: while it is empty, OK stays disabled.
 */
#include "ui/items/VariableDataSourceDlg.h"

#include "app/items/variables/DataSourceCatalog.h"
#include "ui/toolkit/PageFields.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {
constexpr std::wstring_view EXPLANATION = L"ODBC data sources provide data to fill in values for your\n\rvariables.   "
                                          L"You can set these up via the control panel on your computer.";
constexpr std::wstring_view PROMPT
    = L"Please select one of the following data sources which were found on your computer:";
} // namespace

VariableDataSourceDlg::VariableDataSourceDlg(QWidget* parent)
    : QDialog(parent)
    , m_dataSources(named(new QComboBox(this), DATA_SOURCES_ID))
    , m_ok(nullptr)
{
    setWindowTitle(QStringLiteral("Attach variable data source"));
    setObjectName(QStringLiteral("VariableDataSourceDlg"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The button belongs to the button box, which is created in this body, so the member starts as
    // null and is set here.
    m_ok = named(buttons->button(QDialogButtonBox::Ok), 1);
    named(buttons->button(QDialogButtonBox::Cancel), 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromStdWString(std::wstring(EXPLANATION)), this));
    layout->addWidget(new QLabel(QString::fromStdWString(std::wstring(PROMPT)), this));
    layout->addWidget(m_dataSources);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    for (const std::wstring& name : DataSourceCatalog::dataSourceNames())
        m_dataSources->addItem(QString::fromStdWString(name));
    // Nothing is picked, so nothing is opened, until the user picks.
    m_dataSources->setCurrentIndex(-1);
    m_ok->setEnabled(false);
    // Connected after the list is filled and the selection cleared. Adding the first name to an
    // empty combo box selects it, and with the signal already connected this would open that
    // source before the user chose anything.
    connect(m_dataSources, &QComboBox::currentIndexChanged, this, &VariableDataSourceDlg::onSelectionChanged);
}

void VariableDataSourceDlg::onSelectionChanged(int index)
{
    // An index of -1 means that nothing is selected, so there is no name to open.
    if (index < 0)
        return;
    m_dataSourceName = m_dataSources->itemText(index).toStdWString();
    // A source that failed clears the last one's connect string: OK must not pair this name with it.
    m_connectString = DataSourceCatalog::open(m_dataSourceName).value_or(std::wstring());
    // Follows the latest attempt, so OK is switched off again when a working source is followed by
    // one that fails.
    m_ok->setEnabled(!m_connectString.empty());
}

} // namespace ostrel
