// Undo records of the script tree taken back and redone: snapshots, deletions of added items and
// the enabled state.
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/tree/DeleteUndo.h"
#include "app/tree/DisablerToggler.h"
#include "app/tree/ItemHandler.h"
#include "app/tree/RestoreUndo.h"
#include "core/browser/Response.h"
#include "core/engine/Increment.h"
#include "core/engine/ResponsesItem.h"
#include "base/Text.h"
#include "core/engine/Step.h"
#include "core/engine/TestItem.h"
#include "tests/app/TreeTestDocument.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// A step of three requests, each with a parameter.
struct StepOfThree {
    // The script owns the items; this struct keeps a bare reference and pointers to them. Once a
    // request is deleted its pointer must not be used, so tests that delete take the id first and
    // look the item up again.
    explicit StepOfThree(TreeTestDocument& document)
        : step(document.add<Step>(*document.script, L"S"))
    {
        for (int i = 0; i < 3; ++i) {
            auto& request = document.add<Request>(step);
            request.setPath(L"/" + std::to_wstring(i));
            // The value carries characters that XML has to escape, so a round trip that mishandles
            // them changes the item: i = 1 gives the value "v & <1>".
            document.add<Parameter>(request, L"n", L"v & <" + std::to_wstring(i) + L">", true, 2);
            requests.push_back(&request);
        }
    }
    Step& step;
    std::vector<Request*> requests;
};

// Goes through delete, undo, redo and undo again, comparing the script's bytes with one of two
// recorded states after each step: original, deleted, original, deleted, original.
TEST(UndoRecords, DeletedChildComesBackInItsPlaceAndRedoUndoIsByteIdentical)
{
    // The first and the last place are tried. With index 0 two requests remain after the deletion,
    // so a restore that merely appended would put the item at 2 and fail the findChild() check.
    for (const std::size_t index : { std::size_t { 0 }, std::size_t { 2 } }) {
        SCOPED_TRACE(index);
        TreeTestDocument document;
        StepOfThree items(document);
        document.build();
        const auto original = archiveOf(*document.script);
        // The id is read while the request still exists; from the deletion on it is the one handle
        // that leads to the item, in the script and in the factory alike.
        const long id = items.requests[index]->getId();

        ItemHandler* handler = document.factory->getHandler(id);
        ASSERT_TRUE(handler->deleteItem(document.tree, true));
        EXPECT_EQ(document.script->find(id), nullptr);
        // The handler has to go with its item, or the factory would keep a handler that watches a
        // destroyed object.
        EXPECT_EQ(document.factory->getHandler(id), nullptr);
        ASSERT_EQ(document.getUndoStack().size(), 1u);
        const auto deleted = archiveOf(*document.script);

        auto redo = document.undo();
        ASSERT_EQ(redo.size(), 1u);
        ASSERT_NE(dynamic_cast<DeleteUndo*>(redo[0].get()), nullptr);
        ASSERT_NE(document.script->find(id), nullptr);
        EXPECT_EQ(items.step.findChild(id), index);
        EXPECT_EQ(archiveOf(*document.script), original);
        EXPECT_NE(document.factory->getHandler(id), nullptr) << "the refresh made its node";

        // Inverses alternate in kind: undoing the deletion gave a DeleteUndo, and running that
        // gives a RestoreUndo, which can bring the item back once more.
        auto undoAgain = document.replay(redo[0]);
        ASSERT_NE(dynamic_cast<RestoreUndo*>(undoAgain.get()), nullptr);
        EXPECT_EQ(document.script->find(id), nullptr);
        EXPECT_EQ(archiveOf(*document.script), deleted);

        document.replay(undoAgain);
        EXPECT_EQ(archiveOf(*document.script), original);
        // The dump shows the label, then the image number in brackets, indented by depth. It also
        // pins the order of the nodes, which the byte comparison of the script can't show.
        EXPECT_EQ(document.tree.dump(),
            L"S[0]\n  http://host/0[14]\n    n=v & <0>[4]\n  /1[14]\n    n=v & <1>[4]\n"
            L"  /2[14]\n    n=v & <2>[4]\n");
    }
}

