// The step's own popup commands on a small script in the in-memory tree: adding items (through the
// item's sheet where it has one), merging up, clearing dependencies and overriding an inherited
// step, each with its undo record.
#include "app/tree/ItemHandler.h"
#include "app/tree/StepHandler.h"
#include "core/engine/Increment.h"
#include "app/tree/CoreItemHandlers.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemMenus.h"
#include "app/tree/TestItemHandler.h"
#include "core/engine/Step.h"
#include "core/engine/SuiteItem.h"
#include "core/engine/TestItem.h"
#include "tests/app/handlers/SheetTestDocument.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// The names of the item's children (steps by name, tests as "test:" and title), for comparing
// orders.
std::vector<std::wstring> stepChildNames(const ScriptItem& item)
{
    std::vector<std::wstring> names;
    for (const auto& child : item.getSubItems()) {
        // A child that is neither a step nor a test still takes a slot, as "?", so an unexpected
        // item makes an order comparison fail instead of dropping out of the list.
        if (const auto* step = dynamic_cast<const Step*>(child.get()))
            names.push_back(step->getName());
        else if (const auto* test = dynamic_cast<const TestItem*>(child.get()))
            names.push_back(L"test:" + test->getTitle());
        else
            names.push_back(L"?");
    }
    return names;
}

// Creates a fresh handler for the item and drops it again on return, so a test can run a command
// without building the tree first. The result is what onCommand returned; it does not tell whether
// the script changed, as the merge of a first step shows.
bool runStepCommand(test::SheetTestDocument& document, ScriptItem& item, unsigned command)
{
    const std::unique_ptr<ItemHandler> handler = document.factory->createHandler(item);
    return handler->onCommand(command);
}

