/*
 * Offers the registered providers in a combo box and keeps a copy of the one confirmed with OK.
 * Each entry carries its index in ReferenceProviders::all(), which accept() uses to find the
 * provider again.
 */
#include "ui/toolbox/ReferenceProvidersDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace ostrel {

ReferenceProvidersDlg::ReferenceProvidersDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ReferenceProvidersDlg"));
    setWindowTitle(tr("Reference Providers"));
    m_providers = new QComboBox(this);
    m_providers->setObjectName(QStringLiteral("Providers"));
    const std::vector<ReferenceProvider>& providers = ReferenceProviders::all();
    for (std::size_t i = 0; i < providers.size(); ++i)
        m_providers->addItem(QString::fromStdWString(providers[i].name), static_cast<int>(i));
    if (!providers.empty())
        m_providers->setCurrentIndex(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Select a Provider to use:"), this));
    layout->addWidget(m_providers);
    layout->addWidget(buttons);
}

void ReferenceProvidersDlg::accept()
{
    const QVariant data = m_providers->currentData();
    const std::vector<ReferenceProvider>& providers = ReferenceProviders::all();
    // An empty combo box gives an invalid QVariant, and the index is checked against the list as
    // it is now. In either failing case m_chosen stays empty while the dialog still ends as
    // accepted, so callers must test chosenProvider() as well as the result.
    if (data.isValid() && static_cast<std::size_t>(data.toInt()) < providers.size())
        m_chosen = providers[static_cast<std::size_t>(data.toInt())];
    QDialog::accept();
}

} // namespace ostrel
