/*
 * Builds a form over one navigation, fills it from the item and writes it back on apply.
 * onInitDialog creates the widgets, loads the values and only then connects the change signals, so
 * that loading does not count as an edit. A radio button's position in its array is the number the
 * navigation stores, for reference types and events alike. Clicking a type runs
 * referenceTypeChanged, which may refill text, filter and index, and then updateControls, which
 * enables what suits the type.
 */
#include "ui/items/NavigationPropertiesDlg.h"

#include "core/browser/ElementReference.h"
#include "core/browser/Navigation.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"
#include "ui/toolkit/CToolTipCtrlEx.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(Navigation, NavigationPropertiesDlg)

namespace {

// Positions in REFERENCE_TYPE_TEXTS, compared with referenceType() in updateControls; they must
// follow if the list is reordered.
constexpr int JAVASCRIPT_REFERENCE = 2;
constexpr int VISIBLE_TEXT_REFERENCE = 0;

// The order is data: entry i, REFERENCE_TYPE_IDS[i] and stored type i belong together, so type 1
// is "Element Id/Name" with control id 1273. Moving an entry would give existing navigations
// another meaning.
const std::array<const char*, 3> REFERENCE_TYPE_TEXTS { "Visible Text/Image", "Element Id/Name",
    "JavaScript Reference" };
// The event names as the page has always spelt them.
const std::array<const char*, 5> EVENT_TEXTS { "Click", "Change", "Hardware Mouse Click", "Hover",
    "Hardware Double Cliick" };

} // namespace

