/*
 * Asks which host of the script should become a variable and under which names. The constructor
 * walks the script once for the hosts and builds the form; after exec() the caller reads the
 * answer through the getters, which take it straight from the widgets. The dialog changes nothing
 * in the script, so cancelling needs no undoing, and it must still exist while the answer is read.
 */
#include "ui/shell/NewHostnameVariableDlg.h"

#include "app/items/http/Request.h"
#include "app/shell/TreeWalk.h"
#include "ui/toolkit/CDlgItemResizer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel {

NewHostnameVariableDlg::NewHostnameVariableDlg(ScriptItem& root, QWidget* parent)
    : QDialog(parent)
    , m_hosts(new QComboBox(this))
    , m_variableName(new QLineEdit(QStringLiteral("host"), this))
    , m_separatePort(new QCheckBox(tr("Use separate variable for port"), this))
    , m_portVariableName(new QLineEdit(QStringLiteral("port"), this))
    , m_includeScheme(new QCheckBox(tr("Include protocol / scheme with host"), this))
{
    setWindowTitle(tr("Create Variable for Host"));
    setObjectName(QStringLiteral("NewHostnameVariableDlg"));
    m_hosts->setObjectName(idcName(1036));
    m_variableName->setObjectName(idcName(1037));
    m_variableName->setMaxLength(MAX_NAME_LENGTH);
    m_separatePort->setObjectName(idcName(1109));
    m_portVariableName->setObjectName(idcName(1115));
    // The check box starts unchecked and sends toggled() only on a change, so the first state of
    // the port field has to be set by hand to agree with it.
    m_portVariableName->setEnabled(false);
    m_includeScheme->setObjectName(idcName(1126));
    // A script without requests leaves the box empty; the index below is then -1, nothing is
    // selected and getHost() returns an empty string. With three hosts the index is 2.
    for (const std::wstring& host : requestHosts(root))
        m_hosts->addItem(QString::fromStdWString(host));
    // The last host added is the one offered.
    m_hosts->setCurrentIndex(m_hosts->count() - 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Choose a host name to replace:"), this));
    layout->addWidget(m_hosts);
    auto* variables = new QGroupBox(tr("Variables"), this);
    auto* form = new QFormLayout(variables);
    form->addRow(tr("Host:"), m_variableName);
    form->addRow(m_separatePort);
    form->addRow(tr("Port:"), m_portVariableName);
    layout->addWidget(variables);
    layout->addWidget(m_includeScheme);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(m_separatePort, &QCheckBox::toggled, m_portVariableName, &QWidget::setEnabled);
    connect(buttons, &QDialogButtonBox::accepted, this, &NewHostnameVariableDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Visits the whole tree and keeps the items that are requests. The linear search, instead of a
// set, preserves the order of first appearance: hosts a, b, a give a, b, so the dialog offers b.
std::vector<std::wstring> NewHostnameVariableDlg::requestHosts(ScriptItem& root)
{
    std::vector<std::wstring> hosts;
    walkTree(root, [&hosts](ScriptItem& item) {
        if (const auto* request = dynamic_cast<const Request*>(&item)) {
            std::wstring host = request->getHost();
            if (std::find(hosts.begin(), hosts.end(), host) == hosts.end())
                hosts.push_back(std::move(host));
        }
    });
    return hosts;
}

std::wstring NewHostnameVariableDlg::getHost() const { return m_hosts->currentText().toStdWString(); }

std::wstring NewHostnameVariableDlg::getVariableName() const { return m_variableName->text().toStdWString(); }

std::wstring NewHostnameVariableDlg::getPortVariableName() const
{
    // The check box decides, not the text: the field holds "port" from the start, even when no
    // separate variable is wanted.
    return m_separatePort->isChecked() ? m_portVariableName->text().toStdWString() : std::wstring();
}

bool NewHostnameVariableDlg::getIncludeScheme() const { return m_includeScheme->isChecked(); }

void NewHostnameVariableDlg::accept()
{
    // Drops the unused default before the base class closes the dialog with the accepted result.
    if (!m_separatePort->isChecked())
        m_portVariableName->clear();
    QDialog::accept();
}

} // namespace ostrel
