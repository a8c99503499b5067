// The factory's class table, its three maps and the ownership of the handlers it maps.
#include "app/tree/HandlerFactory.h"
#include "app/items/http/Request.h"
#include "app/tree/ItemHandler.h"
#include "core/engine/Increment.h"
#include "core/engine/Step.h"
#include "base/Text.h"
#include "tests/app/TreeTestDocument.h"
#include "tests/support/TestPlayable.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ostrel;
using namespace ostrel::test;

namespace {

TEST(HandlerFactory, TableKeepsTheOrderOfItsTestsWithDerivedClassesFirst)
{
    // The full order of the tests; rows of item types still to come are skipped.
    const std::vector<std::string> order { "Script", "Request", "ThreadItem", "Step", "Parameter", "Response",
        "RecordingRequest", "Execute", "Navigation", "Increment", "Assertion", "CookieKiller", "VariableSetter",
        "SaveItem", "ClickItem", "FormPartItem", "Custom", "KeysItem", "Timer", "FormPopulator", "FormValue",
        "ScreenShot", "CaptureItem", "ResponsesItem", "DataSourceItem", "WindowControlItem", "ResponseError",
        "AssertionFailure", "SpiderItem", "MessageBoxItem", "ScheduleItem", "ContentCheckItem", "BitmapCheckItem",
        "ResponseCheckItem", "SummaryCheckItem", "VariableCheck", "JScriptCheck", "ExternalItem", "TestItem",
        "SuiteItem", "WSHItem", "WindowTextCheck", "DownloadHandlerItem" };
    auto position = order.begin();
    for (const auto& row : HandlerFactory::getHandlerTable()) {
        SCOPED_TRACE(row.itemClass);
        position = std::find(position, order.end(), row.itemClass);
        ASSERT_NE(position, order.end()) << "out of order or unknown";
        EXPECT_EQ(row.handlerClass, row.itemClass == "Script" ? "ScriptHandler" : row.itemClass + "Handler");
    }
    EXPECT_GE(HandlerFactory::getHandlerTable().size(), 10u);
}

TEST(HandlerFactory, CreatesTheHandlerOfTheItemsClassAndNoneForOthers)
{
    TreeTestDocument document;
    for (const auto& row : HandlerFactory::getHandlerTable()) {
        SCOPED_TRACE(row.itemClass);
        std::unique_ptr<Persistent> object = ClassRegistry::create(row.itemClass);
        auto* item = dynamic_cast<ScriptItem*>(object.get());
        ASSERT_NE(item, nullptr);
        const auto handler = document.factory->createHandler(*item);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->getTypeName(), fromUtf8(row.handlerClass));
        EXPECT_FALSE(document.factory->isMapped(handler.get()));
    }
    TestPlayable unknown(&document);
    EXPECT_EQ(document.factory->createHandler(unknown), nullptr);
    // Its node is not made either.
    EXPECT_EQ(document.factory->createTreeItem(unknown, document.tree, nullptr, TreeCtrl::last()), nullptr);
    EXPECT_EQ(document.tree.countNodes(), 0u);
}

TEST(HandlerFactory, RemovingAStepUnmapsItAndItsChildrenAndDeletesOneNode)
{
    TreeTestDocument document;
    auto& step = document.add<Step>(*document.script, L"S");
    std::vector<ScriptItem*> children;
    for (int i = 0; i < 3; ++i)
        children.push_back(&document.add<Increment>(step));
    auto& other = document.add<Step>(*document.script, L"Other");
    document.build();
    ASSERT_EQ(document.factory->getMappedCount(), 5u);
    const TreeNode stepNode = document.factory->getTreeItemForId(step.getId());
    document.tree.select(stepNode);

    std::shared_ptr<ItemHandler> handler = document.factory->removeItem(document.tree, step.getId());
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler.use_count(), 1) << "the caller owns it alone";
    EXPECT_EQ(handler->getItemId(), step.getId());
    EXPECT_EQ(document.factory->getMappedCount(), 1u);
    EXPECT_FALSE(document.tree.exists(stepNode));
    EXPECT_EQ(document.tree.getSelection(), nullptr);
    EXPECT_EQ(document.tree.countNodes(), 1u);
    EXPECT_EQ(document.tree.dump(), L"Other[0]\n");
    for (ScriptItem* child : children) {
        EXPECT_EQ(document.factory->getHandler(child->getId()), nullptr);
        // Only the parent's subscription is left: the child handlers were destroyed.
        EXPECT_EQ(child->getModifiedSignal().num_slots(), 1u);
    }
    const std::size_t before = step.getModifiedSignal().num_slots();
    handler.reset();
    EXPECT_EQ(step.getModifiedSignal().num_slots(), before - 1);
    EXPECT_NE(document.factory->getHandler(other.getId()), nullptr);
}

TEST(HandlerFactory, RemoveSubtreeOfAnItemWithoutNodeChangesNothing)
{
    TreeTestDocument document;
    auto& step = document.add<Step>(*document.script, L"S");
    EXPECT_EQ(document.factory->removeSubtree(step), nullptr);
    HandlerFactory windowless(document, nullptr, document.host);
    EXPECT_EQ(windowless.removeSubtree(step), nullptr);
}

TEST(HandlerFactory, RefusesToMapANodeOrAHandlerTwice)
{
    TreeTestDocument document;
    auto& first = document.add<Increment>(*document.script);
    auto& second = document.add<Increment>(*document.script);
    document.build();
    const TreeNode firstNode = document.factory->getTreeItemForId(first.getId());
    ItemHandler* firstHandler = document.factory->getHandler(first.getId());
    ItemHandler* secondHandler = document.factory->getHandler(second.getId());

    document.factory->addMapping(secondHandler, firstNode); // node taken: refused
    EXPECT_EQ(document.factory->getHandlerForTreeItem(firstNode), firstHandler);
    EXPECT_EQ(document.factory->getTreeItem(secondHandler), document.factory->getTreeItemForId(second.getId()));

    const TreeNode spare = document.tree.insertNode(nullptr, TreeCtrl::last(), L"spare", 0);
    document.factory->addMapping(firstHandler, spare); // handler mapped already: refused
    EXPECT_EQ(document.factory->getHandlerForTreeItem(spare), nullptr);
    EXPECT_EQ(document.factory->getTreeItem(firstHandler), firstNode);
}

TEST(HandlerFactory, DestructionDestroysHandlersButLeavesNodes)
{
    TreeTestDocument document;
    auto& step = document.add<Step>(*document.script, L"S");
    document.add<Increment>(step);
    document.build();
    const std::size_t slots = step.getModifiedSignal().num_slots();
    document.factory.reset();
    EXPECT_EQ(document.tree.countNodes(), 2u);
    EXPECT_EQ(step.getModifiedSignal().num_slots(), slots - 1);
}

TEST(HandlerFactory, WindowlessFactoryStillLabelsItems)
{
    TreeTestDocument document;
    auto& request = document.add<Request>(*document.script);
    request.setPath(L"/x");
    HandlerFactory windowless(document, nullptr, document.host);
    EXPECT_EQ(windowless.getTreeCtrl(), nullptr);
    const auto handler = windowless.createHandler(request);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getLabel(), L"http://host/x");
    EXPECT_FALSE(windowless.isMapped(handler.get()));
}

} // namespace
