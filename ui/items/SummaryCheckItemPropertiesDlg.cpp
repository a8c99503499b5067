/*
 * Edits which summary a check looks at and the bounds for each countable attribute. One pair of
 * spin boxes serves all attributes: m_shown names the one on display, and m_max and m_min collect
 * the bounds of all of them until onApply hands them to the check. A maximum below zero marks an
 * attribute as not checked, and the tick in the list mirrors that. Before the boxes change to
 * another attribute, storeShown must save their numbers, or the edits are lost.
 */
#include "ui/items/SummaryCheckItemPropertiesDlg.h"

#include "core/engine/SummaryCheckItem.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"
#include "ui/toolkit/QtText.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(SummaryCheckItem, SummaryCheckItemPropertiesDlg)

namespace {

// The attribute whose bounds are on display when the page opens.
constexpr std::wstring_view SHOWN_FIRST = L"failed";

} // namespace

SummaryCheckItemPropertiesDlg::SummaryCheckItemPropertiesDlg(SummaryCheckItem& check, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Summary Check"), parent)
    , m_check(check)
{
}

SummaryCheckItemPropertiesDlg::~SummaryCheckItemPropertiesDlg() = default;

bool SummaryCheckItemPropertiesDlg::onInitDialog()
{
    auto* which = new QGroupBox(QStringLiteral("Summary"), this);
    auto* whichLayout = new QFormLayout(which);
    // Index 0 is the location and index 1 the id throughout. The combine buttons sit in the other
    // group box, so the two pairs do not exclude each other.
    m_locator[0] = named(new QRadioButton(QStringLiteral("By Location"), which), LOCATOR_IDS[0]);
    m_locator[1] = named(new QRadioButton(QStringLiteral("By Id"), which), LOCATOR_IDS[1]);
    m_location = named(new QComboBox(which), LOCATION_ID);
    for (std::wstring_view location : { SummaryCheckItem::PREVIOUS_ITEM, SummaryCheckItem::PARENT_STEP,
             SummaryCheckItem::TOP_LEVEL_PARENT, SummaryCheckItem::SCRIPT })
        m_location->addItem(toQString(location));
    m_itemId = named(new QLineEdit(which), ITEM_ID);
    // Limits the text to what fits a non-negative int, as onApply converts it with toInt(). An
    // empty field converts to 0.
    m_itemId->setValidator(new QIntValidator(0, std::numeric_limits<int>::max(), m_itemId));
    whichLayout->addRow(m_locator[0], m_location);
    whichLayout->addRow(m_locator[1], m_itemId);

    auto* bounds = new QGroupBox(QStringLiteral("Counts"), this);
    auto* boundsLayout = new QHBoxLayout(bounds);
    m_attributes = named(new QListWidget(bounds), ATTRIBUTES_ID);
    boundsLayout->addWidget(m_attributes, 1);
    auto* limits = new QFormLayout();
    m_maximum = named(new QSpinBox(bounds), MAXIMUM_ID);
    m_minimum = named(new QSpinBox(bounds), MINIMUM_ID);
    // The boxes start at 0, so the negative mark for "not checked" cannot be typed; it is set only
    // by removing the tick.
    for (QSpinBox* box : { m_maximum, m_minimum })
        box->setRange(0, std::numeric_limits<int>::max());
    limits->addRow(QStringLiteral("Maximum:"), m_maximum);
    limits->addRow(QStringLiteral("Minimum:"), m_minimum);
    m_combine[0] = named(new QRadioButton(QStringLiteral("AND"), bounds), COMBINE_IDS[0]);
    m_combine[1] = named(new QRadioButton(QStringLiteral("OR"), bounds), COMBINE_IDS[1]);
    limits->addRow(m_combine[0]);
    limits->addRow(m_combine[1]);
    boundsLayout->addLayout(limits);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(which);
    layout->addWidget(bounds);
    layout->addStretch(1);

    m_max = m_check.getMax();
    m_min = m_check.getMin();
    (m_check.getLocatorType() == SummaryCheckItem::LOCATE_BY_ID ? m_locator[1] : m_locator[0])->setChecked(true);
    m_itemId->setText(QString::number(m_check.getSummaryId()));
    for (std::wstring_view attribute : Summary::COUNTABLE_ATTRIBUTES) {
        auto* entry = new QListWidgetItem(toQString(attribute), m_attributes);
        // A maximum of 0 is a real bound and gives a tick; -1 gives none. The minimum has no say
        // in this.
        entry->setCheckState(m_max.getAttribute(attribute) >= 0 ? Qt::Checked : Qt::Unchecked);
    }
    m_location->setCurrentIndex(m_location->findText(QString::fromStdWString(m_check.getSummarySelector())));
    (m_check.getCombineType() == SummaryCheckItem::COMBINE_OR ? m_combine[1] : m_combine[0])->setChecked(true);
    // Comes after the ticks and the locator buttons are set, because it reads both to fill and
    // enable the controls.
    selectAttribute(std::wstring(SHOWN_FIRST));
    const auto shownRow = m_attributes->findItems(toQString(SHOWN_FIRST), Qt::MatchExactly);
    if (!shownRow.isEmpty())
        m_attributes->setCurrentItem(shownRow.front());

    // Connected after the list is filled and its first row chosen, so neither runs the handlers.
    // With no current item the name is empty, which leaves the boxes at 0 and disabled.
    connect(m_attributes, &QListWidget::currentTextChanged, this, guarded(ATTRIBUTES_ID, [this] {
        selectAttribute(
            m_attributes->currentItem() ? m_attributes->currentItem()->text().toStdWString() : std::wstring());
    }));
    connect(m_attributes, &QListWidget::itemChanged, this, [this](QListWidgetItem* entry) {
        tickChanged(entry->text().toStdWString(), entry->checkState() == Qt::Checked);
        setModified();
    });
    for (std::size_t i = 0; i < m_locator.size(); ++i)
        connect(m_locator[i], &QRadioButton::clicked, this, guarded(LOCATOR_IDS[i], [this] {
            updateControls();
            setModified();
        }));
    for (QRadioButton* combine : m_combine)
        connect(combine, &QRadioButton::clicked, this, [this] { setModified(); });
    // selectAttribute blocks these signals while it loads numbers, so moving through the list does
    // not mark the page as modified.
    for (QSpinBox* box : { m_maximum, m_minimum })
        connect(box, &QSpinBox::valueChanged, this, [this] { setModified(); });
    markModifiedOnEdit(*this, { m_itemId }, { m_location }, {});
    return true;
}

// Looks the attribute up by its exact text; a name without a row, the empty one included, counts
// as not ticked.
bool SummaryCheckItemPropertiesDlg::isTicked(const std::wstring& attribute) const
{
    const auto rows = m_attributes->findItems(QString::fromStdWString(attribute), Qt::MatchExactly);
    return !rows.isEmpty() && rows.front()->checkState() == Qt::Checked;
}

// Saves the boxes for the attribute on display. An unticked one is skipped: its boxes show 0, and
// storing that over its maximum of -1 would turn it into a checked attribute with the bound 0.
void SummaryCheckItemPropertiesDlg::storeShown()
{
    if (m_shown.empty() || !isTicked(m_shown))
        return;
    m_max.setAttribute(m_shown, m_maximum->value());
    m_min.setAttribute(m_shown, m_minimum->value());
}

// Saves the old attribute first, while m_shown still names it and the boxes still hold its
// numbers. If "failed" shows 5 and 1 and another row is chosen, 5 and 1 go to "failed" before the
// boxes are refilled. The blockers last until the method returns.
void SummaryCheckItemPropertiesDlg::selectAttribute(const std::wstring& attribute)
{
    storeShown();
    const bool ticked = isTicked(attribute);
    const QSignalBlocker quietMaximum(m_maximum);
    const QSignalBlocker quietMinimum(m_minimum);
    m_maximum->setValue(ticked ? static_cast<int>(m_max.getAttribute(attribute)) : 0);
    m_minimum->setValue(ticked ? static_cast<int>(m_min.getAttribute(attribute)) : 0);
    m_shown = attribute;
    updateControls();
}

// Runs after the row has its new tick, so isTicked already gives the new state. A newly ticked
// attribute starts with both bounds at 0, while one whose maximum is already 0 or more keeps its
// bounds.
void SummaryCheckItemPropertiesDlg::tickChanged(const std::wstring& attribute, bool ticked)
{
    if (ticked) {
        if (m_max.getAttribute(attribute) < 0) {
            m_max.setAttribute(attribute, 0);
            m_min.setAttribute(attribute, 0);
        }
    } else {
        // Not checked any more; its minimum keeps the last value it had.
        m_max.setAttribute(attribute, -1);
    }
    // The bounds on show were the unticked attribute's zeros: nothing of them is kept for it.
    if (attribute == m_shown)
        m_shown.clear();
    // Ticking a row also brings it on display. If another attribute was shown, its numbers are
    // saved on the way.
    selectAttribute(attribute);
    const auto rows = m_attributes->findItems(QString::fromStdWString(attribute), Qt::MatchExactly);
    // Should this call selectAttribute again for the same attribute, it only saves and reloads the
    // numbers just shown.
    if (!rows.isEmpty())
        m_attributes->setCurrentItem(rows.front());
}

// The bounds can be edited only for a ticked attribute on display, and of the location and the id
// only the chosen one is open.
void SummaryCheckItemPropertiesDlg::updateControls()
{
    const bool ticked = !m_shown.empty() && isTicked(m_shown);
    m_maximum->setEnabled(ticked);
    m_minimum->setEnabled(ticked);
    m_location->setEnabled(m_locator[0]->isChecked());
    m_itemId->setEnabled(m_locator[1]->isChecked());
}

bool SummaryCheckItemPropertiesDlg::onApply()
{
    // The bounds on display reach m_max and m_min only when another attribute is shown, so the
    // last edits have to be collected here before both are handed over.
    storeShown();
    m_check.setLocatorType(
        m_locator[1]->isChecked() ? SummaryCheckItem::LOCATE_BY_ID : SummaryCheckItem::LOCATE_RELATIVE);
    // The id and the location are both stored, whichever one is chosen, so the unused one is kept
    // for a later switch.
    m_check.setSummaryId(m_itemId->text().toInt());
    m_check.setSummarySelector(m_location->currentText().toStdWString());
    m_check.setMax(m_max);
    m_check.setMin(m_min);
    m_check.setCombineType(m_combine[1]->isChecked() ? SummaryCheckItem::COMBINE_OR : SummaryCheckItem::COMBINE_AND);
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
