/*
 * Builds the controls for an Increment, loads them from the item when the page opens and writes
 * them back when the page is applied. The position of a strategy button in its array is the number
 * the item stores, so loading, reading and applying share one index. Edits only mark the page
 * modified and refresh which controls are enabled; the item keeps its values until onApply.
 */
#include "ui/items/IncrementPropertiesDlg.h"

#include "core/engine/Increment.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(Increment, IncrementPropertiesDlg)

namespace {

// Strategy index -> control id and text, in the order of the item's strategies.
constexpr std::array<int, 4> STRATEGY_IDS { 1093, 1094, 1273, 1095 };
// Both arrays run parallel to m_strategies, and the position is the stored value: "Random Integer"
// must stay at index 1, the value of RANDOM_INTEGER, or the precision box would be enabled for the
// wrong strategy.
const std::array<QString, 4> STRATEGY_TEXTS { QStringLiteral("Default"), QStringLiteral("Random Integer"),
    QStringLiteral("Next List Value"), QStringLiteral("Sequential Integer") };

} // namespace

IncrementPropertiesDlg::IncrementPropertiesDlg(Increment& increment, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Increment"), parent)
    , m_increment(increment)
{
}

IncrementPropertiesDlg::~IncrementPropertiesDlg() = default;

int IncrementPropertiesDlg::getStrategy() const
{
    for (std::size_t i = 0; i < m_strategies.size(); ++i)
        if (m_strategies[i]->isChecked())
            return static_cast<int>(i);
    // No button checked counts as strategy 0, "Default".
    return 0;
}

bool IncrementPropertiesDlg::onInitDialog()
{
    auto* which = new QGroupBox(QStringLiteral("Variables to Increment"), this);
    m_all = named(new QRadioButton(QStringLiteral("All variables"), which), 1058);
    m_specific = named(new QRadioButton(QStringLiteral("Increment a specific variable"), which), 1059);
    m_variables = named(new QComboBox(which), 1060);
    auto* whichLayout = new QVBoxLayout(which);
    whichLayout->addWidget(m_all);
    whichLayout->addWidget(m_specific);
    whichLayout->addWidget(m_variables);
    // Qt makes radio buttons exclusive among siblings, so a box of their own keeps picking a
    // strategy from clearing the choice between all variables and one.
    auto* strategy = new QGroupBox(QStringLiteral("Strategy"), this);
    auto* strategyLayout = new QVBoxLayout(strategy);
    for (std::size_t i = 0; i < m_strategies.size(); ++i) {
        m_strategies[i] = named(new QRadioButton(STRATEGY_TEXTS[i], strategy), STRATEGY_IDS[i]);
        strategyLayout->addWidget(m_strategies[i]);
    }
    m_precision = named(new QSpinBox(strategy), 1454);
    m_precision->setRange(1, 12);
    auto* precisionForm = new QFormLayout();
    precisionForm->addRow(QStringLiteral("Precision"), m_precision);
    strategyLayout->addLayout(precisionForm);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(which);
    layout->addWidget(strategy);
    layout->addStretch(1);

    fillVariableNames(*m_variables, m_increment.getDocument());
    // An item without a variable name starts on the first variable, or on no entry (-1) when the
    // list is empty.
    if (m_increment.getVariableName().empty())
        m_variables->setCurrentIndex(m_variables->count() > 0 ? 0 : -1);
    else
        m_variables->setCurrentIndex(m_variables->findText(QString::fromStdWString(m_increment.getVariableName())));
    (m_increment.getIsSpecific() ? m_specific : m_all)->setChecked(true);
    const auto current = static_cast<std::size_t>(m_increment.getStrategy());
    // A negative strategy becomes a huge size_t, so this one comparison covers both ends: -1 and 4
    // both select button 0, while 2 selects "Next List Value".
    m_strategies[current < m_strategies.size() ? current : 0]->setChecked(true);
    m_precision->setValue(m_increment.getPrecision());
    // setChecked does not emit clicked, so the enabled states are set once by hand here.
    updateControls();

    // The choice of variable reaches the item on OK only, so Cancel leaves the item as it was.
    for (QRadioButton* choice : { m_all, m_specific })
        connect(choice, &QRadioButton::clicked, this, guarded(choice == m_all ? 1058 : 1059, [this] {
            updateControls();
            setModified();
        }));
    for (std::size_t i = 0; i < m_strategies.size(); ++i)
        connect(m_strategies[i], &QRadioButton::clicked, this, guarded(STRATEGY_IDS[i], [this] {
            updateControls();
            setModified();
        }));
    // valueChanged also fires for setValue, so connecting after the load keeps the opening of the
    // page from marking it modified.
    connect(m_precision, &QSpinBox::valueChanged, this, [this] { setModified(); });
    markModifiedOnEdit(*this, {}, { m_variables }, {});
    return true;
}

void IncrementPropertiesDlg::updateControls()
{
    m_variables->setEnabled(m_specific->isChecked());
    m_precision->setEnabled(getStrategy() == RANDOM_INTEGER);
}

bool IncrementPropertiesDlg::onApply()
{
    const bool specific = m_specific->isChecked();
    m_increment.setIsSpecific(specific ? 1 : 0);
    // With all variables chosen, the name stored earlier stays in the item.
    if (specific)
        m_increment.setVariableName(m_variables->currentText().toStdWString());
    m_increment.setStrategy(getStrategy());
    m_increment.setPrecision(m_precision->value());
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
