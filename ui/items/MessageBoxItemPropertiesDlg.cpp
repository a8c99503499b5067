/*
 * Edits the message that a message box must match and the answer it gets. onInitDialog builds the
 * controls, loads them from the item and disables them when the item is not active; onApply writes
 * the values back. Response and cascade are named constants in the item but two-state controls
 * here, so each is mapped once on loading and once on applying.
 */
#include "ui/items/MessageBoxItemPropertiesDlg.h"

#include "core/browser/MessageBoxItem.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ostrel {

// Runs during static initialisation, before a page exists: the registry stores a function that
// gives the item class and one that creates the page, and calls them later.
OSTREL_REGISTER_ITEM_PAGE(MessageBoxItem, MessageBoxItemPropertiesDlg)

MessageBoxItemPropertiesDlg::MessageBoxItemPropertiesDlg(MessageBoxItem& item, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Message Box"), parent)
    , m_item(item)
{
}

MessageBoxItemPropertiesDlg::~MessageBoxItemPropertiesDlg() = default;

bool MessageBoxItemPropertiesDlg::onInitDialog()
{
    auto* description = new QLabel(QString::fromStdWString(std::wstring(DESCRIPTION_TEXT)), this);
    description->setWordWrap(true);
    m_message = named(new QLineEdit(QString::fromStdWString(m_item.getMessage()), this), 1115);
    // Ok and Cancel share this box as their parent, which is what makes Qt treat them as
    // exclusive.
    auto* response = new QGroupBox(QStringLiteral("Response"), this);
    m_ok = named(new QRadioButton(QStringLiteral("Ok"), response), 1093);
    m_cancel = named(new QRadioButton(QStringLiteral("Cancel"), response), 1094);
    auto* responseRow = new QHBoxLayout(response);
    responseRow->addWidget(m_ok);
    responseRow->addWidget(m_cancel);
    m_useRegex = named(new QCheckBox(QStringLiteral("Use Regex Match"), this), 1388);
    // The wait time is text in the item too, as it may hold variables, so it is loaded and stored
    // without being parsed as a number.
    m_waitSeconds = named(new QLineEdit(QString::fromStdWString(m_item.getWaitTimeSeconds()), this), 1414);
    m_cascade = named(new QCheckBox(QStringLiteral("Cascade to Following Items"), this), 1438);
    auto* wait = new QHBoxLayout;
    wait->addWidget(new QLabel(QStringLiteral("Wait"), this));
    wait->addWidget(m_waitSeconds);
    wait->addWidget(new QLabel(QStringLiteral("seconds before providing response"), this));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(description);
    layout->addWidget(new QLabel(QStringLiteral("Message"), this));
    layout->addWidget(m_message);
    layout->addWidget(response);
    layout->addWidget(m_useRegex);
    layout->addLayout(wait);
    layout->addWidget(m_cascade);
    layout->addStretch(1);

    (m_item.getResponse() == MessageBoxItem::RESPONSE_CANCEL ? m_cancel : m_ok)->setChecked(true);
    m_useRegex->setChecked(m_item.getUseRegex());
    // A stored value other than CASCADE_BEHAVIOR_CASCADE shows as unticked, and applying then
    // stores CASCADE_BEHAVIOR_NONE.
    m_cascade->setChecked(m_item.getCascade() == MessageBoxItem::CASCADE_BEHAVIOR_CASCADE);
    m_message->setToolTip(CToolTipCtrlEx::tipText(std::wstring(MESSAGE_TIP)));
    m_ok->setToolTip(CToolTipCtrlEx::tipText(std::wstring(RESPONSE_TIP)));
    m_cancel->setToolTip(CToolTipCtrlEx::tipText(std::wstring(RESPONSE_TIP)));
    m_useRegex->setToolTip(CToolTipCtrlEx::tipText(std::wstring(REGEX_TIP)));
    m_waitSeconds->setToolTip(CToolTipCtrlEx::tipText(std::wstring(WAIT_TIP)));
    // A box recorded under a response is a record of what happened, not a setting.
    if (!m_item.isActive())
        for (QWidget* control :
            std::initializer_list<QWidget*> { m_message, m_ok, m_cancel, m_useRegex, m_waitSeconds, m_cascade })
            control->setEnabled(false);
    // clicked is emitted neither by setChecked nor by the mouse on a disabled button, so loading
    // the response or viewing a recorded box does not mark the page modified.
    for (QRadioButton* choice : { m_ok, m_cancel })
        connect(choice, &QRadioButton::clicked, this, [this] { setModified(); });
    markModifiedOnEdit(*this, { m_message, m_waitSeconds }, {}, { m_useRegex, m_cascade });
    return true;
}

// No field is checked here, so the setters run straight through and the result is that of the base
// class.
bool MessageBoxItemPropertiesDlg::onApply()
{
    m_item.setMessage(m_message->text().toStdWString());
    m_item.setUseRegex(m_useRegex->isChecked());
    m_item.setCascade(
        m_cascade->isChecked() ? MessageBoxItem::CASCADE_BEHAVIOR_CASCADE : MessageBoxItem::CASCADE_BEHAVIOR_NONE);
    // Only Cancel is tested: when it is not checked the response becomes RESPONSE_OK. This mirrors
    // the loading, which checks Ok for a stored value other than RESPONSE_CANCEL.
    m_item.setResponse(m_cancel->isChecked() ? MessageBoxItem::RESPONSE_CANCEL : MessageBoxItem::RESPONSE_OK);
    m_item.setWaitTimeSeconds(m_waitSeconds->text().toStdWString());
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