TEST(UndoRecords, RestoringAnEditedItemGivesTheEditBackOnRedo)
{
    TreeTestDocument document;
    StepOfThree items(document);
    document.build();
    const auto original = archiveOf(*document.script);
    const auto originalXml = xmlOf(*document.script);
    // The snapshot has to be taken before the edits, since it is the state that undo goes back to.
    // It covers the whole subtree: the changed host of the second request comes back with the
    // step, though no record was made for that request.
    document.addUndo(std::make_shared<RestoreUndo>(&items.step, Undo::Chained::No));
    items.step.setName(L"Renamed");
    items.requests[1]->setHost(L"changed.org");
    const auto edited = archiveOf(*document.script);

    auto redo = document.undo();
    ASSERT_EQ(redo.size(), 1u);
    // The reference from before the undo is used again, so the test relies on the restore keeping
    // the step object in place.
    EXPECT_EQ(items.step.getName(), L"S");
    EXPECT_EQ(xmlOf(*document.script), originalXml);
    EXPECT_EQ(archiveOf(*document.script), original);
    EXPECT_EQ(document.tree.getText(document.factory->getTreeItemForId(items.step.getId())), L"S");

    // The inverse must have captured the edited state at the moment of the undo, as nothing else
    // still holds the new name and host.
    auto undo = document.replay(redo[0]);
    EXPECT_EQ(items.step.getName(), L"Renamed");
    EXPECT_EQ(archiveOf(*document.script), edited);
    document.replay(undo);
    EXPECT_EQ(archiveOf(*document.script), original);
}

// The fields few items set live in parts made on the first value: undoing an edit gives back the
// value the item had, or none, whichever way the part went meanwhile.
TEST(UndoRecords, UndoGivesRarelySetFieldsBackEachOnItsOwn)
{
    struct Case {
        const char* name;
        std::function<void(Request&, const std::wstring&)> set;
        std::function<std::wstring(const Request&)> get;
    };
    const Case cases[] = {
        { "item name", [](Request& r, const std::wstring& v) { r.setItemName(v); },
            [](const Request& r) { return r.getItemName(); } },
        { "documentation", [](Request& r, const std::wstring& v) { r.setDocumentation(v); },
            [](const Request& r) { return r.getDocumentation(); } },
        { "target window", [](Request& r, const std::wstring& v) { r.setTargetWindow(v); },
            [](const Request& r) { return r.getTargetWindow(); } },
        { "source location", [](Request& r, const std::wstring& v) { r.setSourceLocation(v); },
            [](const Request& r) { return r.getSourceLocation(); } },
        { "error filter", [](Request& r, const std::wstring& v) { r.setErrorFilter(v); },
            [](const Request& r) { return r.getErrorFilter(); } },
        { "label", [](Request& r, const std::wstring& v) { r.setLabel(v); },
            [](const Request& r) { return r.getLabel(Request::Substitute::No); } },
    };
    // Before the edit, after it.
    const std::pair<std::wstring, std::wstring> edits[] = { { L"", L"set" }, { L"was", L"" }, { L"was", L"now" } };
    // Six fields with three edits each give eighteen runs, each on its own document, so no value
    // leaks from one into the next. The edits set a field that was empty, clear one that was set,
    // and replace one value by another.
    for (const Case& c : cases) {
        for (const auto& [before, after] : edits) {
            SCOPED_TRACE(testing::Message() << c.name << " '" << toUtf8(before) << "' -> '" << toUtf8(after) << "'");
            TreeTestDocument document;
            StepOfThree items(document);
            Request& request = *items.requests[1];
            c.set(request, before);
            document.build();
            const auto original = archiveOf(*document.script);
            // The record is made between the two set() calls. For 'was' -> '' it therefore holds
            // "was", although the live item has no value left when the undo runs.
            document.addUndo(std::make_shared<RestoreUndo>(&request, Undo::Chained::No));
            c.set(request, after);
            // Without this check a setter that ignored the new value would let the test pass: the
            // field would still hold the old value after the undo.
            ASSERT_EQ(c.get(request), after);

            ASSERT_EQ(document.undo().size(), 1u);
            auto* restored = dynamic_cast<Request*>(document.script->find(request.getId()));
            ASSERT_NE(restored, nullptr);
            EXPECT_EQ(c.get(*restored), before);
            EXPECT_EQ(archiveOf(*document.script), original);
        }
    }
}

