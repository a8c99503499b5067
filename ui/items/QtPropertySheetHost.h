#pragma once
// The windows' side of the item property sheets: builds a CResizablePropertySheet from a
// SheetRequest (the own page from ItemPageRegistry, the Playing and Documentation pages) and runs
// it modally over the main window. Pressing Apply and then Cancel counts as OK: the item was
// written, so its undo record and the document's modified flag must follow. GUI thread only.

#include "app/tree/ItemPageCatalog.h"
#include "app/tree/PropertySheetHost.h"
#include "app/tree/VariableEditor.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace ostrel {

class CResizablePropertySheet;

class QtPropertySheetHost : public PropertySheetHost, public ItemPageCatalog, public VariableEditor {
public:
    // Runs the built sheet and gives QDialog's result; tests replace the modal exec with a script.
    using Runner = std::function<int(CResizablePropertySheet&)>;

    // `markModified` sets the modified flag of the document whose items the sheets show.
    QtPropertySheetHost(QWidget* mainWindow, std::function<void()> markModified);

    SheetOutcome runSheet(const SheetRequest& request) override;
    void setDocumentModified() override;
    [[nodiscard]] bool hasOwnPage(const ScriptItem& item) const override;
    bool editDependencies(Playable& item) override;
    void showSpiderPlan(SpiderItem& spider) override;
    // VariablePropertiesDlg, run through the dialog runner.
    bool editVariable(Variable& variable) override;

    void setRunner(Runner runner) { m_runner = std::move(runner); }
    // Runs the dependencies dialog; tests replace the modal exec with a script.
    void setDialogRunner(std::function<int(QDialog&)> runner) { m_dialogRunner = std::move(runner); }

private:
    QPointer<QWidget> m_mainWindow;
    std::function<void()> m_markModified;
    Runner m_runner;
    std::function<int(QDialog&)> m_dialogRunner;
};

} // namespace ostrel
