// Every item class the programs can create by name has a tree handler: its own, or one it takes
// on purpose from an ancestor. This program links the programs' objects and no test item classes,
// so the class registry it walks is the programs' own.
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerRegistry.h"
#include "app/tree/ItemHandler.h"
#include "app/tree/MemoryTreeCtrl.h"
#include "core/archive/Persistent.h"
#include "core/model/ScriptItem.h"
#include "base/Text.h"
#include "tests/support/TestDocument.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace ostrel;

namespace {

// Item classes that take their handler from an ancestor on purpose: class -> ancestor.
const std::map<std::string, std::string> ANCESTOR_HANDLERS { { "EmailItem", "SaveItem" },
    { "AggregateItem", "ScheduleItem" }, { "ManualReviewItem", "ScreenShot" } };

// Item classes that are never shown in the tree: the plain base item, placeholders of tool files
// and inherited items, automation references and the document's data sources.
const std::set<std::string> WITHOUT_NODE { "ScriptItem", "TemplateBinding", "ReferenceItem", "VariableDataSource",
    "ValueListDataSource", "ODBCDataSource" };

// The handler the class resolves to is its own or a listed ancestor's, and the factory makes it.
void expectOwnOrListedHandler(HandlerFactory& factory, const RuntimeClass& runtimeClass, ScriptItem& item)
{
    const HandlerRegistration* registration = HandlerRegistry::find(runtimeClass);
    if (WITHOUT_NODE.contains(runtimeClass.name)) {
        EXPECT_EQ(registration, nullptr) << "has a handler now: take it off the list of classes without node";
        return;
    }
    ASSERT_NE(registration, nullptr) << "no handler: register one beside the item's own handler class";
    if (registration->itemClass != &runtimeClass) {
        const auto ancestor = ANCESTOR_HANDLERS.find(runtimeClass.name);
        ASSERT_TRUE(ancestor != ANCESTOR_HANDLERS.end())
            << "takes the handler of " << registration->itemClass->name << " without being listed as doing so";
        EXPECT_EQ(ancestor->second, registration->itemClass->name);
    }
    const std::unique_ptr<ItemHandler> handler = factory.createHandler(item);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getTypeName(), fromUtf8(registration->handlerClass));
}

TEST(HandlerCoverage, EveryCreatableItemClassResolvesToItsOwnHandlerOrADeliberateAncestors)
{
    EXPECT_TRUE(HandlerRegistry::getRefused().empty()) << "an item class registered two handlers";
    test::TestDocument document;
    DefaultHandlerHost host;
    HandlerFactory factory(document, nullptr, host);
    std::size_t itemClasses = 0;
    for (const RuntimeClass* runtimeClass : ClassRegistry::getAll()) {
        std::unique_ptr<Persistent> object = ClassRegistry::create(runtimeClass->name);
        auto* item = dynamic_cast<ScriptItem*>(object.get());
        if (!item)
            continue; // abstract, or not an item
        SCOPED_TRACE(runtimeClass->name);
        ++itemClasses;
        expectOwnOrListedHandler(factory, *runtimeClass, *item);
    }
    // The library's item classes are all there (the registry was not cut short by the linker).
    EXPECT_GE(itemClasses, 23u);
}

TEST(HandlerCoverage, EveryCreatableItemClassGetsATreeNodeWithItsHandler)
{
    test::TestDocument document;
    DefaultHandlerHost host;
    MemoryTreeCtrl tree;
    HandlerFactory factory(document, &tree, host);
    std::size_t shown = 0;
    for (const RuntimeClass* runtimeClass : ClassRegistry::getAll()) {
        std::unique_ptr<Persistent> object = ClassRegistry::create(runtimeClass->name);
        auto* item = dynamic_cast<ScriptItem*>(object.get());
        // The script is the tree's invisible root: its items are the top-level nodes.
        if (!item || WITHOUT_NODE.contains(runtimeClass->name) || runtimeClass->name == "Script")
            continue;
        SCOPED_TRACE(runtimeClass->name);
        ItemHandler* handler = factory.createTreeItem(*item, tree, nullptr, TreeCtrl::last());
        ASSERT_NE(handler, nullptr);
        const TreeNode node = factory.getTreeItem(handler);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(tree.getItemData(node), handler);
        EXPECT_FALSE(tree.getText(node).empty());
        EXPECT_EQ(tree.getChildren(nullptr).size(), 1u);
        // The handler goes before its item.
        static_cast<void>(factory.removeTreeItem(tree, node));
        tree.deleteNode(node);
        ++shown;
    }
    EXPECT_EQ(tree.countNodes(), 0u);
    EXPECT_EQ(factory.getMappedCount(), 0u);
    EXPECT_GE(shown, 23u);
}

} // namespace
