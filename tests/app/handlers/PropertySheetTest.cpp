// The property sheet and documentation sheet of the handlers, without windows: a scripted host
// stands for the sheet and answers OK or Cancel after changing the item as a page would.
#include "app/items/http/Parameter.h"
#include "app/tree/ItemHandler.h"
#include "app/tree/PropertySheetHost.h"
#include "app/tree/StepHandler.h"
#include "core/engine/ResponseError.h"
#include "core/engine/Step.h"
#include "core/engine/SuiteItem.h"
#include "core/model/Undo.h"
#include "tests/app/handlers/SheetTestDocument.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ostrel;

namespace {

// The tree is not built here. The tests make their handlers directly with handlerOf() and don't
// look them up by node.
class SheetDocument : public test::SheetTestDocument {
public:
    SheetDocument()
    {
        step = &add<Step>(*script, L"Login");
        parameter = &add<Parameter>(*step, L"user", L"alice", true, 0);
    }

    // Each call makes a new handler that the caller owns. A handler kept in a local declared after
    // the document is destroyed before it, which keeps the factory and the items alive for the
    // handler's lifetime.
    [[nodiscard]] std::unique_ptr<ItemHandler> handlerOf(ScriptItem& item) { return factory->createHandler(item); }
    [[nodiscard]] std::size_t itemChangedHints() const
    {
        // Other hints may be recorded in viewUpdates too, so the entries are filtered and the
        // total is not used.
        return static_cast<std::size_t>(std::count_if(viewUpdates.begin(), viewUpdates.end(),
            [](const auto& update) { return update.first == ItemHandler::HINT_ITEM_CHANGED; }));
    }

    Step* step = nullptr;
    Parameter* parameter = nullptr;
};

// The cast is unchecked, so this may be set only where the sheet shows a Step. The scripted host
// runs it on OK and skips it for the other outcomes.
const auto RENAME_STEP = [](ScriptItem& item) { static_cast<Step&>(item).setName(L"Checkout"); };

TEST(PropertySheet, OkPushesOneUndoRecordThatRestoresTheOldValues)
{
    SheetDocument document;
    document.sheets.pageApply = RENAME_STEP;
    const auto handler = document.handlerOf(*document.step);
    // A null target means the handler's own item, here the step, as the id in the caption
    // confirms.
    ASSERT_TRUE(handler->showProperties(nullptr, ItemHandler::WithUndo::Yes));

    ASSERT_EQ(document.sheets.requests.size(), 1u);
    const SheetRequest& request = document.sheets.requests[0];
    EXPECT_EQ(request.caption, L"Item Properties (Id=" + std::to_wstring(document.step->getId()) + L")");
    EXPECT_EQ(request.ownPage, StepHandler::DESCRIPTION.pageId);
    // Comparing whole vectors fixes the order of the pages as well as their number.
    EXPECT_EQ(request.pages, (std::vector { SheetPage::Own, SheetPage::Playing, SheetPage::Documentation }));
    EXPECT_EQ(document.step->getName(), L"Checkout");
    EXPECT_EQ(document.sheets.modifiedCount, 1);
    EXPECT_EQ(document.itemChangedHints(), 1u);
    ASSERT_EQ(document.getUndoStack().size(), 1u);

    // The record is copied out before the pop, as the stack's own pointer goes away with it and
    // the record must survive until undo() has run.
    const std::shared_ptr<Undo> record = document.getUndoStack().back();
    document.getUndoStack().pop_back();
    // undo() returns the inverse record, which this test has no use for.
    static_cast<void>(record->undo(document));
    // The step is looked up again by id, so the check does not depend on the undo having kept the
    // same object behind document.step.
    const auto* restored = dynamic_cast<Step*>(document.script->find(document.step->getId()));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->getName(), L"Login");
}

