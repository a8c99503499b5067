/*
 * Turns requests for item editing into modal dialogs over the main window. runSheet adds the pages
 * in the order requested, runs the sheet through m_runner and reports Ok, Cancel or NoPage; the
 * dependencies, spider plan and variable dialogs go through m_dialogRunner. The dialogs live on
 * the stack and are gone when the method returns.
 */
#include "ui/items/QtPropertySheetHost.h"

#include "core/engine/Playable.h"
#include "core/model/ScriptItem.h"
#include "ui/items/CSpiderPlanDlg.h"
#include "ui/items/DocumentationDlg.h"
#include "ui/items/ItemPageRegistry.h"
#include "ui/items/StepDependenciesDlg.h"
#include "ui/items/VariablePropertiesDlg.h"
#include "ui/toolkit/CResizablePropertySheet.h"
#include "ui/toolkit/PlayablePropertiesDlg.h"

#include <QPushButton>

namespace ostrel {

QtPropertySheetHost::QtPropertySheetHost(QWidget* mainWindow, std::function<void()> markModified)
    : m_mainWindow(mainWindow)
    , m_markModified(std::move(markModified))
    , m_runner([](CResizablePropertySheet& sheet) { return sheet.exec(); })
    , m_dialogRunner([](QDialog& dialog) { return dialog.exec(); })
{
}

SheetOutcome QtPropertySheetHost::runSheet(const SheetRequest& request)
{
    CResizablePropertySheet sheet(QString::fromStdWString(request.caption), m_mainWindow, request.firstPage);
    // Every item sheet opens at the size its pages need and may be made larger: a tester reads
    // long addresses and expressions in them.
    sheet.setResizable(true);
    // Null for an item that cannot be played; its Playing and Documentation pages are then skipped
    // without an error, while a missing own page ends the whole request.
    auto* playable = dynamic_cast<Playable*>(request.item);
    for (const SheetPage page : request.pages) {
        switch (page) {
        case SheetPage::Own: {
            CBasePropertyPage* own = ItemPageRegistry::create(*request.item, &sheet);
            if (!own)
                return SheetOutcome::NoPage;
            sheet.addPage(own);
            break;
        }
        case SheetPage::Playing:
            if (playable)
                sheet.addPage(new PlayablePropertiesDlg(*playable, &sheet));
            break;
        case SheetPage::Documentation:
            if (playable) {
                auto* documentation = new DocumentationDlg(*playable, &sheet);
                documentation->setFocusNotes(request.focusNotes);
                sheet.addPage(documentation);
            }
            break;
        }
    }
    // Reached with no pages when, say, only Playing was requested for an item that is not
    // playable; an empty sheet is not shown.
    if (sheet.getPageCount() == 0)
        return SheetOutcome::NoPage;
    // Apply writes the item at once; a Cancel after it must not hide that from undo and saving.
    bool applied = false;
    // A disabled button after the click is the sign that Apply went through, so the sheet's own
    // handling of the click has to come before this slot. Once set, the flag stays set, even if a
    // later Apply is refused.
    QObject::connect(sheet.getApplyButton(), &QPushButton::clicked, &sheet,
        [&applied, &sheet] { applied = applied || !sheet.getApplyButton()->isEnabled(); });
    const int result = m_runner(sheet);
    return result == QDialog::Accepted || applied ? SheetOutcome::Ok : SheetOutcome::Cancel;
}

bool QtPropertySheetHost::editDependencies(Playable& item)
{
    StepDependenciesDlg dialog(item, m_mainWindow);
    return m_dialogRunner(dialog) == QDialog::Accepted;
}

void QtPropertySheetHost::showSpiderPlan(SpiderItem& spider)
{
    CSpiderPlanDlg dialog(spider, m_mainWindow);
    static_cast<void>(m_dialogRunner(dialog));
}

// Looks the page up by class, without building any widgets.
bool QtPropertySheetHost::hasOwnPage(const ScriptItem& item) const
{
    return ItemPageRegistry::hasOwnPage(item.getRuntimeClass());
}

// The callback may be empty; the call then does nothing.
void QtPropertySheetHost::setDocumentModified()
{
    if (m_markModified)
        m_markModified();
}

bool QtPropertySheetHost::editVariable(Variable& variable)
{
    VariablePropertiesDlg dialog(variable, m_mainWindow);
    return m_dialogRunner(dialog) == QDialog::Accepted;
}

} // namespace ostrel