// Each case builds its own script, merges one step away and then undoes it. The receiver is the
// parent when the merged step sits inside another step, and the preceding step when it stands at
// the top level of the script.
TEST(StepCommands, MergeUpPutsTheChildrenWhereTheStepWasOrAfterThePreviousStep)
{
    struct Case {
        const char* name;
        // Builds the script and gives the step to merge and the item that must receive its children.
        std::function<std::pair<Step*, Step*>(test::SheetTestDocument&)> build;
        // The names under the receiving item after the merge, in order, including the children it
        // had before.
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        { "second child of a step",
            [](test::SheetTestDocument& d) {
                // The merged step is the middle one of three, so c1 and c2 must land between a and
                // b; appending them at the end would give a, b, c1, c2 and fail.
                auto& outer = d.add<Step>(*d.script, L"outer");
                d.add<Step>(outer, L"a");
                auto& merged = d.add<Step>(outer, L"merged");
                d.add<Step>(merged, L"c1");
                d.add<Step>(merged, L"c2");
                d.add<Step>(outer, L"b");
                return std::pair { &merged, &outer };
            },
            { L"a", L"c1", L"c2", L"b" } },
        { "top-level step after another",
            [](test::SheetTestDocument& d) {
                // Here the parent is the script itself, so the children go to the end of the
                // previous step, behind its own child x.
                auto& previous = d.add<Step>(*d.script, L"previous");
                d.add<Step>(previous, L"x");
                auto& merged = d.add<Step>(*d.script, L"merged");
                d.add<Step>(merged, L"c1");
                d.add<Step>(merged, L"c2");
                return std::pair { &merged, &previous };
            },
            { L"x", L"c1", L"c2" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SheetTestDocument document;
        const auto [merged, target] = c.build(document);
        // The ids and the parent's child names are taken before the command runs, because the
        // merge removes the step and its pointer must not be used afterwards. After the undo,
        // items are looked up by these ids again.
        const long mergedId = merged->getId();
        const long targetId = target->getId();
        const std::vector<std::wstring> parentBefore = stepChildNames(*merged->getParent());
        const long parentId = merged->getParent()->getId();
        ASSERT_TRUE(runStepCommand(document, *merged, StepHandler::COMMAND_MERGE_UP));

        // The step itself must be gone from the whole script, while its children live on under the
        // receiver.
        EXPECT_EQ(document.script->find(mergedId), nullptr);
        EXPECT_EQ(stepChildNames(*target), c.expected);
        // The merge moves several children and removes a step, yet leaves one undo record, so a
        // single undo has to reverse the whole of it.
        ASSERT_EQ(document.getUndoStack().size(), 1u);
        EXPECT_TRUE(document.messages->texts.empty());
        // Undo puts the step back with its children.
        static_cast<void>(document.undoLast());
        const auto* restored = dynamic_cast<Step*>(document.script->find(mergedId));
        ASSERT_NE(restored, nullptr);
        // The children must be back under the step, and the next check makes sure that they are no
        // longer in the parent's list as well: for the first case that list is a, merged, b again.
        EXPECT_EQ(stepChildNames(*restored), (std::vector<std::wstring> { L"c1", L"c2" }));
        EXPECT_EQ(stepChildNames(*document.script->find(parentId)), parentBefore);
        EXPECT_NE(document.script->find(targetId), nullptr);
    }
}

// With no step before it and no step around it, the first top-level step has nothing to merge
// with. The command still counts as handled and returns true, but it shows a message, changes
// nothing and leaves no undo record.
TEST(StepCommands, MergeUpOfTheFirstStepOnlyTellsWhy)
{
    test::SheetTestDocument document;
    auto& first = document.add<Step>(*document.script, L"first");
    document.add<Step>(first, L"c1");
    ASSERT_TRUE(runStepCommand(document, first, StepHandler::COMMAND_MERGE_UP));
    EXPECT_EQ(document.messages->texts,
        std::vector<std::wstring> { L"Cannot merge up because there is no previous step to merge with" });
    EXPECT_EQ(stepChildNames(*document.script), std::vector<std::wstring> { L"first" });
    EXPECT_EQ(stepChildNames(first), std::vector<std::wstring> { L"c1" });
    EXPECT_TRUE(document.getUndoStack().empty());
}

// Both commands start from a script with the steps first and last, where first holds c1. The child
// variant appends to first, the sibling variant inserts directly behind it and so ahead of last.
TEST(StepCommands, NewStepsGoInsideOrAfterAndUndoRemovesThem)
{
    struct Case {
        const char* name;
        unsigned command;
        std::vector<std::wstring> top, inside;
        // How many times the sheets' modified counter must have gone up: once for the child step,
        // not at all for the sibling.
        int modified;
    };
    const Case cases[] = {
        { "child", StepHandler::COMMAND_CHILD_STEP, { L"first", L"last" }, { L"c1", L"New Step" }, 1 },
        { "sibling", StepHandler::COMMAND_SIBLING_STEP, { L"first", L"New Step", L"last" }, { L"c1" }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SheetTestDocument document;
        auto& first = document.add<Step>(*document.script, L"first");
        document.add<Step>(first, L"c1");
        document.add<Step>(*document.script, L"last");
        ASSERT_TRUE(runStepCommand(document, first, c.command));
        EXPECT_EQ(stepChildNames(*document.script), c.top);
        EXPECT_EQ(stepChildNames(first), c.inside);
        EXPECT_EQ(document.sheets.modifiedCount, c.modified);
        ASSERT_EQ(document.getUndoStack().size(), 1u);
        static_cast<void>(document.undoLast());
        // Both lists are checked after the undo, whichever one the command changed, so a step
        // removed from the wrong place would show.
        EXPECT_EQ(stepChildNames(*document.script), (std::vector<std::wstring> { L"first", L"last" }));
        EXPECT_EQ(stepChildNames(first), std::vector<std::wstring> { L"c1" });
    }
}

// The new item is edited in its sheet first and becomes part of the step when the sheet ends with
// OK. The step's children and the undo stack must therefore stay empty on Cancel.
TEST(StepCommands, AddIncrementJoinsTheStepOnlyWhenItsSheetEndsWithOk)
{
    for (const SheetOutcome outcome : { SheetOutcome::Ok, SheetOutcome::Cancel }) {
        SCOPED_TRACE(outcome == SheetOutcome::Ok ? "OK" : "Cancel");
        test::SheetTestDocument document;
        auto& step = document.add<Step>(*document.script, L"step");
        document.sheets.outcome = outcome;
        // Stands for the user filling in the sheet. The cast is unchecked, so it relies on the
        // command handing an Increment to the sheet.
        document.sheets.pageApply = [](ScriptItem& item) { static_cast<Increment&>(item).setVariableName(L"user"); };
        ASSERT_TRUE(runStepCommand(document, step, StepHandler::COMMAND_ADD_INCREMENT));
        // The sheet opens once for either outcome; what differs is what happens after it closes.
        ASSERT_EQ(document.sheets.requests.size(), 1u);
        if (outcome == SheetOutcome::Ok) {
            ASSERT_EQ(step.getSubItems().size(), 1u);
            const auto* increment = dynamic_cast<Increment*>(step.getSubItems()[0].get());
            ASSERT_NE(increment, nullptr);
            EXPECT_EQ(increment->getVariableName(), L"user");
            ASSERT_EQ(document.getUndoStack().size(), 1u);
            // Undoing the OK case empties the step and the undo stack again, so the two checks
            // below hold for both outcomes.
            static_cast<void>(document.undoLast());
        }
        EXPECT_TRUE(step.getSubItems().empty());
        EXPECT_TRUE(document.getUndoStack().empty());
    }
}

// The location is a list separated by semicolons, and the message must give the number of real
// entries in it. The command reports its count even when there was nothing to remove.
TEST(StepCommands, ClearDependenciesCountsTheEntriesItRemoves)
{
    struct Case {
        const wchar_t* location;
        int removed;
    };
    // Empty pieces do not count: ";a.html;;" splits into four pieces of which one has text, so the
    // message says 1. An empty location gives 0.
    for (const Case& c : { Case { L"a.html;b.html", 2 }, Case { L";a.html;;", 1 }, Case { L"", 0 } }) {
        test::SheetTestDocument document;
        auto& step = document.add<Step>(*document.script, L"step");
        step.setSourceLocation(c.location);
        ASSERT_TRUE(runStepCommand(document, step, StepHandler::COMMAND_CLEAR_DEPENDENCIES));
        EXPECT_EQ(step.getSourceLocation(), L"");
        EXPECT_EQ(document.messages->texts,
            std::vector<std::wstring> { L"Removed " + std::to_wstring(c.removed) + L" dependencies from step "
                + std::to_wstring(step.getId()) });
    }
}

// The dialog edits the step's source location. On Cancel the location keeps its old value and the
// modified counter stays at 0.
TEST(StepCommands, DependenciesDialogChangesTheStepAndMarksTheDocumentOnlyOnOk)
{
    for (const bool ok : { true, false }) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        test::SheetTestDocument document;
        auto& step = document.add<Step>(*document.script, L"step");
        step.setSourceLocation(L"a.html");
        // Leaving the answer unset plays the Cancel case, so the dialog's change is applied in the
        // OK round alone.
        if (ok)
            document.sheets.dependenciesAnswer = [](Playable& item) { item.setSourceLocation(L"a.html;b.html"); };
        ASSERT_TRUE(runStepCommand(document, step, StepHandler::COMMAND_DEPENDENCIES));
        EXPECT_EQ(step.getSourceLocation(), ok ? L"a.html;b.html" : L"a.html");
        EXPECT_EQ(document.sheets.modifiedCount, ok ? 1 : 0);
    }
}

// Overriding turns an inherited step into one of the script's own, along with its child. The undo
// records are then run back and forth to show that each one returns a working counterpart.
TEST(StepCommands, OverrideIsUndoneAndRedoneAsOften)
{
    test::SheetTestDocument document;
    auto& step = document.add<Step>(*document.script, L"inherited");
    auto& child = document.add<Step>(step, L"c1");
    step.setIsInherited(true);
    child.setIsInherited(true);
    const long stepId = step.getId();
    // Looks the step up by its id on every call instead of holding a pointer, since undo and redo
    // may put another object with the same id in its place.
    const auto stepNow = [&] { return dynamic_cast<Step*>(document.script->find(stepId)); };

    ASSERT_TRUE(runStepCommand(document, step, StepHandler::COMMAND_OVERRIDE));
    EXPECT_FALSE(stepNow()->getIsInherited());
    ASSERT_EQ(stepNow()->getSubItems().size(), 1u);
    EXPECT_FALSE(static_cast<Step&>(*stepNow()->getSubItems()[0]).getIsInherited());
    ASSERT_EQ(document.getUndoStack().size(), 1u);

    // Undo, redo, undo: each undo brings back the inherited step, each redo the overridden one.
    std::shared_ptr<Undo> redo = document.undoLast();
    ASSERT_NE(redo, nullptr);
    EXPECT_TRUE(stepNow()->getIsInherited());
    // A redo is itself an Undo record: running it applies the override again and returns the
    // record that reverses it. That is why undo is called here to redo.
    std::shared_ptr<Undo> undoAgain = redo->undo(document);
    ASSERT_NE(undoAgain, nullptr);
    EXPECT_FALSE(stepNow()->getIsInherited());
    static_cast<void>(undoAgain->undo(document));
    EXPECT_TRUE(stepNow()->getIsInherited());
    EXPECT_EQ(stepChildNames(*stepNow()), std::vector<std::wstring> { L"c1" });
}

// The same command exists for steps and for suites under two different ids, so each container is
// tried with both outcomes of the sheet. The new test goes behind the existing children and brings
// one step named "Step 1" with it.
TEST(StepCommands, AddTestPutsANewTestWithAFirstStepIntoTheStepOrSuiteOnlyOnOk)
{
    struct Case {
        const char* name;
        bool suite;
        SheetOutcome outcome;
    };
    const Case cases[] = {
        { "step, OK", false, SheetOutcome::Ok },
        { "step, Cancel", false, SheetOutcome::Cancel },
        { "suite, OK", true, SheetOutcome::Ok },
        { "suite, Cancel", true, SheetOutcome::Cancel },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SheetTestDocument document;
        ScriptItem* container = nullptr;
        if (c.suite)
            container = &document.add<SuiteItem>(*document.script);
        else
            container = &document.add<Step>(*document.script, L"outer");
        // An existing child makes the position of the new test visible and shows that Cancel and
        // undo leave it alone.
        document.add<Step>(*container, L"old");
        const long containerId = container->getId();
        document.sheets.outcome = c.outcome;
        // Plays the user typing the title. The cast needs the edited item to be a TestItem, which
        // the page id checked below confirms.
        document.sheets.pageApply = [](ScriptItem& item) { static_cast<TestItem&>(item).setTitle(L"Login"); };
        ASSERT_TRUE(runStepCommand(
            document, *container, c.suite ? SuiteItemHandler::COMMAND_ADD_TEST : StepHandler::COMMAND_ADD_TEST));
        ASSERT_EQ(document.sheets.requests.size(), 1u);
        EXPECT_EQ(document.sheets.requests[0].ownPage, TestItemHandler::DESCRIPTION.pageId) << "the new test's sheet";
        if (c.outcome == SheetOutcome::Cancel) {
            EXPECT_EQ(stepChildNames(*container), std::vector<std::wstring> { L"old" });
            EXPECT_TRUE(document.getUndoStack().empty()) << "a cancelled sheet leaves nothing to undo";
            continue;
        }
        ASSERT_EQ(stepChildNames(*container), (std::vector<std::wstring> { L"old", L"test:Login" }));
        const ScriptItem& test = *container->getSubItems().back();
        ASSERT_EQ(stepChildNames(test), std::vector<std::wstring> { L"Step 1" });
        // The new test's first step becomes the current step, so that play continues inside the
        // new test and not where it stood before.
        EXPECT_EQ(document.host.currentStep, test.getSubItems()[0]->getId());
        ASSERT_EQ(document.getUndoStack().size(), 1u);
        static_cast<void>(document.undoLast());
        EXPECT_EQ(stepChildNames(*document.script->find(containerId)), std::vector<std::wstring> { L"old" });
    }
}

// The suite's menu is built from the shared play menu with further entries put in front and
// behind. The order is checked by position, so an entry added among the first six needs a change
// here too.
TEST(StepCommands, SuiteMenuPutsItsOwnEntriesAroundPlayAndOtherNodesKeepThePlainOne)
{
    test::SheetTestDocument document;
    auto& suite = document.add<SuiteItem>(*document.script);
    const std::optional<MenuEntries> menu = document.factory->createHandler(suite)->createPopupMenu({});
    ASSERT_TRUE(menu);
    ASSERT_GE(menu->size(), 6u);
    // The id 0 in the fourth place belongs to the separator, whose kind is checked after the loop.
    const std::vector<unsigned> expected { SuiteItemHandler::COMMAND_PLAY_WHOLE_SUITE, itemcommands::SET_PLAY_POSITION,
        itemcommands::PLAY, 0, SuiteItemHandler::COMMAND_ADD_TEST, itemcommands::SAVE_AS_TOOL };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ((*menu)[i].id, expected[i]) << i;
    EXPECT_EQ((*menu)[3].kind, MenuEntry::Kind::Separator);
    // Menu 4 itself stays the plain play menu that other nodes show.
    EXPECT_EQ(loadItemMenu(4)->size(), 1u);
}

// The test takes over the step's name as its title, its place between a and b, and its children.
// The check covers the script, the mapping from ids to handlers and the shown tree, since the
// conversion touches each of them.
TEST(StepCommands, ConvertToTestPutsATestWithTheStepsChildrenInItsPlaceAndUndoBringsTheStepBack)
{
    test::SheetTestDocument document;
    auto& outer = document.add<Step>(*document.script, L"outer");
    document.add<Step>(outer, L"a");
    auto& login = document.add<Step>(outer, L"Login");
    auto& c1 = document.add<Step>(login, L"c1");
    document.add<Step>(c1, L"deep");
    document.add<Step>(login, L"c2");
    document.add<Step>(outer, L"b");
    const long loginId = login.getId();
    const long c1Id = c1.getId();
    // The nodes must exist before the command runs; otherwise there would be no handler for the
    // step whose removal could be checked below.
    document.build();

    ASSERT_TRUE(runStepCommand(document, login, StepHandler::COMMAND_CONVERT_TO_TEST));
    EXPECT_EQ(stepChildNames(outer), (std::vector<std::wstring> { L"a", L"test:Login", L"b" }));
    const ScriptItem& test = *outer.getSubItems()[1];
    EXPECT_EQ(stepChildNames(test), (std::vector<std::wstring> { L"c1", L"c2" }));
    EXPECT_EQ(document.script->find(loginId), nullptr);
    // The step's id must vanish from the factory as well as from the script, or a later lookup
    // would reach a handler for an item that is gone.
    EXPECT_EQ(document.factory->getHandler(loginId), nullptr);
    EXPECT_EQ(document.sheets.modifiedCount, 1);
    // The moved children get their nodes under the test's node, each mapped once.
    document.refresh();
    ItemHandler* testHandler = document.factory->getHandler(test.getId());
    ASSERT_NE(testHandler, nullptr);
    ItemHandler* c1Handler = document.factory->getHandler(c1Id);
    ASSERT_NE(c1Handler, nullptr);
    // It is not enough that c1 has a node: its parent must be the new test's node, not the place
    // the old step had.
    EXPECT_EQ(document.tree.getParent(c1Handler->getTreeItem()), testHandler->getTreeItem());

    ASSERT_EQ(document.getUndoStack().size(), 1u);
    static_cast<void>(document.undoLast());
    document.refresh();
    EXPECT_EQ(
        stepChildNames(*document.script->find(outer.getId())), (std::vector<std::wstring> { L"a", L"Login", L"b" }));
    const auto* restored = dynamic_cast<Step*>(document.script->find(loginId));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(stepChildNames(*restored), (std::vector<std::wstring> { L"c1", L"c2" }));
    // The undo must restore deeper levels too, so the grandchild under c1 is checked as well.
    EXPECT_EQ(stepChildNames(*restored->getSubItems()[0]), std::vector<std::wstring> { L"deep" });
}

} // namespace
