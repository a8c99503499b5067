// The nodes of variable setters, data source items, save items and e-mail items: their labels
// and images for the items' settings, and the commands their menus carry.
#include "app/items/checks/AssertionHandler.h"
#include "app/items/save/SaveItem.h"
#include "app/items/variables/DataSourceItem.h"
#include "app/items/variables/VariableSetter.h"
#include "app/items/variables/VariableSetterHandler.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "app/tree/ItemMenus.h"
#include "core/engine/Step.h"
#include "tests/app/TreeTestDocument.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// The images of the data source item and of a save item writing a file or sending mail.
constexpr int DATA_SOURCE_IMAGE = 41;
// The tree dumps in the tests below show these same numbers in brackets after a node's label, such
// as [27] for a save to a file and [64] for mail.
constexpr int SAVE_FILE_IMAGE = 27;
constexpr int SAVE_MAIL_IMAGE = 64;

// Gives each test its own document with a script holding one step, under which the tests add their
// items. GoogleTest builds a new fixture per test, so items, ids and undo entries never carry over
// from one test to the next.
class ItemHandlersTest : public ::testing::Test {
protected:
    // The caller owns the handler it gets, and no tree needs to be built first. Tests that call
    // getHandler instead look up the handler of an item by its id after build().
    std::unique_ptr<ItemHandler> handlerOf(ScriptItem& item) { return document.factory->createHandler(item); }

    // Must stay declared before step, whose initializer already adds to this document's script;
    // members are initialized in the order of their declaration.
    TreeTestDocument document;
    Step& step = document.add<Step>(*document.script, L"S");
};

// The rows share four items and their changes add up, so the order of the rows matters. The regex
// row, for instance, expects $colour although only the row before it sets that name. A row moved
// or removed changes what the later ones must expect.
TEST_F(ItemHandlersTest, LabelsAndImagesFollowTheItemsSettings)
{
    auto& setter = document.add<VariableSetter>(step);
    auto& source = document.add<DataSourceItem>(step);
    auto& save = document.add<SaveItem>(step);
    // The step takes ownership and hands back a base reference; the cast down is valid because the
    // object was created as an EmailItem in the same expression.
    auto& mail = static_cast<EmailItem&>(*step.addItem(std::make_unique<EmailItem>()));
    // The lambdas capture the items by reference, which holds because the step keeps them alive.
    // Type 7 matches none of the types used above it, and its row expects the label of a new
    // setter even though the name "colour" is still set.
    const std::vector<NodeCase> cases {
        { "new setter", [] {}, setter, L"New Variable Setter", VariableSetterHandler::DESCRIPTION.image },
        { "fixed values",
            [&] {
                setter.setVariableName(L"colour");
                setter.setType(VariableSetter::TYPE_FIXED);
                // The label shows the list as it was entered: ${other} stays in it and is not
                // replaced by a value.
                setter.setValueList(L"red,${other}");
            },
            setter, L"Set $colour to red,${other}", VariableSetterHandler::DESCRIPTION.image },
        { "cascading regex",
            [&] {
                setter.setType(VariableSetter::TYPE_REGEX);
                setter.setRegex(L"id=([0-9]+)");
                // Cascading shows only in the image; the label says nothing about it.
                setter.setIsCascading(true);
            },
            setter, L"Set $colour to regex(id=([0-9]+))", VariableSetterHandler::IMAGE_CASCADING },
        { "from file",
            [&] {
                setter.setType(VariableSetter::TYPE_FILE);
                setter.setFileName(L"/data/colours.csv");
                // Clears the flag left by the row before, so the plain image is expected again.
                setter.setIsCascading(false);
            },
            setter, L"Load $colour from file /data/colours.csv", VariableSetterHandler::DESCRIPTION.image },
        { "unknown setter type", [&] { setter.setType(7); }, setter, L"New Variable Setter",
            VariableSetterHandler::DESCRIPTION.image },
        { "data source without name", [] {}, source, L"Load data from ", DATA_SOURCE_IMAGE },
        { "named data source", [&] { source.setDataSourceName(L"Orders"); }, source, L"Load data from Orders",
            DATA_SOURCE_IMAGE },
        // A new save item keeps variables in a file, under no name yet.
        { "new save item", [] {}, save, L"Save to file  ", SAVE_FILE_IMAGE },
        { "file shown after saving",
            [&] {
                // A space follows the file name in the label, which is why the new item above,
                // with an empty name, ends in two spaces.
                save.setFileName(L"out.txt");
                save.setShowSavedFile(true);
            },
            save, L"Save to file out.txt and Display ", SAVE_FILE_IMAGE },
        { "appended report",
            [&] {
                // This writer class turns the label's wording to "Report". The name has to match
                // as a whole: ReviewReportWriter, in a later row, ends the same way but gets the
                // plain "Send Email".
                save.setWriterClass(L"ReportWriter");
                save.setFileName(L"${run}.html");
                save.setShowSavedFile(false);
                save.setAppendMode(true);
            },
            save, L"Append to Report as ${run}.html ", SAVE_FILE_IMAGE },
        { "report mailed without copy",
            [&] {
                // File name and append mode are still set from the row before, yet the mail label
                // uses neither. Without a copy address there is no " / " after the recipient.
                save.setSendType(SaveItem::SEND_EMAIL);
                save.setEmailTo(L"qa@example.org");
            },
            save, L"Send Report to qa@example.org", SAVE_MAIL_IMAGE },
        { "writer that only resembles the report's", [&] { save.setWriterClass(L"ReviewReportWriter"); }, save,
            L"Send Email to qa@example.org", SAVE_MAIL_IMAGE },
        { "new e-mail item", [] {}, mail, L"Send Email to ", SAVE_MAIL_IMAGE },
        { "e-mail with a copy",
            [&] {
                mail.setEmailTo(L"a@example.org");
                mail.setEmailCC(L"b@example.org");
            },
            mail, L"Send Email to a@example.org / b@example.org", SAVE_MAIL_IMAGE },
        { "e-mail item turned to a file", [&] { mail.setSendType(SaveItem::SEND_FILE); }, mail, L"Save to file  ",
            SAVE_FILE_IMAGE },
    };
    document.expectNodes(cases);
}

