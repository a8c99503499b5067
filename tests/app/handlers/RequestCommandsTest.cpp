// The request's own popup commands on a small script in the in-memory tree: items inserted
// through their sheets (OK keeps them with an undo record, Cancel leaves nothing), a new step
// taking the request and what follows it, parameters pasted onto the request, responses cleared.
#include "app/items/checks/Assertion.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/items/http/RequestHandler.h"
#include "app/tree/ScriptHandler.h"
#include "app/items/variables/VariableSetter.h"
#include "app/tree/ItemMenus.h"
#include "core/browser/Response.h"
#include "core/engine/Increment.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/Step.h"
#include "tests/app/handlers/SheetTestDocument.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// The children as class names, steps and requests by their own names.
std::vector<std::wstring> childNames(const ScriptItem& item)
{
    // The names come in child order, so comparing two lists checks both which items are there and
    // where they stand.
    std::vector<std::wstring> names;
    for (const auto& child : item.getSubItems()) {
        // Requests are told apart by their raw path, without substitution. Other items give their
        // class name, widened character by character, which is enough for plain ASCII names.
        if (const auto* step = dynamic_cast<const Step*>(child.get()))
            names.push_back(step->getName());
        else if (const auto* request = dynamic_cast<Request*>(child.get()))
            names.push_back(request->getPath(Request::Substitute::No));
        else
            names.push_back(std::wstring(child->getRuntimeClass().name.begin(), child->getRuntimeClass().name.end()));
    }
    return names;
}

struct RequestScript {
    RequestScript()
    {
        step = &document.add<Step>(*document.script, L"S");
        // The order matters: requests[0], [1] and [2] are /a, /b and /c, and the tests pick the
        // middle one when something must stand on both sides.
        for (const wchar_t* path : { L"/a", L"/b", L"/c" }) {
            auto& request = document.add<Request>(*step);
            request.setHost(L"shop.test");
            request.setPath(path);
            requests.push_back(&request);
        }
        // The nodes are made after the three requests are in the step. Items that a test adds
        // later get theirs through a refresh.
        document.build();
    }
    bool run(ScriptItem& item, unsigned command)
    {
        // The handler is looked up at each call, so a command also reaches items whose nodes were
        // rebuilt in between. The item must have a handler, as the result is not checked for null.
        return document.factory->getHandler(item.getId())->onCommand(command);
    }

    SheetTestDocument document;
    Step* step = nullptr;
    // These point into the script's tree and own nothing. After an undo the tests read the
    // children from the script where the old objects may have been replaced.
    std::vector<Request*> requests;
};

