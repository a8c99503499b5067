// The node of the script item that runs JScript in the page, and the step's and the request's
// commands that add one through its sheet: OK keeps it with one undo record, Cancel leaves
// nothing, a request that does not play by itself refuses with a message.
#include "app/items/http/Request.h"
#include "app/items/http/RequestHandler.h"
#include "app/tree/ItemMenus.h"
#include "app/tree/StepHandler.h"
#include "core/browser/Execute.h"
#include "core/engine/Step.h"
#include "tests/app/handlers/SheetTestDocument.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// The template id of the item's page.
constexpr int EXECUTE_PAGE = 183;

// The handler lives only for this call, so whatever the command changes has to be in the document
// when it returns. The result tells whether the command was handled, which is also true for a
// refusal that only shows a message.
bool runCommand(SheetTestDocument& document, ScriptItem& item, unsigned command)
{
    const std::unique_ptr<ItemHandler> handler = document.factory->createHandler(item);
    return handler->onCommand(command);
}

// What a page would do on OK: name the item and give it a script.
void applyPage(ScriptItem& item)
{
    // A cast to a reference throws std::bad_cast on a mismatch, so a sheet opened for an item of
    // another class cannot pass unnoticed.
    auto& execute = dynamic_cast<Execute&>(item);
    execute.setName(L"Click Go");
    execute.setScript(L"document.forms[0].submit();");
}

} // namespace

TEST(ExecuteHandler, LabelIsTheNameImageIsTheItemsOwnOrTheScriptImage)
{
    // Without an image id the node shows image 17; otherwise the id itself is the image index. The
    // case with 0 shows that zero counts as a real image, not as none. An empty name gives an
    // empty label, with no fallback text.
    const struct {
        const wchar_t* name;
        std::uint32_t imageId;
        int image;
    } cases[] = { { L"Submit form", Execute::NO_IMAGE, 17 }, { L"", 5, 5 }, { L"Zero", 0, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.imageId);
        SheetTestDocument document;
        auto& item = document.add<Execute>(*document.script, c.imageId);
        item.setName(c.name);
        const std::unique_ptr<ItemHandler> handler = document.factory->createHandler(item);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->getTypeName(), L"DescribedItemHandler");
        EXPECT_EQ(handler->getLabel(), c.name);
        EXPECT_EQ(handler->getImageIndex(), c.image);
        EXPECT_EQ(handler->getMenuId(), itemmenus::EXECUTE);
    }
}

TEST(ExecuteHandler, MenuPlaysTheItemAndItsSheetIsResizable)
{
    SheetTestDocument document;
    auto& item = document.add<Execute>(*document.script, Execute::NO_IMAGE);
    // The handler below is looked up by item id rather than created, so the tree is built first.
    // The pointer is borrowed from the factory.
    document.build();
    ItemHandler* handler = document.factory->getHandler(item.getId());
    ASSERT_NE(handler, nullptr);
    const std::optional<MenuEntries> menu = handler->createPopupMenu({});
    ASSERT_TRUE(menu);
    ASSERT_FALSE(menu->empty());
    EXPECT_EQ((*menu)[0].id, itemcommands::PLAY);
    EXPECT_EQ((*menu)[0].text, L"P&lay");
    // The command that adds such an item belongs to the step's handler; here it must come back as
    // not handled.
    EXPECT_FALSE(handler->onCommand(StepHandler::COMMAND_ADD_JSCRIPT));

    ASSERT_TRUE(handler->showProperties(nullptr, ItemHandler::WithUndo::No));
    ASSERT_EQ(document.sheets.requests.size(), 1u);
    EXPECT_EQ(document.sheets.requests[0].ownPage, EXECUTE_PAGE);
    EXPECT_TRUE(document.sheets.requests[0].resizable);
}

