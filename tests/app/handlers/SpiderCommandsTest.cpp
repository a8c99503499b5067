// The spider's node in the in-memory tree: its label follows the crawl's plan, and its own popup
// commands (play, show the plan, reset, delete) act on the item.
#include "app/tree/ItemMenus.h"
#include "app/tree/PageItemHandlers.h"
#include "core/browser/SpiderItem.h"
#include "core/engine/Step.h"
#include "tests/app/handlers/SheetTestDocument.h"
#include "tests/support/FakeBrowser.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// A page with one link and one button: a plan of two actions.
class TwoActionPage : public test::FakeBrowser {
public:
    TwoActionPage()
    {
        frames.push_back({ FrameId { "top" }, {}, L"", L"http://shop.test/" });
        evaluateAnswer
            = R"({"found":true,"actions":[)"
              R"({"kind":"link","href":"http://shop.test/a","target":"","html":"Shop","text":"Shop","index":0},)"
              R"({"kind":"button","address":"document.all[5]","name":"go"}]})";
    }
};

class SpiderCommands : public ::testing::Test {
protected:
    SpiderCommands()
    {
        document.setPrimaryBrowser(&page);
        auto& step = document.add<Step>(*document.script, L"crawl");
        spider = &document.add<SpiderItem>(step);
        document.build();
    }
    std::unique_ptr<ItemHandler> handler() { return document.factory->createHandler(*spider); }

    TwoActionPage page;
    test::SheetTestDocument document;
    SpiderItem* spider = nullptr;
};

TEST_F(SpiderCommands, LabelCountsThePendingActionsAndResetReturnsToTheIdleLabel)
{
    EXPECT_EQ(handler()->getLabel(), L"Spider Page");
    // Its first pass builds the plan from the page and starts the next action.
    static_cast<void>(spider->execute());
    ASSERT_EQ(spider->getPlan().size(), 2u);
    EXPECT_EQ(handler()->getLabel(), L"Spidering In Progress...  (2 Remaining)");
    // The shown node follows at the next refresh: the spider marked itself modified.
    document.refresh();
    EXPECT_EQ(document.tree.getText(document.factory->getTreeItemForId(spider->getId())),
        L"Spidering In Progress...  (2 Remaining)");

    EXPECT_TRUE(handler()->onCommand(SpiderItemHandler::COMMAND_RESET));
    EXPECT_TRUE(spider->getPlan().empty());
    EXPECT_TRUE(spider->getExecutedActions().empty());
    EXPECT_EQ(spider->getState(), SpiderItem::IDLE);
    document.refresh();
    EXPECT_EQ(document.tree.getText(document.factory->getTreeItemForId(spider->getId())), L"Spider Page");
}

TEST_F(SpiderCommands, MenuOffersPlayShowPlanAndResetAheadOfTheCommonEntries)
{
    const std::optional<MenuEntries> menu = handler()->createPopupMenu({});
    ASSERT_TRUE(menu);
    std::vector<unsigned> commands;
    for (const MenuEntry& entry : *menu)
        if (entry.kind == MenuEntry::Kind::Command)
            commands.push_back(entry.id);
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[0], itemcommands::PLAY);
    EXPECT_EQ(commands[1], itemcommands::SET_PLAY_POSITION);
    EXPECT_EQ(commands[2], SpiderItemHandler::COMMAND_SHOW_PLAN);
    EXPECT_EQ(commands[3], SpiderItemHandler::COMMAND_RESET);
    EXPECT_TRUE(containsCommand(*menu, itemcommands::DELETE_ITEM));
    EXPECT_EQ(handler()->getImageIndex(), SpiderItemHandler::DESCRIPTION.image);
}

TEST_F(SpiderCommands, ShowPlanOpensTheLiveSpidersPlanAndDeleteIsUndoable)
{
    EXPECT_TRUE(handler()->onCommand(SpiderItemHandler::COMMAND_SHOW_PLAN));
    ASSERT_EQ(document.sheets.plansShown.size(), 1u);
    EXPECT_EQ(document.sheets.plansShown[0], spider);

    const long id = spider->getId();
    ScriptItem* step = spider->getParent();
    EXPECT_TRUE(handler()->onCommand(SpiderItemHandler::COMMAND_DELETE));
    EXPECT_TRUE(step->getSubItems().empty());
    ASSERT_FALSE(document.getUndoStack().empty());
    static_cast<void>(document.undoLast());
    ASSERT_EQ(step->getSubItems().size(), 1u);
    // Undo brings back an item of its own: the old one is gone.
    ScriptItem& restored = *step->getSubItems()[0];
    EXPECT_EQ(restored.getId(), id);
    EXPECT_NE(dynamic_cast<SpiderItem*>(&restored), nullptr);
    EXPECT_FALSE(document.factory->createHandler(restored)->onCommand(itemcommands::EXPAND));
}

} // namespace
