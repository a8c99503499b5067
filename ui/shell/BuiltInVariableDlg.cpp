/*
 * Copies a variable's name, value, expression and three flags into edit controls and back. The
 * static edit() drives the sequence: load() fills the controls, exec() runs the dialog, and
 * store() writes back once accept() has let the name through. Between load() and store() the
 * controls alone hold the changes, so the variable keeps its old state while the dialog is open.
 */
#include "ui/shell/BuiltInVariableDlg.h"

#include "core/model/Variable.h"
#include "ui/toolkit/QtText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>

namespace ostrel {

BuiltInVariableDlg::BuiltInVariableDlg(QWidget* parent)
    : QDialog(parent)
    , m_name(new QLineEdit(this))
    , m_value(new QLineEdit(this))
    , m_expression(new QLineEdit(this))
    , m_automatic(new QCheckBox(tr("Update automatically from each response"), this))
    , m_autoLink(new QCheckBox(tr("Link automatically to recorded values"), this))
    , m_masked(new QCheckBox(tr("Mask values"), this))
{
    setWindowTitle(tr("Variable Properties"));
    setObjectName(QStringLiteral("BuiltInVariableDlg"));
    m_name->setObjectName(QStringLiteral("Name"));
    m_value->setObjectName(QStringLiteral("Value"));
    m_expression->setObjectName(QStringLiteral("Expression"));
    auto* layout = new QFormLayout(this);
    layout->addRow(tr("Name:"), m_name);
    layout->addRow(tr("Value:"), m_value);
    layout->addRow(tr("Expression:"), m_expression);
    layout->addRow(m_automatic);
    layout->addRow(m_autoLink);
    layout->addRow(m_masked);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addRow(buttons);
    // OK goes through this class's accept(), which can refuse to close; Cancel needs no check and
    // goes straight to QDialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &BuiltInVariableDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void BuiltInVariableDlg::load(const Variable& variable)
{
    m_name->setText(toQString(variable.getName()));
    m_value->setText(toQString(variable.getValue()));
    m_expression->setText(toQString(variable.getAutoVariableExpression()));
    m_automatic->setChecked(variable.getIsAutoVariable());
    m_autoLink->setChecked(variable.getAutoLink());
    m_masked->setChecked(variable.getObfuscateValues());
}

// Mirrors load() field by field: a property added to one must be added to the other, or it is lost
// or shown blank.
void BuiltInVariableDlg::store(Variable& variable) const
{
    variable.setName(m_name->text().toStdWString());
    variable.setValue(m_value->text().toStdWString());
    variable.setAutoVariableExpression(m_expression->text().toStdWString());
    variable.setIsAutoVariable(m_automatic->isChecked());
    variable.setAutoLink(m_autoLink->isChecked());
    variable.setObfuscateValues(m_masked->isChecked());
}

void BuiltInVariableDlg::accept()
{
    // A variable without a name could never be referred to, and the file keys variables by name.
    if (m_name->text().trimmed().isEmpty()) {
        QMessageBox::warning(this, windowTitle(), tr("Please enter a name for the variable."));
        // Returning without QDialog::accept() leaves exec() running, so the user can correct the
        // name without losing the other entries. A name made of blanks alone is refused too, since
        // the test trims it.
        return;
    }
    QDialog::accept();
}

bool BuiltInVariableDlg::edit(Variable& variable, QWidget* parent)
{
    BuiltInVariableDlg dialog(parent);
    dialog.load(variable);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Reached on OK alone; a cancelled dialog has returned before this, leaving the variable
    // untouched.
    dialog.store(variable);
    return true;
}

} // namespace ostrel
