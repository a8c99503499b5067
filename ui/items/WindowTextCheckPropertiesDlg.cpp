/*
 * Edits a WindowTextCheck: the text to find, how to match it, the kind of element and the window
 * to search. onInitDialog fills the widgets before it connects their signals, so loading does not
 * count as a change. updateControls enables the window name for the other-window choice, and
 * onApply validates the text before it writes anything to the check.
 */
#include "ui/items/WindowTextCheckPropertiesDlg.h"

#include "core/browser/WindowTextCheck.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(WindowTextCheck, WindowTextCheckPropertiesDlg)

WindowTextCheckPropertiesDlg::WindowTextCheckPropertiesDlg(WindowTextCheck& check, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Window Caption Check"), parent)
    , m_check(check)
{
}

WindowTextCheckPropertiesDlg::~WindowTextCheckPropertiesDlg() = default;

bool WindowTextCheckPropertiesDlg::onInitDialog()
{
    m_text = named(new QLineEdit(QString::fromStdWString(m_check.getText()), this), 1461);
    m_useRegex = named(new QCheckBox(QStringLiteral("Use Regex Match"), this), 1462);
    m_inBrowser = named(new QRadioButton(QStringLiteral("Inside Browser"), this), 1465);
    m_otherWindow = named(new QRadioButton(QStringLiteral("Other Window"), this), 1464);
    m_windowName = named(new QLineEdit(QString::fromStdWString(m_check.getSearchWindowName()), this), 1463);
    m_elementKind = named(new QComboBox(this), 1460);
    // Being editable, the box can show a stored class that is not among the three entries;
    // setCurrentText then puts it into the edit field, and onApply reads it back from there.
    m_elementKind->setEditable(true);
    m_elementKind->addItems({ QStringLiteral("Any"), QStringLiteral("Button"), QStringLiteral("Text Field") });
    m_elementKind->setCurrentText(QString::fromStdWString(m_check.getWindowClass()));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Window Text"), this), 0, 0);
    layout->addWidget(m_text, 0, 1, 1, 2);
    layout->addWidget(m_useRegex, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Type of Element"), this), 2, 0);
    layout->addWidget(m_elementKind, 2, 1);
    layout->addWidget(m_inBrowser, 3, 0);
    layout->addWidget(m_otherWindow, 4, 0);
    layout->addWidget(m_windowName, 4, 1, 1, 2);
    layout->setRowStretch(5, 1);

    (m_check.getSearchWindowType() == WindowTextCheck::WINDOW_TYPE_OTHER ? m_otherWindow : m_inBrowser)
        ->setChecked(true);
    m_useRegex->setChecked(m_check.getUseRegex());
    // Called directly because setChecked() does not emit clicked(), so the name field would
    // otherwise start with the wrong state for a check that searches inside the browser.
    updateControls();
    for (QRadioButton* choice : { m_inBrowser, m_otherWindow })
        connect(choice, &QRadioButton::clicked, this, guarded(1465, [this] {
            updateControls();
            setModified();
        }));
    connect(m_elementKind, &QComboBox::currentTextChanged, this, guarded(1460, [this] {
        updateControls();
        setModified();
    }));
    markModifiedOnEdit(*this, { m_text, m_windowName }, {}, { m_useRegex });
    return true;
}

// Disabling keeps the name in the field, and onApply stores it in either case, so it is still
// there when the user returns to the other-window choice.
void WindowTextCheckPropertiesDlg::updateControls() { m_windowName->setEnabled(m_otherWindow->isChecked()); }

bool WindowTextCheckPropertiesDlg::onApply()
{
    // Tested before the first setter call, so a refused apply leaves the check unchanged.
    // Returning false here also skips the base class's onApply.
    if (m_text->text().isEmpty()) {
        MiscUtils::showMessage(std::wstring(BLANK_TEXT), MessageStyle::OK | MessageStyle::ICON_WARNING);
        return false;
    }
    m_check.setText(m_text->text().toStdWString());
    m_check.setSearchWindowType(
        m_otherWindow->isChecked() ? WindowTextCheck::WINDOW_TYPE_OTHER : WindowTextCheck::WINDOW_TYPE_BROWSER);
    m_check.setUseRegex(m_useRegex->isChecked());
    m_check.setSearchWindowName(m_windowName->text().toStdWString());
    m_check.setWindowClass(m_elementKind->currentText().toStdWString());
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
