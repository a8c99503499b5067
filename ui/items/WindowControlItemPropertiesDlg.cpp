/*
 * Edits which window a WindowControlItem closes and which one it focuses, with two groups of three
 * radio buttons and a name field. The position of a button in its group is the number kept in the
 * item, so onInitDialog and onApply need no conversion table. updateControls ties the name field
 * to the focus choice, at loading and after each click in that group.
 */
#include "ui/items/WindowControlItemPropertiesDlg.h"

#include "core/browser/WindowControlItem.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(WindowControlItem, WindowControlItemPropertiesDlg)

WindowControlItemPropertiesDlg::WindowControlItemPropertiesDlg(WindowControlItem& item, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Window Control"), parent)
    , m_item(item)
{
}

WindowControlItemPropertiesDlg::~WindowControlItemPropertiesDlg() = default;

bool WindowControlItemPropertiesDlg::onInitDialog()
{
    auto* intro = new QLabel(QString::fromStdWString(std::wstring(INTRO_TEXT)), this);
    intro->setWordWrap(true);
    auto* target = new QLabel(QString::fromStdWString(std::wstring(TARGET_TEXT)), this);
    target->setWordWrap(true);
    auto* close = new QGroupBox(QStringLiteral("Close Window"), this);
    auto* closeLayout = new QVBoxLayout(close);
    const char* closeTexts[] = { "Active / Target Window", "All Popup Windows", "Don't Close Any Windows" };
    for (int i = 0; i < 3; ++i) {
        // The control ids run on from 1093, so the third button has 1095; the focus group follows
        // with 1096 to 1098.
        m_close[i] = named(new QRadioButton(QString::fromLatin1(closeTexts[i]), close), 1093 + i);
        closeLayout->addWidget(m_close[i]);
        connect(m_close[i], &QRadioButton::clicked, this, [this] { setModified(); });
    }
    auto* focus = new QGroupBox(QStringLiteral("Focus Window"), this);
    auto* focusLayout = new QVBoxLayout(focus);
    const char* focusTexts[] = { "Main Browser Window", "Popup Window", "Leave Focus Unchanged" };
    for (int i = 0; i < 3; ++i) {
        m_focus[i] = named(new QRadioButton(QString::fromLatin1(focusTexts[i]), focus), 1096 + i);
        focusLayout->addWidget(m_focus[i]);
        connect(m_focus[i], &QRadioButton::clicked, this, guarded(1096 + i, [this] {
            updateControls();
            setModified();
        }));
    }
    m_windowName = named(new QLineEdit(QString::fromStdWString(m_item.getFocusWindowName()), focus), 1483);
    m_windowName->setPlaceholderText(QStringLiteral("Enter window name or : followed by window number"));
    focusLayout->addWidget(m_windowName);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(target);
    layout->addWidget(close);
    layout->addWidget(focus);
    layout->addStretch(1);

    // Clamping keeps the index inside the array: a stored 5 checks the last button and a stored -1
    // the first. onApply then stores the clamped number, even if the user changed something else.
    m_close[std::clamp(m_item.getTargetType(), 0, 2)]->setChecked(true);
    m_focus[std::clamp(m_item.getFocusType(), 0, 2)]->setChecked(true);
    updateControls();
    markModifiedOnEdit(*this, { m_windowName }, {}, {});
    return true;
}

void WindowControlItemPropertiesDlg::updateControls()
{
    // FOCUS_NAMED serves as an index into m_focus, so the order of the focus buttons must agree
    // with that constant.
    m_windowName->setEnabled(m_focus[WindowControlItem::FOCUS_NAMED]->isChecked());
}

bool WindowControlItemPropertiesDlg::onApply()
{
    // The group boxes make each set of buttons exclusive, so at most one target type and one focus
    // type are stored. The window name is stored even while its field is disabled.
    for (int i = 0; i < 3; ++i) {
        if (m_close[i]->isChecked())
            m_item.setTargetType(i);
        if (m_focus[i]->isChecked())
            m_item.setFocusType(i);
    }
    m_item.setFocusWindowName(m_windowName->text().toStdWString());
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
