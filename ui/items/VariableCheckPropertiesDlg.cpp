/*
 * Lets the user choose a variable and the regular expression to hold against its value. The fields
 * are filled from the check when the page opens and go back to it on Apply. The helper button
 * opens a dialog that starts from the variable and expression now in the page, not from those
 * stored in the check, so unsaved edits can be tried out. Its result goes into the expression
 * field and still needs an Apply to reach the check.
 */
#include "ui/items/VariableCheckPropertiesDlg.h"

#include "app/items/checks/VariableCheck.h"
#include "core/model/ScriptDocument.h"
#include "core/model/Variable.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"
#include "ui/toolkit/CRegexHelperDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(VariableCheck, VariableCheckPropertiesDlg)

VariableCheckPropertiesDlg::VariableCheckPropertiesDlg(VariableCheck& check, QWidget* parent)
    // The caption is the one the dialog always had, though the page edits a variable check.
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Response Check"), parent)
    , m_check(check)
{
}

VariableCheckPropertiesDlg::~VariableCheckPropertiesDlg() = default;

bool VariableCheckPropertiesDlg::onInitDialog()
{
    m_variable = named(new QComboBox(this), 1382);
    m_variable->setEditable(true);
    fillVariableNames(*m_variable, m_check.getDocument());
    // Filling the list may have selected its first name, and clearing the selection empties the
    // edit text. The check's own name is therefore written last, and shows even if the document
    // has no such variable.
    m_variable->setCurrentIndex(-1);
    m_variable->setEditText(QString::fromStdWString(m_check.getVariableName()));
    m_regex = named(new QLineEdit(QString::fromStdWString(m_check.getRegex()), this), 1383);
    auto* helper = named(new QPushButton(QStringLiteral("..."), this), 1270);
    auto* regexRow = new QHBoxLayout();
    regexRow->addWidget(m_regex, 1);
    regexRow->addWidget(helper);
    auto* form = new QFormLayout();
    form->addRow(QStringLiteral("Variable:"), m_variable);
    form->addRow(QStringLiteral("Regex:"), regexRow);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("Variable Checks compare the value of a variable to a regular expression that you define."),
        this));
    layout->addLayout(form);
    layout->addStretch(1);
    connect(helper, &QPushButton::clicked, this, guarded(1270, [this] { editExpression(); }));
    // Connected after the name is set, so that loading it does not count as an edit. The signal
    // covers typing as well as picking from the list.
    connect(m_variable, &QComboBox::editTextChanged, this, [this] { setModified(); });
    markModifiedOnEdit(*this, { m_regex }, {}, {});
    return true;
}

void VariableCheckPropertiesDlg::editExpression()
{
    // Stays empty when there is no document or no variable of the typed name; the helper opens all
    // the same. It is a string of its own, so the helper does not depend on the variable staying
    // alive while it runs.
    std::wstring value;
    if (ScriptDocument* document = m_check.getDocument())
        if (const std::shared_ptr<Variable> variable = document->getVariable(m_variable->currentText().toStdWString()))
            value = variable->getValue();
    CRegexHelperDlg helper(value, m_regex->text().toStdWString(), this);
    // Cancelling leaves both the expression and the page's modified state as they were.
    if (helper.exec() == QDialog::Accepted) {
        m_regex->setText(QString::fromStdWString(helper.getExpression()));
        setModified();
    }
}

bool VariableCheckPropertiesDlg::onApply()
{
    m_check.setRegex(m_regex->text().toStdWString());
    m_check.setVariableName(m_variable->currentText().toStdWString());
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