// The parent of a deleted item is itself deleted before the undo, so the record has no place to
// put its item. It must then give no inverse and leave the script as it was.
TEST(UndoRecords, RestoreFailsQuietlyWhenTheParentIsGone)
{
    TreeTestDocument document;
    auto& outer = document.add<Step>(*document.script, L"outer");
    auto& inner = document.add<Step>(outer, L"inner");
    auto& leaf = document.add<Increment>(inner);
    document.build();
    ASSERT_TRUE(document.factory->getHandler(leaf.getId())->deleteItem(document.tree, true));
    // With false the deletion leaves no undo record. The stack still holds just the leaf's record,
    // whose parent is now gone; a record for the inner step would be undone first and bring that
    // parent back.
    ASSERT_TRUE(document.factory->getHandler(inner.getId())->deleteItem(document.tree, false));
    const auto before = archiveOf(*document.script);
    auto redo = document.undo(); // logs "Unable to restore item %d : expected parent %d not found in script"
    // undo() collects non-null inverses only, so an empty list means that the record returned
    // null.
    EXPECT_TRUE(redo.empty());
    EXPECT_EQ(archiveOf(*document.script), before);
    // The leaf must not end up under the nearest surviving ancestor either.
    EXPECT_EQ(outer.getChildCount(), 0u);
}

// A step with a recorded response below it is deleted and restored. The deletion's snapshot holds
// the step and its request, but the response is not part of it and does not come back.
TEST(UndoRecords, SnapshotLeavesRecordedResponsesOut)
{
    TreeTestDocument document;
    auto& step = document.add<Step>(*document.script, L"S");
    auto& request = document.add<Request>(step);
    auto& responses = document.add<ResponsesItem>(request, ResponsesItem::TYPE_RESPONSES);
    document.add<Response>(responses, std::string("page"), 120);
    document.build();
    const long stepId = step.getId();
    const long requestId = request.getId();
    ASSERT_TRUE(document.factory->getHandler(stepId)->deleteItem(document.tree, true));
    document.undo();
    ScriptItem* restored = document.script->find(stepId);
    ASSERT_NE(restored, nullptr);
    int found = 0;
    // Held in a std::function because the lambda calls itself for the children. The comparison
    // adds 1 for each Response and 0 for other items, at whatever depth they are.
    const std::function<void(const ScriptItem&)> count = [&](const ScriptItem& item) {
        found += dynamic_cast<const Response*>(&item) != nullptr;
        for (const auto& child : item.getSubItems())
            count(*child);
    };
    count(*restored);
    EXPECT_EQ(found, 0);
    // The request has to be there, or a count of zero could just mean that the step came back
    // without its children.
    EXPECT_NE(restored->find(requestId), nullptr);
}