NavigationPropertiesDlg::NavigationPropertiesDlg(Navigation& navigation, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Navigation Properties"), parent)
    , m_navigation(navigation)
{
}

NavigationPropertiesDlg::~NavigationPropertiesDlg() = default;

bool NavigationPropertiesDlg::onInitDialog()
{
    auto* element = new QGroupBox(QStringLiteral("Element"), this);
    auto* elementLayout = new QFormLayout(element);
    m_reference = named(new QLineEdit(element), REFERENCE_ID);
    elementLayout->addRow(QStringLiteral("Reference:"), m_reference);
    for (std::size_t i = 0; i < m_referenceTypes.size(); ++i) {
        m_referenceTypes[i]
            = named(new QRadioButton(QString::fromLatin1(REFERENCE_TYPE_TEXTS[i]), element), REFERENCE_TYPE_IDS[i]);
        elementLayout->addRow(m_referenceTypes[i]);
    }
    m_filter = named(new QComboBox(element), FILTER_ID);
    // The entries are the stored filter strings themselves: loading finds the current one by its
    // text and onApply stores the text shown, so a reworded entry would change the data.
    for (const wchar_t* type : { ElementFilter::FILTER_TYPE_LINKS, ElementFilter::FILTER_TYPE_BUTTONS,
             ElementFilter::FILTER_TYPE_ALL, ElementFilter::FILTER_TYPE_IMAGES })
        m_filter->addItem(QString::fromWCharArray(type));
    elementLayout->addRow(QStringLiteral("Filter:"), m_filter);
    m_index = named(new QSpinBox(element), INDEX_ID);
    m_index->setRange(0, 1000);
    m_index->setToolTip(CToolTipCtrlEx::tipText(std::wstring(INDEX_TIP)));
    elementLayout->addRow(QStringLiteral("Index:"), m_index);
    m_regex = named(new QCheckBox(QStringLiteral("Use Regex Match"), element), REGEX_ID);
    m_allowHidden
        = named(new QCheckBox(QStringLiteral("Allow hidden or not displayed elements to be clicked"), element),
            ALLOW_HIDDEN_ID);
    elementLayout->addRow(m_regex);
    elementLayout->addRow(m_allowHidden);

    auto* event = new QGroupBox(QStringLiteral("Event"), this);
    auto* eventLayout = new QVBoxLayout(event);
    // These buttons have another parent than the reference types. Qt makes radio buttons exclusive
    // among siblings, so picking an event leaves the reference type checked.
    for (std::size_t i = 0; i < m_events.size(); ++i) {
        m_events[i] = named(new QRadioButton(QString::fromLatin1(EVENT_TEXTS[i]), event), EVENT_IDS[i]);
        eventLayout->addWidget(m_events[i]);
    }
    m_passive
        = named(new QCheckBox(QStringLiteral("Passive Navigation (don't wait for page to load)"), this), PASSIVE_ID);
    m_timeout = named(new QSpinBox(this), TIMEOUT_ID);
    // Must come before setValue: a spin box clamps to its range, which ends at 99 by default, so a
    // time-out of 30000 would show as 99 and be written back as such.
    m_timeout->setRange(0, std::numeric_limits<int>::max());
    auto* passiveForm = new QFormLayout();
    passiveForm->addRow(m_passive);
    passiveForm->addRow(QStringLiteral("Time-out (ms):"), m_timeout);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(element);
    layout->addWidget(event);
    layout->addLayout(passiveForm);
    layout->addStretch(1);

    m_reference->setText(QString::fromStdWString(m_navigation.getValue()));
    // A stored type outside 0 to 2 checks no button; referenceType() then gives -1 until the user
    // picks one.
    const int type = m_navigation.getReferenceType();
    if (type >= 0 && type < static_cast<int>(m_referenceTypes.size()))
        m_referenceTypes[static_cast<std::size_t>(type)]->setChecked(true);
    const int eventType = m_navigation.getEventType();
    if (eventType >= 0 && eventType < static_cast<int>(m_events.size()))
        m_events[static_cast<std::size_t>(eventType)]->setChecked(true);
    m_passive->setChecked(m_navigation.getIsPassive());
    m_timeout->setValue(m_navigation.getPassiveTimeoutMs());
    // findText gives -1 for a filter the list lacks. The box then has no selection, and onApply
    // leaves the stored filter alone.
    m_filter->setCurrentIndex(m_filter->findText(QString::fromStdWString(m_navigation.getFilterType())));
    m_index->setValue(m_navigation.getIndex());
    m_regex->setChecked(m_navigation.getUseRegex());
    m_allowHidden->setChecked(m_navigation.getAllowHidden());
    // Reads the check boxes and radio buttons, so it has to follow their loading.
    updateControls();
    setModified(false);

    connect(m_passive, &QCheckBox::clicked, this, guarded(PASSIVE_ID, [this] {
        updateControls();
        setModified();
    }));
    for (std::size_t i = 0; i < m_referenceTypes.size(); ++i)
        connect(m_referenceTypes[i], &QRadioButton::clicked, this,
            guarded(REFERENCE_TYPE_IDS[i], [this, i] { referenceTypeChanged(static_cast<int>(i)); }));
    for (std::size_t i = 0; i < m_events.size(); ++i)
        connect(m_events[i], &QRadioButton::clicked, this, [this] { setModified(); });
    // valueChanged also fires on setValue from code, which is why these connections wait until the
    // stored numbers are in.
    connect(m_timeout, &QSpinBox::valueChanged, this, [this] { setModified(); });
    connect(m_index, &QSpinBox::valueChanged, this, [this] { setModified(); });
    markModifiedOnEdit(*this, { m_reference }, { m_filter }, { m_regex, m_allowHidden });
    return true;
}

// Position of the checked button, which is also the stored type number, or -1 when none is
// checked.
int NavigationPropertiesDlg::referenceType() const
{
    for (std::size_t i = 0; i < m_referenceTypes.size(); ++i)
        if (m_referenceTypes[i]->isChecked())
            return static_cast<int>(i);
    return -1;
}

// Type 0 enables index and regex, type 1 the index only, type 2 neither; with no type chosen (-1)
// the index stays enabled and the regex does not. Disabled controls keep their values, and onApply
// still writes them.
void NavigationPropertiesDlg::updateControls()
{
    m_timeout->setEnabled(m_passive->isChecked());
    m_index->setEnabled(referenceType() != JAVASCRIPT_REFERENCE);
    m_regex->setEnabled(referenceType() == VISIBLE_TEXT_REFERENCE);
}

// Without a candidate, the text, filter and index on the page stay as they are. The chosen type
// itself is handed to the navigation in onApply, by selectReferenceType.
void NavigationPropertiesDlg::referenceTypeChanged(int type)
{
    // The candidate of that type captured at record time, when there is one.
    if (const std::shared_ptr<ElementReference> reference = m_navigation.findReferenceOfType(type)) {
        m_reference->setText(QString::fromStdWString(reference->getValue()));
        // A candidate without a filter leaves the box's present choice standing.
        if (const std::shared_ptr<ElementFilter> filter = reference->getFilter())
            m_filter->setCurrentIndex(m_filter->findText(QString::fromStdWString(filter->getType())));
        m_index->setValue(reference->getIndex());
    }
    updateControls();
    setModified();
}

// Refuses while no type is chosen, because onApply would otherwise hand -1 to selectReferenceType.
// This can happen when the stored type had no button.
bool NavigationPropertiesDlg::onKillActive()
{
    if (referenceType() < 0) {
        MiscUtils::showMessage(std::wstring(NO_REFERENCE_TYPE), MessageStyle::OK | MessageStyle::ICON_WARNING);
        return false;
    }
    return true;
}

bool NavigationPropertiesDlg::onApply()
{
    // Goes first, so that the setters below have the last word on value, filter and index,
    // whatever selecting a type does to them.
    m_navigation.selectReferenceType(referenceType());
    m_navigation.setReferenceValue(m_reference->text().toStdWString());
    // At most one button is checked. With none, as for a stored event type outside 0 to 4, the
    // navigation keeps its event type.
    for (std::size_t i = 0; i < m_events.size(); ++i)
        if (m_events[i]->isChecked())
            m_navigation.setEventType(static_cast<std::int32_t>(i));
    m_navigation.setIsPassive(m_passive->isChecked());
    m_navigation.setPassiveTimeoutMs(m_timeout->value());
    if (m_filter->currentIndex() >= 0)
        m_navigation.setFilterType(m_filter->currentText().toStdWString());
    m_navigation.setIndex(m_index->value());
    m_navigation.setUseRegex(m_regex->isChecked());
    m_navigation.setAllowHidden(m_allowHidden->isChecked());
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
