/*
 * Lets the user choose where a check's script runs and edit the script. onInitDialog builds the
 * controls, copies the check's values into them and only then connects the change signals; onApply
 * copies the values back. A frame type is the same number as its button's array index and group
 * id: 0 for top, 1 for specific, 2 for all.
 */
#include "ui/items/JScriptCheckPropertiesDlg.h"

#include "app/items/checks/JScriptCheck.h"
#include "core/engine/PlayDocument.h"
#include "core/model/ScriptDocument.h"
#include "ui/items/ItemPageRegistry.h"
#include "ui/toolkit/CFrameSelectComboBox.h"
#include "ui/toolkit/CScintillaWnd.h"
#include "ui/toolkit/PageFields.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(JScriptCheck, JScriptCheckPropertiesDlg)

JScriptCheckPropertiesDlg::JScriptCheckPropertiesDlg(JScriptCheck& check, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("JScript Check"), parent)
    , m_check(check)
{
}

JScriptCheckPropertiesDlg::~JScriptCheckPropertiesDlg() = default;

bool JScriptCheckPropertiesDlg::onInitDialog()
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("JScript checks execute a JScript expression to determine whether the check passes."), this));
    auto* frameBox = new QGroupBox(QStringLiteral("Frame"), this);
    auto* frameRow = new QHBoxLayout(frameBox);
    auto* group = new QButtonGroup(this);
    const int ids[] = { 1093, 1094, 1273 };
    const QString texts[] = { QStringLiteral("Top"), QStringLiteral("Specific"), QStringLiteral("All") };
    for (int i = 0; i < 3; ++i) {
        m_frameTypes[i] = named(new QRadioButton(texts[i], frameBox), ids[i]);
        group->addButton(m_frameTypes[i], i);
        frameRow->addWidget(m_frameTypes[i]);
    }
    // A stored type outside 0 to 2 leaves all three buttons unchecked; onApply then finds none
    // checked and keeps the stored type.
    if (m_check.getFrameType() >= 0 && m_check.getFrameType() < 3)
        m_frameTypes[m_check.getFrameType()]->setChecked(true);
    m_frame = named(new CFrameSelectComboBox(frameBox), FRAME_COMBO_ID);
    m_frame->setEditable(true);
    if (ScriptDocument* document = m_check.getDocument())
        static_cast<void>(m_frame->fill(*document));
    // Set after the list is filled, so the box ends up showing the stored name even when the list
    // does not contain it.
    m_frame->setEditText(QString::fromStdWString(m_check.getFrameName()));
    frameRow->addWidget(m_frame, 1);
    layout->addWidget(frameBox);
    auto* scriptBox
        = new QGroupBox(QStringLiteral("Script to Execute - return true to pass the Check, false to fail it"), this);
    auto* scriptLayout = new QVBoxLayout(scriptBox);
    m_editor = named(new CScintillaWnd(CScintillaWnd::Language::JavaScript, scriptBox), EDITOR_ID);
    // Without a document the editor is given no browser, but the script can still be loaded and
    // edited.
    if (ScriptDocument* document = m_check.getDocument())
        m_editor->setBrowser(playDocumentOf(*document).getActiveBrowser());
    m_editor->setText(m_check.getScript());
    scriptLayout->addWidget(m_editor);
    layout->addWidget(scriptBox, 1);
    // Connected last because editTextChanged also fires for setEditText, so loading the frame name
    // would otherwise mark the page modified.
    connect(group, &QButtonGroup::idClicked, this, [this] { setModified(); });
    connect(m_frame, &QComboBox::editTextChanged, this, [this] { setModified(); });
    connect(m_editor, &CScintillaWnd::textChanged, this, [this] { setModified(); });
    return true;
}

bool JScriptCheckPropertiesDlg::onApply()
{
    for (int i = 0; i < 3; ++i)
        if (m_frameTypes[i]->isChecked())
            m_check.setFrameType(i);
    // The name is stored whichever frame type is chosen, so it survives a switch to top or all.
    m_check.setFrameName(m_frame->currentText().toStdWString());
    m_check.setScript(m_editor->getText());
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