TEST(UndoRecords, UndoingAnAddedItemRemovesItsNodeAndObject)
{
    TreeTestDocument document;
    auto& step = document.add<Step>(*document.script, L"S");
    document.build();
    const auto before = archiveOf(*document.script);
    auto& added = document.add<Increment>(step);
    const long id = added.getId();
    // A DeleteUndo is the record for an addition: undoing it removes the item with this id. It is
    // put on the stack by hand because add() makes no record.
    document.getUndoStack().push_back(std::make_shared<DeleteUndo>(id, Undo::Chained::No));
    // The tree was built before the item was added, so this refresh is what gives the item its
    // node; without it the test would not cover the removal of a node.
    document.refresh();
    ASSERT_NE(document.factory->getTreeItemForId(id), nullptr);

    auto redo = document.undo();
    EXPECT_EQ(document.script->find(id), nullptr);
    EXPECT_EQ(document.factory->getHandler(id), nullptr);
    EXPECT_EQ(document.tree.dump(), L"S[0]\n");
    EXPECT_EQ(archiveOf(*document.script), before);
    ASSERT_EQ(redo.size(), 1u);
    document.replay(redo[0]);
    // The redo restores the item under its old id, so other records that name the id still find
    // it.
    EXPECT_NE(document.script->find(id), nullptr);
    EXPECT_NE(document.factory->getTreeItemForId(id), nullptr);
}

// Here build() is never called, so no handler exists for the item when the record runs. The record
// must remove the item from the script without the help of a handler.
TEST(UndoRecords, AddedItemWithoutNodeIsRemovedAllTheSame)
{
    TreeTestDocument document;
    auto& step = document.add<Step>(*document.script, L"S");
    auto& added = document.add<Increment>(step);
    const long id = added.getId();
    document.getUndoStack().push_back(std::make_shared<DeleteUndo>(id, Undo::Chained::No));
    auto redo = document.undo(); // no tree built: no handler
    EXPECT_EQ(document.script->find(id), nullptr);
    ASSERT_EQ(redo.size(), 1u);
    document.replay(redo[0]);
    EXPECT_NE(document.script->find(id), nullptr);
}

TEST(UndoRecords, ToggledTwiceAndUndoneTwiceRestoresTheFirstState)
{
    TreeTestDocument document;
    auto& step = document.add<Step>(*document.script, L"S");
    document.build();
    for (int i = 0; i < 2; ++i) {
        step.setDisabled(!step.getDisabled());
        // The record is given the id alone and no state, so it can be made after the change:
        // undoing it flips whatever state it finds. The step goes from enabled to disabled to
        // enabled here, and the two undos walk the same way back.
        document.addUndo(std::make_shared<DisablerToggler>(step.getId()));
    }
    EXPECT_FALSE(step.getDisabled());
    auto first = document.undo();
    EXPECT_TRUE(step.getDisabled());
    // The refresh within undo() must reach the node too: the step shows image 0 in the dumps of
    // enabled steps and 69 while it is disabled.
    EXPECT_EQ(document.tree.getImage(document.factory->getTreeItemForId(step.getId())), 69);
    auto second = document.undo();
    EXPECT_FALSE(step.getDisabled());
    ASSERT_EQ(first.size(), 1u);
    ASSERT_NE(dynamic_cast<DisablerToggler*>(first[0].get()), nullptr);
    // The step is enabled again at this point, so replaying the first inverse flips it to
    // disabled.
    document.replay(first[0]);
    EXPECT_TRUE(step.getDisabled());
}

TEST(UndoRecords, ChainedRecordsAreUndoneTogether)
{
    TreeTestDocument document;
    auto& a = document.add<Step>(*document.script, L"A");
    auto& b = document.add<Step>(*document.script, L"B");
    document.build();
    document.addUndo(std::make_shared<RestoreUndo>(&a, Undo::Chained::No));
    a.setName(L"A2");
    // The second record is chained to the one beneath it. undo() pops B's record, sees that it is
    // chained and goes on to A's, which is unchained and ends the command with the stack empty.
    document.addUndo(std::make_shared<RestoreUndo>(&b, Undo::Chained::Yes));
    b.setName(L"B2");
    auto redo = document.undo();
    EXPECT_EQ(a.getName(), L"A");
    EXPECT_EQ(b.getName(), L"B");
    ASSERT_EQ(redo.size(), 2u);
    // Inverses come in the order of undoing, so B's is first. Each keeps the flag of the record it
    // came from.
    EXPECT_TRUE(redo[0]->isChained());
    EXPECT_FALSE(redo[1]->isChained());
    EXPECT_TRUE(document.getUndoStack().empty());
}

