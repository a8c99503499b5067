/*
 * Builds the page that edits a ResponseCheckItem's time and size limits, plus a page without
 * fields for ResponsesItem, and registers both with the item page registry. onInitDialog creates
 * the controls from the item's values and only then connects their change signals. Edits stay in
 * the controls, with updateControls greying the size boxes, until onApply copies them into the
 * item.
 */
#include "ui/items/ResponseCheckItemPropertiesDlg.h"

#include "core/browser/ResponseCheckItem.h"
#include "core/engine/ResponsesItem.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(ResponseCheckItem, ResponseCheckItemPropertiesDlg)

namespace {

// The variable exists so that its initializer calls add() during static initialization. The first
// lambda puts off touching s_runtimeClass until it is called, so this line does not depend on the
// initialization order of other source files.
[[maybe_unused]] const bool s_responsesPageRegistered
    = ItemPageRegistry::add([]() -> const RuntimeClass& { return ResponsesItem::s_runtimeClass; },
        [](ScriptItem& item, QWidget* parent) -> CBasePropertyPage* {
            // The page takes no item, so the cast only tests the type; another kind of item gives
            // nullptr.
            return dynamic_cast<ResponsesItem*>(&item) ? new ResponsesItemPropertiesDlg(parent) : nullptr;
        });

QSpinBox* valueBox(QWidget* parent, int id, int value)
{
    auto* box = named(new QSpinBox(parent), id);
    // The range must come first: a new QSpinBox allows 0 to 99, so setting 500 before this line
    // would leave 99. With the range set, 500 stays and 40000 becomes 32000.
    box->setRange(0, ResponseCheckItemPropertiesDlg::MAX_VALUE);
    box->setValue(value);
    return box;
}

} // namespace

ResponseCheckItemPropertiesDlg::ResponseCheckItemPropertiesDlg(ResponseCheckItem& check, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Response Check"), parent)
    , m_check(check)
{
}

ResponseCheckItemPropertiesDlg::~ResponseCheckItemPropertiesDlg() = default;

bool ResponseCheckItemPropertiesDlg::onInitDialog()
{
    auto* time = new QGroupBox(QStringLiteral("Response Time"), this);
    m_minSeconds = valueBox(time, 1342, m_check.getMinSeconds());
    m_maxSeconds = valueBox(time, 1343, m_check.getMaxSeconds());
    auto* timeForm = new QFormLayout(time);
    timeForm->addRow(QStringLiteral("Minimum (seconds)"), m_minSeconds);
    timeForm->addRow(QStringLiteral("Maximum (seconds)"), m_maxSeconds);
    auto* size = new QGroupBox(QStringLiteral("Size"), this);
    m_checkSize = named(new QCheckBox(QStringLiteral("Check Size"), size), 1347);
    m_minSize = valueBox(size, 1344, m_check.getMinSizeKB());
    m_maxSize = valueBox(size, 1119, m_check.getMaxSizeKB());
    auto* sizeForm = new QFormLayout(size);
    sizeForm->addRow(m_checkSize);
    sizeForm->addRow(QStringLiteral("Minimum (KB)"), m_minSize);
    sizeForm->addRow(QStringLiteral("Maximum (KB)"), m_maxSize);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Response Checks examine the size and time of the most recent response."), this));
    layout->addWidget(time);
    layout->addWidget(size);
    layout->addStretch(1);

    m_checkSize->setChecked(m_check.getCheckSize());
    // Setting the check box from code does not emit clicked, so the size boxes need this explicit
    // first update.
    updateControls();
    connect(m_checkSize, &QCheckBox::clicked, this, guarded(1347, [this] {
        updateControls();
        setModified();
    }));
    // Connected after the boxes got their values, so filling the page does not mark it modified.
    for (QSpinBox* box : { m_minSeconds, m_maxSeconds, m_minSize, m_maxSize })
        connect(box, &QSpinBox::valueChanged, this, [this] { setModified(); });
    return true;
}

void ResponseCheckItemPropertiesDlg::updateControls()
{
    m_minSize->setEnabled(m_checkSize->isChecked());
    m_maxSize->setEnabled(m_checkSize->isChecked());
}

bool ResponseCheckItemPropertiesDlg::onApply()
{
    m_check.setMinSeconds(m_minSeconds->value());
    m_check.setMaxSeconds(m_maxSeconds->value());
    m_check.setMaxSizeKB(m_maxSize->value());
    m_check.setMinSizeKB(m_minSize->value());
    m_check.setCheckSize(m_checkSize->isChecked());
    return CBasePropertyPage::onApply();
}

ResponsesItemPropertiesDlg::ResponsesItemPropertiesDlg(QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Responses"), parent)
{
}

} // namespace ostrel
