/*
 * Edits the name of a step and its repetition, either a fixed count or one pass per value of a
 * variable. onInitDialog loads the step into the controls, onKillActive checks them without
 * storing anything, and onApply writes them to the step. The radio button for the variable decides
 * which controls are enabled, which checks apply and which repeat type is stored.
 */
#include "ui/items/StepPropertiesDlg.h"

#include "core/engine/Step.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(Step, StepPropertiesDlg)

StepPropertiesDlg::StepPropertiesDlg(Step& step, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Step"), parent)
    , m_step(step)
{
}

StepPropertiesDlg::~StepPropertiesDlg() = default;

bool StepPropertiesDlg::overVariable() const { return m_variable->isChecked(); }

bool StepPropertiesDlg::onInitDialog()
{
    m_name = named(new QLineEdit(QString::fromStdWString(m_step.getName()), this), 1000);
    auto* repeat = new QGroupBox(QStringLiteral("Repeat"), this);
    m_fixed = named(new QRadioButton(QStringLiteral("Fixed number of times"), repeat), 1093);
    m_repetitions = named(new QLineEdit(QString::number(m_step.getRepetitions()), repeat), 1038);
    m_variable = named(new QRadioButton(QStringLiteral("For each value of variable"), repeat), 1094);
    m_variables = named(new QComboBox(repeat), 1096);
    m_incrementAutomatically = named(new QCheckBox(QStringLiteral("Increment variable automatically"), repeat), 1271);
    m_incrementAll
        = named(new QCheckBox(QStringLiteral("Increment all variables from same data source"), repeat), 1373);
    auto* repeatForm = new QFormLayout(repeat);
    repeatForm->addRow(m_fixed, m_repetitions);
    repeatForm->addRow(m_variable, m_variables);
    repeatForm->addRow(m_incrementAutomatically);
    repeatForm->addRow(m_incrementAll);
    auto* form = new QFormLayout();
    form->addRow(QStringLiteral("Name:"), m_name);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(repeat);
    layout->addStretch(1);

    // The names have to be in the box before the step's variable can be looked up in it.
    fillVariableNames(*m_variables, m_step.getDocument());
    // A step without a variable starts on the first name, so that switching to repetition over
    // values has a valid choice at once; an empty box stays at -1. A stored name that is not found
    // also gives -1, which onKillActive refuses if the step repeats over values.
    if (m_step.getRepeatVariable().empty())
        m_variables->setCurrentIndex(m_variables->count() > 0 ? 0 : -1);
    else
        m_variables->setCurrentIndex(
            m_variables->findText(QString::fromStdWString(m_step.getRepeatVariable()), Qt::MatchStartsWith));
    (m_step.getRepeatType() == Step::REPEAT_OVER_VALUES ? m_variable : m_fixed)->setChecked(true);
    m_incrementAutomatically->setChecked(m_step.getIncrementAutomatically());
    m_incrementAll->setChecked(m_step.getIncrementAll());
    // setChecked does not emit clicked, so the enabled state is set once by hand after loading.
    updateControls();

    for (QRadioButton* kind : { m_fixed, m_variable })
        connect(kind, &QRadioButton::clicked, this, guarded(kind == m_fixed ? 1093 : 1094, [this] {
            updateControls();
            setModified();
        }));
    markModifiedOnEdit(*this, { m_name, m_repetitions }, { m_variables }, { m_incrementAutomatically, m_incrementAll });
    m_name->setFocus();
    m_name->selectAll();
    return true;
}

// The count and the variable exclude each other. Incrementing all variables is a refinement of the
// automatic increment, so it needs both the variable choice and that tick.
void StepPropertiesDlg::updateControls()
{
    const bool variable = overVariable();
    m_variables->setEnabled(variable);
    m_repetitions->setEnabled(!variable);
    m_incrementAutomatically->setEnabled(variable);
    m_incrementAll->setEnabled(variable && m_incrementAutomatically->isChecked());
}

// Returning false signals that the page is not ready to be left. The count must be valid for both
// kinds of repetition, even while its field is disabled.
bool StepPropertiesDlg::onKillActive()
{
    unsigned repetitions = 0;
    if (!readWholeNumber(*m_repetitions, MAX_REPETITIONS, repetitions))
        return false;
    // Refused here rather than after the name was stored: a sheet that closes as for OK must not
    // have dropped the repetition the user chose.
    if (overVariable() && m_variables->currentIndex() < 0) {
        MiscUtils::showMessage(std::wstring(NO_VARIABLE_TEXT), MessageStyle::OK | MessageStyle::ICON_WARNING);
        return false;
    }
    return true;
}

bool StepPropertiesDlg::onApply()
{
    // The number is read again because onKillActive keeps no result. This happens before the first
    // setter, so an invalid count leaves the step entirely unchanged.
    unsigned repetitions = 0;
    if (!readWholeNumber(*m_repetitions, MAX_REPETITIONS, repetitions))
        return false;
    m_step.setName(m_name->text().toStdWString());
    m_step.setRepetitions(repetitions);
    // With nothing selected the step keeps the variable it had. A fixed repetition can thus be
    // applied without losing a stored name that is not in the box.
    if (m_variables->currentIndex() >= 0)
        m_step.setRepeatVariable(m_variables->currentText().toStdWString());
    m_step.setRepeatType(overVariable() ? Step::REPEAT_OVER_VALUES : Step::REPEAT_FIXED);
    m_step.setIncrementAutomatically(m_incrementAutomatically->isChecked());
    m_step.setIncrementAll(m_incrementAll->isChecked());
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
