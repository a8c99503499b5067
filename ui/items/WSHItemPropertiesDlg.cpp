/*
 * Shows the engine name and the script text of a WSHItem for editing, and writes both back to the
 * item in onApply.
 */
#include "ui/items/WSHItemPropertiesDlg.h"

#include "app/items/scripthost/WSHItem.h"
#include "ui/items/ItemPageRegistry.h"
#include "ui/toolkit/CScintillaWnd.h"
#include "ui/toolkit/PageFields.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ostrel {

OSTREL_REGISTER_ITEM_PAGE(WSHItem, WSHItemPropertiesDlg)

WSHItemPropertiesDlg::WSHItemPropertiesDlg(WSHItem& item, QWidget* parent)
    : CBasePropertyPage(TEMPLATE_ID, QStringLiteral("Properties"), parent)
    , m_item(item)
{
}

WSHItemPropertiesDlg::~WSHItemPropertiesDlg() = default;

bool WSHItemPropertiesDlg::onInitDialog()
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The script runs when the item plays: its execute() returns true when "
                                                "the item is done, its tick() runs on every tick while play stays "
                                                "inside the item, and scriptTreeLabel names the item in the tree."),
        this));
    auto* form = new QFormLayout();
    m_engine = named(new QLineEdit(QString::fromStdWString(m_item.getScriptEngineName()), this), ENGINE_ID);
    form->addRow(QStringLiteral("Script engine name:"), m_engine);
    layout->addLayout(form);
    m_editor = named(new CScintillaWnd(CScintillaWnd::Language::JavaScript, this), EDITOR_ID);
    m_editor->setText(m_item.getScriptText());
    // The stretch factor of 1 gives the editor the spare height, while the label and the name
    // field keep theirs.
    layout->addWidget(m_editor, 1);
    connect(m_engine, &QLineEdit::textEdited, this, [this] { setModified(); });
    // Connected after setText() above, because textChanged would otherwise report the loading of
    // the script as an edit by the user.
    connect(m_editor, &CScintillaWnd::textChanged, this, [this] { setModified(); });
    return true;
}

// Stores both texts as they stand, empty ones included, and then leaves the result to the base
// class.
bool WSHItemPropertiesDlg::onApply()
{
    m_item.setScriptEngineName(m_engine->text().toStdWString());
    m_item.setScriptText(m_editor->getText());
    return CBasePropertyPage::onApply();
}

} // namespace ostrel