TEST(ExecuteHandler, StepAndRequestAddTheItemThroughItsSheet)
{
    struct Case {
        const char* label;
        bool onRequest;
        SheetOutcome outcome;
    };
    // Both ways of adding are crossed with both ways of closing the sheet, so each start point is
    // seen to keep the item on OK and drop it on Cancel.
    const Case cases[] = {
        { "step, OK", false, SheetOutcome::Ok },
        { "step, Cancel", false, SheetOutcome::Cancel },
        { "request, OK", true, SheetOutcome::Ok },
        { "request, Cancel", true, SheetOutcome::Cancel },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SheetTestDocument document;
        auto& step = document.add<Step>(*document.script, L"S");
        // Two requests are needed to tell the insert positions apart: with only one, "after the
        // request" and "last in the step" would be the same place.
        auto& first = document.add<Request>(step);
        auto& last = document.add<Request>(step);
        document.build();
        // The outcome and the page's edits are set up beforehand, because the sheet opens and
        // closes inside the command itself.
        document.sheets.outcome = c.outcome;
        document.sheets.pageApply = applyPage;
        ASSERT_TRUE(c.onRequest ? runCommand(document, first, RequestHandler::COMMAND_JSCRIPT)
                                : runCommand(document, step, StepHandler::COMMAND_ADD_JSCRIPT));
        ASSERT_EQ(document.sheets.requests.size(), 1u);
        EXPECT_EQ(document.sheets.requests[0].ownPage, EXECUTE_PAGE);
        EXPECT_TRUE(document.messages->texts.empty());
        // The step is back to its two requests, and the edits the page made to the new item leave
        // no undo record either.
        if (c.outcome == SheetOutcome::Cancel) {
            EXPECT_EQ(step.getSubItems().size(), 2u);
            EXPECT_TRUE(document.getUndoStack().empty()) << "a cancelled sheet leaves nothing to undo";
            continue;
        }
        ASSERT_EQ(step.getSubItems().size(), 3u);
        // From the first request the order becomes first, new, last, so the new item is at 1; from
        // the step it becomes first, last, new, so it is at 2.
        const std::size_t at = c.onRequest ? 1 : 2; // after the request, else last in the step
        const auto* added = dynamic_cast<const Execute*>(step.getSubItems()[at].get());
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->getName(), L"Click Go");
        EXPECT_EQ(added->getImageId(), Execute::NO_IMAGE);
        // The other position must hold the second request: pushed to 2 by the insert, or still at
        // 1 when the item was appended.
        EXPECT_EQ(step.getSubItems()[c.onRequest ? 2 : 1].get(), &last);
        // The insert and the page's changes to name and script share a single record, so one undo
        // reverts them together.
        ASSERT_EQ(document.getUndoStack().size(), 1u) << "one record: undo takes the new item away";
        // The item leaves the step here, so the pointer to it is not used past this line. The undo
        // also consumes its record, leaving the stack empty.
        static_cast<void>(document.undoLast());
        EXPECT_EQ(step.getSubItems().size(), 2u);
        EXPECT_TRUE(document.getUndoStack().empty());
    }
}

TEST(ExecuteHandler, ARequestThatDoesNotPlayByItselfRefusesWithAMessage)
{
    SheetTestDocument document;
    auto& step = document.add<Step>(*document.script, L"S");
    auto& request = document.add<Request>(step);
    // Switching the request off is what makes it one that does not play by itself; it is otherwise
    // set up like the requests in the test above.
    request.setActive(false);
    document.build();
    // The refusal still counts as handled, so the result is true. What shows it is the message,
    // the absence of a sheet, the unchanged item count and the empty undo stack.
    ASSERT_TRUE(runCommand(document, request, RequestHandler::COMMAND_JSCRIPT));
    EXPECT_TRUE(document.sheets.requests.empty());
    EXPECT_EQ(document.messages->texts,
        std::vector<std::wstring> { L"You can only insert JScripts after top level requests" });
    EXPECT_EQ(step.getSubItems().size(), 1u);
    EXPECT_TRUE(document.getUndoStack().empty());
}
