/*
 * Adds a notes link to a page whose fields come from the property table of ScreenShot. The base
 * class builds the fields first and the link is put into that layout. Following the link searches
 * the parents for the enclosing property sheet and turns it to its first documentation page.
 */
#include "ui/items/ScreenShotPropertiesDlg.h"

#include "app/items/capture/ScreenShot.h"
#include "core/model/PropertyFields.h"
#include "ui/items/DocumentationDlg.h"
#include "ui/items/ItemPageRegistry.h"
#include "ui/toolkit/CResizablePropertySheet.h"
#include "ui/toolkit/PageFields.h"

#include <QBoxLayout>
#include <QLabel>
#include <QTextEdit>

namespace ostrel {

// A manual review item has the page of the screen shot it is.
OSTREL_REGISTER_ITEM_PAGE(ScreenShot, ScreenShotPropertiesDlg)

ScreenShotPropertiesDlg::ScreenShotPropertiesDlg(ScreenShot& shot, QWidget* parent)
    : TablePropertyPage(shot, PropertyFields::find(ScreenShot::s_runtimeClass), parent)
{
}

bool ScreenShotPropertiesDlg::onInitDialog()
{
    if (!TablePropertyPage::onInitDialog())
        return false;
    // The target "#notes" only makes the text a link: QLabel emits linkActivated for it and opens
    // nothing itself.
    auto* link = named(new QLabel(QStringLiteral("<a href=\"#notes\">Edit Review Notes</a>"), this), REVIEW_NOTES_ID);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(link, &QLabel::linkActivated, this, [this] { showReviewNotes(); });
    // Before the closing stretch of the table's layout.
    if (auto* box = qobject_cast<QBoxLayout*>(layout()))
        box->insertWidget(box->count() - 1, link);
    return true;
}

void ScreenShotPropertiesDlg::showReviewNotes()
{
    CResizablePropertySheet* sheet = nullptr;
    // The sheet need not be the direct parent, so the search climbs until the first one or the
    // top-level widget.
    for (QWidget* up = parentWidget(); up && !sheet; up = up->parentWidget())
        sheet = qobject_cast<CResizablePropertySheet*>(up);
    if (!sheet)
        return;
    for (int i = 0; i < sheet->getPageCount(); ++i) {
        auto* documentation = qobject_cast<DocumentationDlg*>(sheet->getPage(i));
        if (!documentation)
            continue;
        documentation->setFocusNotes(true);
        // The flag is set before the page is turned, and the focus moves only if the turn succeeds
        // and the notes edit exists.
        if (sheet->setActivePage(i))
            if (auto* notes = documentation->findChild<QTextEdit*>(idcName(DocumentationDlg::NOTES_ID)))
                notes->setFocus();
        return;
    }
}

} // namespace ostrel
