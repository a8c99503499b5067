/*
 * Edits a content check: the expression, two either-or choices and three options. onInitDialog()
 * builds the widgets and then loads the item's values, and onApply() writes them back. The two
 * choices are stored as 0 or 1 and shown as radio pairs, and both methods have to agree on which
 * button stands for which number.
 */
#include "ui/items/ContentCheckItemPropertiesDlg.h"

#include "app/items/checks/ContentCheckItem.h"
#include "ui/items/ItemPageFields.h"
#include "ui/items/ItemPageRegistry.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(ContentCheckItem, ContentCheckItemPropertiesDlg)

namespace {

// A group of two radio buttons of which none is checked for a stored value other than 0 and 1.
QGroupBox* radioPair(QWidget* parent, const QString& title, QRadioButton*& first, QRadioButton*& second)
{
    // Each pair gets a box and a button group of its own, so choosing in one pair does not clear
    // the other. The buttons must exist already; they come in without a parent and the box takes
    // them over.
    auto* box = new QGroupBox(title, parent);
    auto* group = new QButtonGroup(box);
    group->setExclusive(true);
    auto* layout = new QVBoxLayout(box);
    for (QRadioButton* button : { first, second }) {
        button->setParent(box);
        group->addButton(button);
        layout->addWidget(button);
    }
    return box;
}

} // namespace

ContentCheckItemPropertiesDlg::ContentCheckItemPropertiesDlg(ContentCheckItem& check, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Content Check"), parent)
    , m_check(check)
{
}

ContentCheckItemPropertiesDlg::~ContentCheckItemPropertiesDlg() = default;

bool ContentCheckItemPropertiesDlg::onInitDialog()
{
    m_pattern = named(new QLineEdit(QString::fromStdWString(m_check.getPattern()), this), 1055);
    m_contain = named(new QRadioButton(QStringLiteral("Contain")), 1053);
    m_notContain = named(new QRadioButton(QStringLiteral("Not contain")), 1054);
    m_allFrames = named(new QRadioButton(QStringLiteral("All frames")), 1071);
    m_topFrame = named(new QRadioButton(QStringLiteral("Only the top frame")), 1072);
    m_regex = named(new QCheckBox(QStringLiteral("Use Regex Match"), this), 1109);
    m_body = named(new QCheckBox(QStringLiteral("Check against Normalized Body Content"), this), 1134);
    m_messageBoxes = named(new QCheckBox(QStringLiteral("Check against Message Boxes"), this), 1147);
    auto* form = new QFormLayout();
    form->addRow(QStringLiteral("The following expression:"), m_pattern);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Content Checks look at the content of the browser window."), this));
    layout->addLayout(form);
    layout->addWidget(radioPair(this, QStringLiteral("The response must"), m_contain, m_notContain));
    layout->addWidget(radioPair(this, QStringLiteral("Search"), m_allFrames, m_topFrame));
    layout->addWidget(m_regex);
    layout->addWidget(m_body);
    layout->addWidget(m_messageBoxes);
    layout->addStretch(1);

    // Type 0 checks "Contain" and 1 checks "Not contain"; a stored 2 checks neither.
    if (m_check.getType() == 0 || m_check.getType() == 1)
        (m_check.getType() == 0 ? m_contain : m_notContain)->setChecked(true);
    if (m_check.getSearchMode() == 0 || m_check.getSearchMode() == 1)
        (m_check.getSearchMode() == 0 ? m_allFrames : m_topFrame)->setChecked(true);
    m_regex->setChecked(m_check.getUseRegex());
    m_body->setChecked(m_check.getCheckRuntimeBodyContent());
    m_messageBoxes->setChecked(m_check.getCheckMessageBoxes());
    // The first numbers repeat the ids given above to m_body and m_messageBoxes; an id changed
    // there has to change here too.
    static_cast<void>(getToolTips().addWindowTool(1134, 407));
    static_cast<void>(getToolTips().addWindowTool(1147, 1138));
    // clicked() is not emitted by setChecked(), so loading the stored choices does not mark the
    // page as modified, while the tester's click does.
    for (QRadioButton* radio : { m_contain, m_notContain, m_allFrames, m_topFrame })
        connect(radio, &QRadioButton::clicked, this, [this] { setModified(); });
    markModifiedOnEdit(*this, { m_pattern }, {}, { m_regex, m_body, m_messageBoxes });
    // The expression starts selected, so typing replaces it at once.
    m_pattern->setFocus();
    m_pattern->selectAll();
    return true;
}

bool ContentCheckItemPropertiesDlg::onApply()
{
    m_check.setPattern(m_pattern->text().toStdWString());
    // A stored value the page cannot show (neither radio checked) is left as it is.
    if (m_allFrames->isChecked() || m_topFrame->isChecked())
        m_check.setSearchMode(m_allFrames->isChecked() ? 0 : 1);
    // A type of 2 with no button picked stays 2; once a button is picked, the exclusive group
    // offers the tester no way back to none.
    if (m_contain->isChecked() || m_notContain->isChecked())
        m_check.setType(m_contain->isChecked() ? 0 : 1);
    m_check.setUseRegex(m_regex->isChecked());
    m_check.setCheckRuntimeBodyContent(m_body->isChecked());
    m_check.setCheckMessageBoxes(m_messageBoxes->isChecked());
    // Comes last, so the base class finishes the apply with the item already updated.
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
