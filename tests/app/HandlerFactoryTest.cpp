// How the factory finds an item's handler, its three maps and the ownership of the handlers it maps.
#include "app/tree/HandlerFactory.h"
#include "app/items/http/Request.h"
#include "app/loadtest/ThreadItem.h"
#include "app/tree/HandlerRegistry.h"
#include "app/tree/ItemHandler.h"
#include "core/engine/Increment.h"
#include "core/engine/Step.h"
#include "base/Text.h"
#include "tests/app/LoadProbeRequest.h"
#include "tests/app/TreeTestDocument.h"
#include "tests/support/TestPlayable.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// An item class that records Step as its base and registers no handler.
class ChainProbeStep : public Step {
    OSTREL_DECLARE_SERIAL(ChainProbeStep)
public:
    // Needed because the tests create the item without a document.
    ChainProbeStep() = default;
};

} // namespace

// The last argument records Step as the base. Handler lookup is given a runtime class, so this
// link is what leads from the probe to the step's handler.
OSTREL_IMPLEMENT_SERIAL(ChainProbeStep, "ChainProbeStep", 4 | VERSIONABLE_SCHEMA, &Step::s_runtimeClass)

namespace {

// Goes through the registry instead of a fixed list, so a newly registered handler is covered
// without a change here.
TEST(HandlerFactory, CreatesEveryRegisteredHandlerForItsOwnClassAndNoneForOthers)
{
    EXPECT_TRUE(HandlerRegistry::getRefused().empty()) << "an item class registered two handlers";
    TreeTestDocument document;
    const std::vector<HandlerRegistration> registrations = HandlerRegistry::getAll();
    // A lower bound, so that an empty or half-filled registry cannot let the loop pass without
    // checking much.
    EXPECT_GE(registrations.size(), 18u);
    for (const HandlerRegistration& registration : registrations) {
        SCOPED_TRACE(registration.itemClass->name);
        // The object is made from its class name alone, so each class with a handler must also be
        // known to the class registry. This pointer keeps ownership; the item below is just a view
        // of it.
        std::unique_ptr<Persistent> object = ClassRegistry::create(registration.itemClass->name);
        auto* item = dynamic_cast<ScriptItem*>(object.get());
        ASSERT_NE(item, nullptr);
        const auto handler = document.factory->createHandler(*item);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->getTypeName(), fromUtf8(registration.handlerClass));
        // Creating a handler does not map it; that takes a node as well.
        EXPECT_FALSE(document.factory->isMapped(handler.get()));
    }
    TestPlayable unknown(&document);
    EXPECT_EQ(document.factory->createHandler(unknown), nullptr);
    // Its node is not made either.
    EXPECT_EQ(document.factory->createTreeItem(unknown, document.tree, nullptr, TreeCtrl::last()), nullptr);
    // Still zero after all the handlers made above, since creating a handler inserts no node.
    EXPECT_EQ(document.tree.countNodes(), 0u);
}