TEST(RequestCommands, ItemsInsertedThroughTheirSheetAreUndoableAndCancelLeavesNothing)
{
    // stepAfter lists the children of the step, requestAfter those of the request the command is
    // run on, which is /b in every row.
    struct Case {
        const char* name;
        unsigned command;
        SheetOutcome outcome;
        std::vector<std::wstring> stepAfter;
        std::vector<std::wstring> requestAfter;
    };
    // An increment and a variable setter land before /b, an assertion after it and a parameter
    // inside it. The variable setter row uses Cancel on purpose: the item is still added, which
    // shows that no sheet decides about it.
    const Case cases[] = {
        { "increment before", RequestHandler::COMMAND_INCREMENT, SheetOutcome::Ok,
            { L"/a", L"Increment", L"/b", L"/c" }, {} },
        { "increment cancelled", RequestHandler::COMMAND_INCREMENT, SheetOutcome::Cancel, { L"/a", L"/b", L"/c" }, {} },
        { "assertion after", RequestHandler::COMMAND_ASSERTION, SheetOutcome::Ok, { L"/a", L"/b", L"Assertion", L"/c" },
            {} },
        { "assertion cancelled", RequestHandler::COMMAND_ASSERTION, SheetOutcome::Cancel, { L"/a", L"/b", L"/c" }, {} },
        { "variable setter without a sheet", RequestHandler::COMMAND_VARIABLE_SETTER, SheetOutcome::Cancel,
            { L"/a", L"VariableSetter", L"/b", L"/c" }, {} },
        { "parameter", RequestHandler::COMMAND_ADD_PARAMETER, SheetOutcome::Ok, { L"/a", L"/b", L"/c" },
            { L"Parameter" } },
        { "parameter cancelled", RequestHandler::COMMAND_ADD_PARAMETER, SheetOutcome::Cancel, { L"/a", L"/b", L"/c" },
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RequestScript script;
        script.document.sheets.outcome = c.outcome;
        Request& request = *script.requests[1];
        ASSERT_TRUE(script.run(request, c.command));
        EXPECT_EQ(childNames(*script.step), c.stepAfter);
        EXPECT_EQ(childNames(request), c.requestAfter);
        // The step starts with three children, so a fourth one or anything below the request means
        // that an item was added. "increment before" has four and expects one record; "increment
        // cancelled" has three and an empty request, so it expects none.
        const bool added = c.stepAfter.size() > 3 || !c.requestAfter.empty();
        ASSERT_EQ(script.document.getUndoStack().size(), added ? 1u : 0u) << "Cancel pushes no record";
        if (!added)
            continue;
        // One undo has to take back the whole insertion, so both the step and the request are
        // compared with the starting state.
        script.document.undoLast();
        EXPECT_EQ(childNames(*script.step), (std::vector<std::wstring> { L"/a", L"/b", L"/c" }));
        EXPECT_TRUE(childNames(request).empty());
    }
}

TEST(RequestCommands, NewStepTakesTheRequestAndTheItemsAfterIt)
{
    RequestScript script;
    SheetTestDocument& document = script.document;
    // The command is run on /b: /a stays where it was, while /b and /c move together and keep
    // their order.
    ASSERT_TRUE(script.run(*script.requests[1], RequestHandler::COMMAND_INSERT_STEP));
    // The new step becomes the next sibling of the old one, not its child. This has to be an
    // ASSERT because the next line reads the second child.
    ASSERT_EQ(childNames(*document.script), (std::vector<std::wstring> { L"S", L"New Step" }));
    auto& added = static_cast<Step&>(*document.script->getSubItems()[1]);
    EXPECT_EQ(childNames(*script.step), (std::vector<std::wstring> { L"/a" }));
    EXPECT_EQ(childNames(added), (std::vector<std::wstring> { L"/b", L"/c" }));
    // The tree follows: the moved requests get nodes under the new step.
    ScriptHandler root(*document.factory, *document.script);
    // Moving the items in the script is not enough for the tree checks below, so the general
    // refresh is run from the root first.
    root.refreshAll(document.tree);
    // The handler of /c is fetched by id after the refresh and not before, as the refresh may give
    // the moved request another node.
    ItemHandler* moved = document.factory->getHandler(script.requests[2]->getId());
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(document.tree.getParent(moved->getTreeItem()), document.factory->getTreeItemForId(added.getId()));

    // Adding the step and moving the requests make a single record, so one undo restores the old
    // shape and no half-done state can be reached.
    ASSERT_EQ(document.getUndoStack().size(), 1u);
    document.undoLast();
    EXPECT_EQ(childNames(*document.script), (std::vector<std::wstring> { L"S" }));
    // The step is read from the script and not through the saved pointer, so the check holds even
    // if the undo put another object in its place.
    EXPECT_EQ(childNames(*document.script->getSubItems()[0]), (std::vector<std::wstring> { L"/a", L"/b", L"/c" }));
}

TEST(RequestCommands, PastedParametersJoinTheRequestOtherItemsFollowIt)
{
    RequestScript script;
    SheetTestDocument& document = script.document;
    Request& request = *script.requests[0];
    // The request gets one parameter beforehand, so the test can tell that pasted ones are
    // appended behind it and not put in front.
    request.addItem(std::make_unique<Parameter>(&document, L"first", L"1", true, 0));
    ItemHandler& handler = *document.factory->getHandler(request.getId());

    ItemList parameters;
    parameters.push_back(std::make_unique<Parameter>(&document, L"p", L"1", true, 0));
    parameters.push_back(std::make_unique<Parameter>(&document, L"q", L"2", true, 0));
    // The list is moved into the handler, which takes over the items. They are found again through
    // the request's children.
    handler.pasteItems(std::move(parameters));
    // One parameter was there and two were pasted, which makes three. The indexes 1 and 2 below
    // rely on this check.
    ASSERT_EQ(request.getChildCount(), 3u);
    EXPECT_EQ(static_cast<Parameter&>(*request.getSubItems()[1]).getName(), L"p");
    EXPECT_EQ(static_cast<Parameter&>(*request.getSubItems()[2]).getName(), L"q");

    ItemList mixed;
    mixed.push_back(std::make_unique<Parameter>(&document, L"r", L"3", true, 0));
    mixed.push_back(std::make_unique<Step>(&document, L"T"));
    // A single item that is not a parameter decides for the whole list: r goes beside the request
    // together with the step instead of joining the parameters, and both keep their order.
    handler.pasteItems(std::move(mixed));
    EXPECT_EQ(request.getChildCount(), 3u);
    EXPECT_EQ(childNames(*script.step), (std::vector<std::wstring> { L"/a", L"Parameter", L"T", L"/b", L"/c" }));
}

TEST(RequestCommands, ClearResponsesRemovesThemWithTheirNodesAndIsUndoable)
{
    RequestScript script;
    SheetTestDocument& document = script.document;
    Request& request = *script.requests[0];
    auto& responses = document.add<ResponsesItem>(request, 0);
    // Two responses are added, and the counts further down are compared with this number.
    for (int i = 0; i < 2; ++i)
        document.add<Response>(responses, std::string("<html/>"), 40);
    // Response nodes exist only below an opened request.
    document.tree.expand(document.factory->getTreeItemForId(request.getId()));
    // The responses were added after build(), so it takes two rounds: the first refresh gives the
    // responses item its node, which can then be expanded, and the second makes the nodes of the
    // responses themselves.
    ScriptHandler root(*document.factory, *document.script);
    root.refreshAll(document.tree);
    document.tree.expand(document.factory->getTreeItemForId(responses.getId()));
    root.refreshAll(document.tree);
    // Without this check the test could count nodes that never existed, and the comparison after
    // clearing would say nothing.
    ASSERT_NE(document.factory->getTreeItemForId(responses.getSubItems()[0]->getId()), nullptr);
    const std::size_t nodesBefore = document.tree.countNodes();
    const std::size_t mappedBefore = document.factory->getMappedCount();

    ASSERT_TRUE(script.run(request, RequestHandler::COMMAND_CLEAR_RESPONSES));
    EXPECT_EQ(responses.getChildCount(), 0u);
    // The two response nodes must be gone, but more may go with them, hence "at most" and not an
    // exact count. The same holds for the tree's nodes.
    EXPECT_LE(document.factory->getMappedCount(), mappedBefore - 2);
    EXPECT_LE(document.tree.countNodes(), nodesBefore - 2);
    // Only the last update is looked at, so the hint has to be sent after any other update that
    // the command causes.
    EXPECT_EQ(document.viewUpdates.back().first, RequestHandler::HINT_RESPONSES_CLEARED);
    // The record restores the request as it stood; snapshots never hold recorded responses.
    ASSERT_EQ(document.getUndoStack().size(), 1u);
    document.undoLast();
    EXPECT_NE(dynamic_cast<Request*>(document.script->find(request.getId())), nullptr);
}

TEST(RequestCommands, MenuOffersTheCommandsTheHandlerCarriesOut)
{
    RequestScript script;
    const std::optional<MenuEntries> menu
        = script.document.factory->getHandler(script.requests[0]->getId())->createPopupMenu({});
    // The menu is optional and is dereferenced below, so the test must stop here if the handler
    // gives none.
    ASSERT_TRUE(menu);
    // Each command is only searched for in the menu. Its place and whether it is enabled are not
    // checked.
    for (const unsigned command : { RequestHandler::COMMAND_PLAY, RequestHandler::COMMAND_INSERT_STEP,
             RequestHandler::COMMAND_INCREMENT, RequestHandler::COMMAND_ASSERTION,
             RequestHandler::COMMAND_VARIABLE_SETTER, RequestHandler::COMMAND_ADD_PARAMETER,
             RequestHandler::COMMAND_CLEAR_RESPONSES, RequestHandler::COMMAND_LOCATE })
        EXPECT_TRUE(containsCommand(*menu, command)) << command;
    // The fifth entry is read by index, so an entry added ahead of the Source submenu shifts it
    // and fails the two checks below.
    ASSERT_GE(menu->size(), 5u);
    EXPECT_EQ((*menu)[4].kind, MenuEntry::Kind::Submenu);
    EXPECT_EQ((*menu)[4].text, L"Source");
}

TEST(RequestCommands, LocateAndTheClipboardTextUseTheRequestsAddress)
{
    RequestScript script;
    Request& request = *script.requests[1];
    // The protocol is set before the address is taken, as every comparison below uses that one
    // string.
    request.setProtocol(L"http");
    const std::wstring url = request.getUrl(Request::Substitute::Yes);
    ASSERT_NE(url.find(L"shop.test/b"), std::wstring::npos);

    ASSERT_TRUE(script.run(request, RequestHandler::COMMAND_LOCATE));
    // Comparing with a one-element list also shows that the address was handed to the host exactly
    // once.
    EXPECT_EQ(script.document.host.sourcesEdited, std::vector<std::wstring> { url });

    // Other programs get the address as text beside the payload; a step offers its label.
    const std::optional<ScriptItemData> data
        = script.document.factory->getHandler(request.getId())->createDataSource({});
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->bytes.empty());
    // The label is the full address, the same string that Locate passes on, so both must build it
    // with substitution.
    EXPECT_EQ(data->label, url);
    const std::optional<ScriptItemData> stepData
        = script.document.factory->getHandler(script.step->getId())->createDataSource({});
    ASSERT_TRUE(stepData);
    EXPECT_EQ(stepData->label, L"S");
}

} // namespace
