/*
 * Fills a combo box with a document's own variables and ties edits in a page's controls to its
 * modified mark.
 */
#include "ui/items/ItemPageFields.h"

#include "core/model/ScriptDocument.h"
#include "core/model/Variable.h"
#include "ui/toolkit/CBasePropertyPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace ostrel {

void fillVariableNames(QComboBox& combo, ScriptDocument* document)
{
    if (!document)
        return;
    for (const auto& [name, variable] : document->getVariables()) {
        if (variable && !variable->getFromBuiltIn())
            combo.addItem(QString::fromStdWString(name));
    }
}

void markModifiedOnEdit(CBasePropertyPage& page, std::initializer_list<QLineEdit*> edits,
    std::initializer_list<QComboBox*> combos, std::initializer_list<QCheckBox*> boxes)
{
    // The page is also the context object of the connections, so they end with it and the captured
    // reference is not used afterwards.
    const auto mark = [&page] { page.setModified(); };
    // textEdited, activated and clicked fire for the user's actions, not for setText,
    // setCurrentIndex or setChecked, so loading values does not mark the page.
    for (QLineEdit* edit : edits)
        QObject::connect(edit, &QLineEdit::textEdited, &page, mark);
    for (QComboBox* combo : combos)
        QObject::connect(combo, &QComboBox::activated, &page, mark);
    for (QCheckBox* box : boxes)
        QObject::connect(box, &QCheckBox::clicked, &page, mark);
}

} // namespace ostrel