TEST(UndoRecords, EmptyRecordRestoresNothing)
{
    TreeTestDocument document;
    const auto before = archiveOf(*document.script);
    auto record = std::make_shared<RestoreUndo>(nullptr, Undo::Chained::No);
    // The record is run directly, since undo() on the document would drop the null result that is
    // checked here.
    EXPECT_EQ(record->undo(document), nullptr);
    EXPECT_EQ(archiveOf(*document.script), before);
}

TEST(UndoRecords, UndoneEditOfATemplatedTestKeepsItsInheritedStepsOutOfTheSavedScript)
{
    const TempDir dir;
    const std::filesystem::path file = dir.file("base.oxt");
    {
        // The source document ends with this block, so the inherited steps can reach the cases
        // below through the template file alone.
        TestDocument source;
        TestItem base(&source, L"Base");
        base.addItem(std::make_unique<Step>(&source, L"InheritedOne"));
        base.addItem(std::make_unique<Step>(&source, L"InheritedTwo"));
        base.writeTemplate(file);
    }
    enum class Edit { TestChanged, TestDeleted, ScriptChanged };
    struct Case {
        const char* name;
        Edit edit;
    };
    const Case cases[] = {
        { "snapshot of the test, then changed", Edit::TestChanged },
        { "the test deleted", Edit::TestDeleted },
        { "snapshot of the whole script, then changed", Edit::ScriptChanged },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeTestDocument document;
        auto& test = document.add<TestItem>(*document.script, L"Login");
        auto& own = document.add<Step>(test, L"OwnStep");
        test.setTemplate(fromUtf8(file.string()));
        const long testId = test.getId();
        const long ownId = own.getId();
        document.build();
        const std::string saved = xmlOf(*document.script);
        // If the inherited names were in the saved text already, the comparison at the end would
        // still match after a restore that had turned inherited steps into own ones.
        ASSERT_EQ(saved.find("InheritedOne"), std::string::npos) << "the fixture saves placeholders";

        switch (c.edit) {
        case Edit::TestChanged:
            document.addUndo(std::make_shared<RestoreUndo>(&test, Undo::Chained::No));
            test.setTitle(L"Changed");
            // Removing the test's own step changes the child list, so the undo has to rebuild the
            // mix of own and inherited steps and not just put back a title.
            static_cast<void>(test.removeItem(ownId));
            break;
        case Edit::TestDeleted:
            ASSERT_TRUE(document.factory->getHandler(testId)->deleteItem(document.tree, true));
            break;
        case Edit::ScriptChanged:
            // The snapshot is of the root, so the templated test is restored as a descendant and
            // not as the recorded item itself.
            document.addUndo(std::make_shared<RestoreUndo>(document.script, Undo::Chained::No));
            static_cast<void>(test.removeItem(ownId));
            break;
        }
        ASSERT_EQ(document.undo().size(), 1u);

        // Looked up by id, because in the deletion case the reference to the test no longer leads
        // to an object.
        const auto* restored = dynamic_cast<TestItem*>(document.script->find(testId));
        ASSERT_NE(restored, nullptr);
        ASSERT_EQ(restored->getSubItems().size(), 3u);
        std::vector<bool> inherited;
        for (const auto& child : restored->getSubItems())
            inherited.push_back(static_cast<const Step&>(*child).getIsInherited());
        // The own step comes first, followed by the two from the template. The inherited marks
        // must survive the restore: they set the template's steps apart from the test's own.
        EXPECT_EQ(inherited, (std::vector<bool> { false, true, true }));
        EXPECT_EQ(xmlOf(*document.script), saved);
    }
}

} // namespace