TEST(HandlerFactory, TheMostDerivedClassWithAHandlerAlongTheClassChainWins)
{
    TreeTestDocument document;
    struct Case {
        std::unique_ptr<ScriptItem> item;
        const char* handler;
    };
    Case cases[] {
        // A thread item is a step with a handler of its own.
        { std::make_unique<ThreadItem>(&document), "ThreadItemHandler" },
        { std::make_unique<Step>(&document, L"S"), "StepHandler" },
        // Registered with Step as its base, no handler of its own: the step's.
        { std::make_unique<ChainProbeStep>(), "StepHandler" },
        { std::make_unique<LoadProbeRequest>(), "RequestHandler" },
        { std::make_unique<Request>(&document), "RequestHandler" },
    };
    // The factory sees a plain ScriptItem, so the handler must follow from the object's runtime
    // class, not from the pointer's type.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.item->getRuntimeClass().name);
        const auto handler = document.factory->createHandler(*test.item);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->getTypeName(), fromUtf8(test.handler));
    }
    // One lookup considers the class alone and finds nothing for the probe; the other climbs the
    // recorded bases and ends at the very registration that Step has.
    EXPECT_EQ(HandlerRegistry::findOwn(ChainProbeStep::s_runtimeClass), nullptr);
    EXPECT_EQ(HandlerRegistry::find(ChainProbeStep::s_runtimeClass), HandlerRegistry::findOwn(Step::s_runtimeClass));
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
    // Five are the step, its three children and the other step; the script itself has no mapping.
    ASSERT_EQ(document.factory->getMappedCount(), 5u);
    const TreeNode stepNode = document.factory->getTreeItemForId(step.getId());
    // Selects the node that is about to go, so the test can see that removal leaves no selection
    // pointing at it.
    document.tree.select(stepNode);

    // Takes out four of the five mappings, the step and its three children, but hands back the
    // step's handler alone. The children's handlers are destroyed during the call.
    std::shared_ptr<ItemHandler> handler = document.factory->removeItem(document.tree, step.getId());
    ASSERT_NE(handler, nullptr);
    // A count above 1 would mean the factory still holds the handler and it would outlive the
    // caller's reset below.
    EXPECT_EQ(handler.use_count(), 1) << "the caller owns it alone";
    EXPECT_EQ(handler->getItemId(), step.getId());
    EXPECT_EQ(document.factory->getMappedCount(), 1u);
    EXPECT_FALSE(document.tree.exists(stepNode));
    EXPECT_EQ(document.tree.getSelection(), nullptr);
    EXPECT_EQ(document.tree.countNodes(), 1u);
    EXPECT_EQ(document.tree.dump(), L"Other[0]\n");
    for (ScriptItem* child : children) {
        EXPECT_EQ(document.factory->getHandler(child->getId()), nullptr);
        // No listener is left: the child handlers were destroyed (the parent hears of changes
        // by a call, not through the child's signal).
        EXPECT_EQ(child->getModifiedSignal().num_slots(), 0u);
        EXPECT_EQ(document.getItemChanges().count(*child), 0u);
    }
    // The returned handler still listens to its step while the caller holds it. Counting before
    // and after the reset shows that its destruction ends exactly one subscription.
    const std::size_t before = document.getItemChanges().count(step);
    handler.reset();
    EXPECT_EQ(document.getItemChanges().count(step), before - 1);
    // The sibling was not part of the subtree and must keep its handler.
    EXPECT_NE(document.factory->getHandler(other.getId()), nullptr);
}

// Covers two ways to have no node: a factory with a tree that was not built yet, and a factory
// with no tree at all. Both return null.
TEST(HandlerFactory, RemoveSubtreeOfAnItemWithoutNodeChangesNothing)
{
    TreeTestDocument document;
    auto& step = document.add<Step>(*document.script, L"S");
    EXPECT_EQ(document.factory->removeSubtree(step), nullptr);
    HandlerFactory windowless(document, nullptr, document.host);
    EXPECT_EQ(windowless.removeSubtree(step), nullptr);
}

// A handler and a node belong to each other one to one. The refusal is seen through the lookups in
// both directions, which must still give the old pairs.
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
    // The refused handler also keeps the node it had, so a failed call does not leave it half
    // mapped.
    EXPECT_EQ(document.factory->getTreeItem(secondHandler), document.factory->getTreeItemForId(second.getId()));

    // A node that belongs to no item, so the handler's existing mapping is the sole reason to
    // refuse.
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
    // Taken while the step's handler is still listening; destroying the factory must lower it by
    // exactly one.
    const std::size_t listeners = document.getItemChanges().count(step);
    document.factory.reset();
    // Both nodes, the step's and its child's, remain in the tree without handlers behind them.
    EXPECT_EQ(document.tree.countNodes(), 2u);
    EXPECT_EQ(document.getItemChanges().count(step), listeners - 1);
}

TEST(HandlerFactory, WindowlessFactoryStillLabelsItems)
{
    TreeTestDocument document;
    auto& request = document.add<Request>(*document.script);
    request.setPath(L"/x");
    // The null pointer stands for the missing tree control; labels are built from the item and
    // need no node.
    HandlerFactory windowless(document, nullptr, document.host);
    EXPECT_EQ(windowless.getTreeCtrl(), nullptr);
    const auto handler = windowless.createHandler(request);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getLabel(), L"http://host/x");
    // With no tree there is no node to pair the handler with, so the caller's pointer is what
    // keeps it alive.
    EXPECT_FALSE(windowless.isMapped(handler.get()));
}

} // namespace