TEST(PropertySheet, CancelAndOkWithoutUndoPushNothingButRefreshTheNode)
{
    // modified counts the calls to the sheet host, hints the item-changed updates sent to the
    // views. They are listed apart because one can happen without the other.
    struct Case {
        const char* name;
        SheetOutcome outcome;
        ItemHandler::WithUndo withUndo;
        bool quitting, result;
        int modified;
        std::size_t hints;
    };
    // Cancel still sends one hint, so the node is refreshed though nothing changed. While quitting
    // no hint is sent, yet OK still marks the document modified. Without a page there is neither.
    const Case cases[] = {
        { "cancel with undo", SheetOutcome::Cancel, ItemHandler::WithUndo::Yes, false, false, 0, 1 },
        { "ok without undo", SheetOutcome::Ok, ItemHandler::WithUndo::No, false, true, 1, 1 },
        { "cancel while quitting", SheetOutcome::Cancel, ItemHandler::WithUndo::Yes, true, false, 0, 0 },
        { "ok while quitting", SheetOutcome::Ok, ItemHandler::WithUndo::Yes, true, true, 1, 0 },
        { "no page in the windows", SheetOutcome::NoPage, ItemHandler::WithUndo::Yes, false, false, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetDocument document;
        document.host.quitting = c.quitting;
        document.sheets.outcome = c.outcome;
        document.sheets.pageApply = RENAME_STEP;
        const auto handler = document.handlerOf(*document.step);
        EXPECT_EQ(handler->showProperties(nullptr, c.withUndo), c.result);
        EXPECT_EQ(document.sheets.modifiedCount, c.modified);
        EXPECT_EQ(document.itemChangedHints(), c.hints);
        // Quitting plays no part in this: "ok while quitting" has the OK outcome and asks for
        // undo, so one record is expected although its hint count is 0.
        const bool pushed = c.outcome == SheetOutcome::Ok && c.withUndo == ItemHandler::WithUndo::Yes;
        EXPECT_EQ(document.getUndoStack().size(), pushed ? 1u : 0u);
        // The name shows whether the page's change reached the item. Cancel and NoPage leave
        // "Login", as the host applies the page on OK alone.
        EXPECT_EQ(document.step->getName(), c.outcome == SheetOutcome::Ok ? L"Checkout" : L"Login");
    }
}

TEST(PropertySheet, VanishedItemNoPageOrNoWindowsShowNothing)
{
    SheetDocument document;
    // This handler is made while the step is still in the script, so that it can be asked again
    // after the step has been removed.
    auto stepHandler = document.handlerOf(*document.step);
    // An error recorded during play has no page of its own.
    auto& error = document.add<ResponseError>(*document.step, L"Network", 1, L"timed out");
    EXPECT_FALSE(document.handlerOf(error)->showProperties(nullptr, ItemHandler::WithUndo::Yes));
    // No windows (ostrun, background sessions).
    document.host.sheetHost = nullptr;
    // The null host must make the call return false without running a sheet. The host is put back
    // right after, so that the later refusals can't be due to its absence.
    EXPECT_FALSE(stepHandler->showProperties(nullptr, ItemHandler::WithUndo::Yes));
    document.host.sheetHost = &document.sheets;
    // The item left the script while its handler lived on.
    std::unique_ptr<ScriptItem> removed = document.script->removeItem(document.step->getId());
    // The removed step is still alive, owned by the local pointer, so what the handler has to
    // notice is its absence from the script.
    EXPECT_FALSE(stepHandler->showProperties(nullptr, ItemHandler::WithUndo::Yes));
    EXPECT_FALSE(stepHandler->editDocumentation(ItemHandler::WithUndo::Yes));
    // The handler is dropped by hand because the removed step was declared after it and would
    // otherwise be destroyed first.
    stepHandler.reset();

    // An empty request list shows that the refusals came before the sheet host was asked, not from
    // its answer.
    EXPECT_TRUE(document.sheets.requests.empty());
    EXPECT_TRUE(document.getUndoStack().empty());
    EXPECT_EQ(document.itemChangedHints(), 0u);
}

TEST(PropertySheet, TargetIsShownThroughAHandlerMadeForIt)
{
    SheetDocument document;
    // A new step, not yet in the script, as the step's "Add" commands show it.
    Step fresh(&document, L"New Step");
    document.sheets.pageApply = RENAME_STEP;
    // The handler belongs to the script root, so a step's page in the request can only come from
    // the target passed to showProperties().
    const auto handler = document.handlerOf(*document.script);
    ASSERT_TRUE(handler->showProperties(&fresh, ItemHandler::WithUndo::No));
    ASSERT_EQ(document.sheets.requests.size(), 1u);
    // The sheet works on the very object passed in, not on a copy, which is why the new name can
    // be read from it below.
    EXPECT_EQ(document.sheets.requests[0].item, &fresh);
    EXPECT_EQ(document.sheets.requests[0].ownPage, StepHandler::DESCRIPTION.pageId);
    // The recorded handler is compared by address and must not be used, as one made for the target
    // need not outlive the call.
    EXPECT_NE(document.sheets.requests[0].handler, handler.get());
    EXPECT_EQ(fresh.getName(), L"Checkout");
    EXPECT_TRUE(document.getUndoStack().empty());
}

TEST(DocumentationSheet, EditsPlayableItemsAndRefusesOthersWithAWarning)
{
    SheetDocument document;
    // The cast holds because the sheets run in this test are the step's. The parameter is refused
    // before a sheet is run.
    document.sheets.pageApply = [](ScriptItem& item) { static_cast<Step&>(item).setDocumentation(L"<b>x</b>"); };
    const auto stepHandler = document.handlerOf(*document.step);
    ASSERT_TRUE(stepHandler->editDocumentation(ItemHandler::WithUndo::Yes));
    ASSERT_EQ(document.sheets.requests.size(), 1u);
    EXPECT_EQ(document.sheets.requests[0].caption,
        L"Documentation for Item (Id=" + std::to_wstring(document.step->getId()) + L")");
    EXPECT_EQ(document.sheets.requests[0].pages, std::vector { SheetPage::Documentation });
    EXPECT_EQ(document.step->getDocumentation(), L"<b>x</b>");
    EXPECT_EQ(document.getUndoStack().size(), 1u);

    document.sheets.outcome = SheetOutcome::Cancel;
    // Cancel returns true here, whereas showProperties() returns false for it. The undo stack
    // staying at one record is what shows the cancel.
    EXPECT_TRUE(stepHandler->editDocumentation(ItemHandler::WithUndo::Yes));
    EXPECT_EQ(document.getUndoStack().size(), 1u);

    // The capture has to exist before the refused call, or the warning would be missed.
    test::LogCapture capture("ItemHandler");
    const auto parameterHandler = document.handlerOf(*document.parameter);
    EXPECT_FALSE(parameterHandler->editDocumentation(ItemHandler::WithUndo::Yes));
    // Two requests are the OK and the cancelled sheet of the step, so the parameter's attempt
    // never reached the host.
    EXPECT_EQ(document.sheets.requests.size(), 2u);
    EXPECT_NE(capture.text().find("WARN Attempt to edit documentation for non-documentable item "
                  + std::to_string(document.parameter->getId()) + " of type Parameter"),
        std::string::npos)
        << capture.text();
}

TEST(DocumentationSheet, IsTheSheetOfASuite)
{
    SheetDocument document;
    auto& suite = document.add<SuiteItem>(*document.script);
    document.sheets.pageApply = [](ScriptItem& item) { static_cast<SuiteItem&>(item).setItemName(L"Regression"); };
    const auto handler = document.handlerOf(suite);
    // A suite without a name shows this general text. Once the sheet has set a name, that name
    // takes its place.
    EXPECT_EQ(handler->getDisplayText(), L"Test Suite");
    ASSERT_TRUE(handler->showProperties(nullptr, ItemHandler::WithUndo::Yes));
    ASSERT_EQ(document.sheets.requests.size(), 1u);
    // A suite has no page of its own in the sheet, so its properties consist of the documentation
    // page alone, and OK still pushes an undo record.
    EXPECT_EQ(document.sheets.requests[0].pages, std::vector { SheetPage::Documentation });
    EXPECT_EQ(document.getUndoStack().size(), 1u);
    // A second handler is made for the suite, so the text must come from the item and not from
    // something the first handler kept.
    EXPECT_EQ(document.handlerOf(suite)->getDisplayText(), L"Regression");
}

} // namespace