TEST_F(ItemHandlersTest, NodesShowTheItemsAndFollowTheirChanges)
{
    auto& setter = document.add<VariableSetter>(step);
    auto& source = document.add<DataSourceItem>(step);
    source.setDataSourceName(L"Orders");
    auto& mail = static_cast<EmailItem&>(*step.addItem(std::make_unique<EmailItem>()));
    mail.setEmailTo(L"qa@example.org");
    // An item's own name comes in brackets before the label, so this node starts with "[notify] ".
    mail.setItemName(L"notify");
    document.build();
    EXPECT_EQ(document.tree.dump(),
        L"S[0]\n"
        L"  New Variable Setter[24]\n"
        L"  Load data from Orders[41]\n"
        L"  [notify] Send Email to qa@example.org[64]\n");
    EXPECT_EQ(document.factory->getHandler(mail.getId())->getTypeName(), L"DescribedItemHandler");

    setter.setVariableName(L"user");
    setter.setType(VariableSetter::TYPE_FIXED);
    setter.setValueList(L"alice,bob");
    setter.setIsCascading(true);
    // Each changed item is marked with its own id before the refresh. The data source is neither
    // changed nor marked, and its line stays the same.
    setter.setModified(setter.getId());
    mail.setSendType(SaveItem::SEND_FILE);
    mail.setFileName(L"mail.txt");
    mail.setModified(mail.getId());
    document.refresh();
    EXPECT_EQ(document.tree.dump(),
        L"S[0]\n"
        L"  Set $user to alice,bob[51]\n"
        L"  Load data from Orders[41]\n"
        L"  [notify] Save to file mail.txt [27]\n");
}

TEST_F(ItemHandlersTest, SetterDeleteCommandRemovesItemAndNodeUndoably)
{
    // Stays in the tree throughout, to show that the command removes only the node it was given
    // to.
    auto& first = document.add<VariableSetter>(step);
    auto& setter = document.add<VariableSetter>(step);
    setter.setVariableName(L"user");
    setter.setType(VariableSetter::TYPE_FIXED);
    setter.setValueList(L"alice");
    // Kept by value because the setter leaves the script on deletion; from then on the test looks
    // it up by id and no longer uses the reference.
    const long id = setter.getId();
    document.build();
    const std::wstring before = document.tree.dump();

    ItemHandler* handler = document.factory->getHandler(id);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getMenuId(), VariableSetterHandler::DESCRIPTION.menuId);
    // The factory no longer knows this handler once the command has run, so the pointer must not
    // be used after this line.
    EXPECT_TRUE(handler->onCommand(VariableSetterHandler::COMMAND_DELETE));
    EXPECT_EQ(document.script->find(id), nullptr);
    EXPECT_EQ(document.factory->getHandler(id), nullptr);
    EXPECT_EQ(document.tree.dump(), L"S[0]\n  New Variable Setter[24]\n");
    // Item and node go in a single undo entry, so the one undo below has to restore both, under
    // the same id and with the same label.
    ASSERT_EQ(document.getUndoStack().size(), 1u);

    document.undo();
    EXPECT_NE(document.script->find(id), nullptr);
    EXPECT_EQ(document.tree.dump(), before);
    // The cast only marks the variable as used.
    static_cast<void>(first);
}

TEST_F(ItemHandlersTest, MenusAnswerPlayAndLeaveOtherCommands)
{
    // This document keeps no variables, and the save item has no writer here: playing them
    // changes nothing outside the document.
    auto& setter = document.add<VariableSetter>(step);
    auto& source = document.add<DataSourceItem>(step);
    auto& save = document.add<SaveItem>(step);
    save.setWriterClass(L"NoSuchWriter");
    struct Case {
        const char* name;
        ScriptItem& item;
        unsigned menu;
    };
    const Case cases[] = {
        { "setter", setter, VariableSetterHandler::DESCRIPTION.menuId },
        { "data source", source, itemmenus::DATA_SOURCE },
        { "save item", save, itemmenus::SAVE },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto handler = handlerOf(test.item);
        EXPECT_EQ(handler->getMenuId(), test.menu);
        // False means the handler did not take the command, here one that belongs to assertions.
        EXPECT_FALSE(handler->onCommand(AssertionHandler::COMMAND_INVERT_CHECKS));
        // Emptied so that the update checked below can only come from this play command, not from
        // an earlier row.
        document.viewUpdates.clear();
        EXPECT_TRUE(handler->onCommand(ItemHandler::COMMAND_PLAY));
        // Has to stop the test on failure, since back() on an empty container is undefined.
        ASSERT_FALSE(document.viewUpdates.empty());
        EXPECT_EQ(document.viewUpdates.back().first, ItemHandler::HINT_REFRESH);
    }
    // A windowless factory has no node to delete: the command is left to others.
    DefaultHandlerHost host;
    // The null pointer stands where a factory with a window would get its tree.
    HandlerFactory windowless(document, nullptr, host);
    EXPECT_FALSE(windowless.createHandler(setter)->onCommand(VariableSetterHandler::COMMAND_DELETE));
    EXPECT_NE(document.script->find(setter.getId()), nullptr);
}

} // namespace
