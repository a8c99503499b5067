/*
 * Shows a KeysItem's text, delay, window caption and flags, and writes them back on apply. The
 * delay has two controls: the line edit holds the value that is read, and the spin box beside it
 * only pushes its number into the edit. updateControls runs once after loading and again when the
 * background box is clicked or the caption changes, so the enabled states follow those two.
 */
#include "ui/items/KeysItemPropertiesDlg.h"

#include "core/browser/KeysItem.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(KeysItem, KeysItemPropertiesDlg)

KeysItemPropertiesDlg::KeysItemPropertiesDlg(KeysItem& item, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Keys"), parent)
    , m_item(item)
{
    setResizableSheet(true);
}

KeysItemPropertiesDlg::~KeysItemPropertiesDlg() = default;

bool KeysItemPropertiesDlg::onInitDialog()
{
    m_keys = named(new QPlainTextEdit(QString::fromStdWString(m_item.getKeys()), this), 1115);
    m_background = named(new QCheckBox(QStringLiteral("Run in Background"), this), 1444);
    m_delay = named(new QLineEdit(QString::number(m_item.getDelaySeconds()), this), 1445);
    // The arrows step the number in the edit; the edit is what is read.
    m_delaySpin = named(new QSpinBox(this), 1447);
    m_delaySpin->setRange(0, 32767);
    // Only the arrows are capped: with 40000 stored, the edit shows 40000 while the spin box
    // starts at 32767.
    m_delaySpin->setValue(std::min(m_item.getDelaySeconds(), 32767));
    m_caption = named(new QLineEdit(QString::fromStdWString(m_item.getWindowCaption()), this), 1446);
    m_autoFocus = named(new QCheckBox(QStringLiteral("Auto Focus / Auto Activate Window"), this), 1481);
    auto* delay = new QHBoxLayout;
    delay->addWidget(new QLabel(QStringLiteral("Wait for"), this));
    delay->addWidget(m_delay);
    delay->addWidget(m_delaySpin);
    delay->addWidget(new QLabel(QStringLiteral("Seconds"), this));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter the text you want to send:"), this));
    layout->addWidget(m_keys, 1);
    layout->addWidget(m_background);
    layout->addLayout(delay);
    layout->addWidget(new QLabel(QStringLiteral("Wait for Window with Focus"), this));
    layout->addWidget(m_caption);
    layout->addWidget(m_autoFocus);

    m_background->setChecked(m_item.getRunInBackground());
    m_autoFocus->setChecked(m_item.getAutoFocus());
    m_background->setToolTip(CToolTipCtrlEx::tipText(std::wstring(BACKGROUND_TIP)));
    m_delay->setToolTip(CToolTipCtrlEx::tipText(std::wstring(DELAY_TIP)));
    m_caption->setToolTip(CToolTipCtrlEx::tipText(std::wstring(CAPTION_TIP)));
    updateControls();
    // Connected after the initial setValue; any earlier, a stored 40000 would be overwritten in
    // the edit by the capped 32767.
    connect(
        m_delaySpin, &QSpinBox::valueChanged, this, [this](int value) { m_delay->setText(QString::number(value)); });
    connect(m_background, &QCheckBox::clicked, this, guarded(1444, [this] { updateControls(); }));
    connect(m_caption, &QLineEdit::textChanged, this, guarded(1446, [this] { updateControls(); }));
    // markModifiedOnEdit takes no QPlainTextEdit, so the text to send is connected on its own.
    connect(m_keys, &QPlainTextEdit::textChanged, this, [this] { setModified(); });
    markModifiedOnEdit(*this, { m_delay, m_caption }, {}, { m_background, m_autoFocus });
    return true;
}

// The delay needs the background box, and auto focus needs both that box and a caption: with a
// caption but no background it is disabled. Disabling a control keeps its tick or number, and
// onApply still reads it.
void KeysItemPropertiesDlg::updateControls()
{
    const bool background = m_background->isChecked();
    m_delay->setEnabled(background);
    m_delaySpin->setEnabled(background);
    // The caption stays editable without the background: keys sent at once go to that window too.
    m_autoFocus->setEnabled(background && !m_caption->text().isEmpty());
}

bool KeysItemPropertiesDlg::onApply()
{
    unsigned delay = 0;
    // Read before the first setter runs, so a refused delay leaves the item wholly unchanged
    // instead of half written.
    if (!readWholeNumber(*m_delay, MAX_DELAY, delay))
        return false;
    m_item.setKeys(m_keys->toPlainText().toStdWString());
    m_item.setRunInBackground(m_background->isChecked());
    m_item.setWindowCaption(m_caption->text().toStdWString());
    m_item.setDelaySeconds(static_cast<std::int32_t>(delay));
    m_item.setAutoFocus(m_autoFocus->isChecked());
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
