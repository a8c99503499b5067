/*
 * Edits one reference in a small form. The constructor fills the fields from the reference and
 * accept() writes them back, so Cancel leaves it unchanged. The dialog keeps a C++ reference to
 * the caller's item, which must outlive it.
 */
#include "ui/toolbox/ReferenceDetailsDlg.h"

#include "core/model/ReferenceItem.h"
#include "ui/toolkit/QtText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ostrel {

ReferenceDetailsDlg::ReferenceDetailsDlg(ReferenceItem& reference, QWidget* parent)
    : QDialog(parent)
    , m_reference(reference)
{
    setObjectName(QStringLiteral("ReferenceDetailsDlg"));
    setWindowTitle(tr("Reference Details"));
    auto* form = new QFormLayout;
    m_id = new QLineEdit(toQString(reference.getReferenceId()), this);
    m_id->setObjectName(QStringLiteral("Id"));
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("Type"));
    m_type->setEditable(true);
    m_type->addItems({ QStringLiteral("Defect"), QStringLiteral("Requirement") });
    // Set after addItems(), because filling an empty combo box selects its first entry. In the
    // other order a type such as "Risk" would be overwritten by "Defect".
    m_type->setEditText(toQString(reference.getType()));
    m_title = new QLineEdit(toQString(reference.getTitle()), this);
    m_title->setObjectName(QStringLiteral("Title"));
    form->addRow(tr("Id"), m_id);
    form->addRow(tr("Type"), m_type);
    form->addRow(tr("Title/Description"), m_title);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void ReferenceDetailsDlg::accept()
{
    // Written before the dialog closes, so the caller finds the new values when exec() returns.
    // Empty fields are accepted as they are.
    m_reference.setTitle(m_title->text().toStdWString());
    m_reference.setType(m_type->currentText().toStdWString());
    m_reference.setReferenceId(m_id->text().toStdWString());
    QDialog::accept();
}

} // namespace ostrel
