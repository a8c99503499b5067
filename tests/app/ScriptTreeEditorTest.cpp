// The script tree's editing without a window: clipboard payloads, the multi-selection, deleting,
// cutting, pasting and dropping with their undo records, and what a drag leaves behind.
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/loadtest/ThreadItem.h"
#include "app/tree/RestoreUndo.h"
#include "app/tree/ScriptItemData.h"
#include "app/tree/ScriptTreeEditor.h"
#include "core/engine/Step.h"
#include "tests/app/TreeTestDocument.h"
#include "tests/app/handlers/SheetTestDocument.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

using DropEffect = ScriptTreeEditor::DropEffect;
using DragResult = ScriptTreeEditor::DragResult;

// Two top-level steps: "A" with requests /a0 /a1 /a2 and "B" with /b0, shown in a memory tree.
struct TwoSteps {
    // Members are built in declaration order, so the document stands before the steps are added to
    // it, and the editor comes last because it takes the document, its tree and its host. The
    // requests are added to the script directly; only the closing rebuild() gives them nodes,
    // without which node() and select() would have nothing to find.
    TwoSteps()
        : a(document.add<Step>(*document.script, L"A"))
        , b(document.add<Step>(*document.script, L"B"))
        , editor(document, document, document.tree, document.host)
    {
        for (int i = 0; i < 3; ++i)
            as.push_back(&request(a, L"/a" + std::to_wstring(i)));
        bs.push_back(&request(b, L"/b0"));
        editor.rebuild();
    }
    // Gives each request one parameter whose value is its own path, so that copying or archiving a
    // request also has to carry a child. The paste test relies on that count of one.
    Request& request(ScriptItem& parent, const std::wstring& path)
    {
        auto& added = document.add<Request>(parent);
        added.setPath(path);
        document.add<Parameter>(added, L"n", path, true, 2);
        return added;
    }
    // Looks the node up by the item's id on each call, so it follows a tree that has been rebuilt
    // or refreshed. It yields nullptr for an item the editor has not shown yet.
    TreeNode node(const ScriptItem& item) const { return document.factory->getTreeItemForId(item.getId()); }
    void select(const ScriptItem& item) { document.tree.select(node(item)); }
    void mark(const ScriptItem& item) { editor.toggleMultiSelect(*document.factory->getHandler(item.getId())); }
    // The paths of a step's requests in order.
    static std::vector<std::wstring> paths(const ScriptItem& step)
    {
        // Children that are not requests are skipped, so a step holding only a timer would give an
        // empty list here.
        std::vector<std::wstring> result;
        for (const auto& child : step.getSubItems())
            if (const auto* request = dynamic_cast<const Request*>(child.get()))
                result.push_back(request->getPath());
        return result;
    }

    // Must stay the first member: a, b and the request pointers refer to items inside it, and the
    // editor, declared last, is destroyed before it.
    TreeTestDocument document;
    Step& a;
    Step& b;
    std::vector<Request*> as;
    std::vector<Request*> bs;
    ScriptTreeEditor editor;
};

TEST(ScriptTreeEditor, MultiSelectionPickedOutOfOrderIsCopiedInSiblingOrderAndPastedIntoAnotherDocument)
{
    TwoSteps source;
    // The plainly selected a1 is not part of getMultiSelection(), which lists just the marked a0
    // and a2. copy() joins both, and although the picking order was a1, a2, a0 the payload holds
    // a0, a1, a2.
    source.select(*source.as[1]);
    source.mark(*source.as[2]);
    source.mark(*source.as[0]);
    EXPECT_EQ(source.editor.getMultiSelection(), (std::vector<long> { source.as[0]->getId(), source.as[2]->getId() }));
    const std::optional<ScriptItemData> data = source.editor.copy();
    ASSERT_TRUE(data);

    // A second document with the same layout, so items that still belonged to the source would
    // fail the lookups below. With b0 selected, the paste goes into B right after it.
    TwoSteps target;
    target.select(*target.bs[0]);
    ASSERT_TRUE(target.editor.paste(data->bytes));
    EXPECT_EQ(TwoSteps::paths(target.b), (std::vector<std::wstring> { L"/b0", L"/a0", L"/a1", L"/a2" }));
    // Fresh items of the target, each with its parameter and its own node.
    for (std::size_t i = 1; i < target.b.getSubItems().size(); ++i) {
        // Index 0 is the target's own /b0; the loop covers the three pasted requests behind it.
        const ScriptItem& pasted = *target.b.getSubItems()[i];
        EXPECT_EQ(pasted.getChildCount(), 1u);
        EXPECT_NE(target.node(pasted), nullptr);
        EXPECT_EQ(target.document.findCachedItem(pasted.getId()), &pasted);
    }
    // Three items came in with one paste, yet they make a single record, so the one undo() leaves
    // B with /b0 alone.
    ASSERT_EQ(target.document.getUndoStack().size(), 1u);
    target.document.undo();
    EXPECT_EQ(TwoSteps::paths(target.b), (std::vector<std::wstring> { L"/b0" }));
}

TEST(ScriptTreeEditor, PayloadsThatAreNoValidItemsAreRefusedWithoutChange)
{
    TwoSteps tree;
    tree.select(*tree.as[0]);
    // Comparing the archived bytes of the whole script notices a change in any archived item, not
    // only in the ones a case touches.
    const auto before = archiveOf(*tree.document.script);
    std::vector<std::uint8_t> valid = tree.editor.copy()->bytes;
    // Cut at half its length, the payload starts like a valid one and ends before its data is
    // complete.
    std::vector<std::uint8_t> truncated(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() / 2));
    std::vector<std::uint8_t> bigCount = valid;
    // The first four bytes become FF FF FF 7F, which read as a little-endian 32-bit count is
    // 0x7FFFFFFF, or 2147483647 items, while the payload still holds just one request.
    bigCount[0] = 0xFF;
    bigCount[1] = 0xFF;
    bigCount[2] = 0xFF;
    bigCount[3] = 0x7F;
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases {
        { "empty", {} },
        { "text from another program", { 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd' } },
        { "truncated", truncated },
        { "count beyond the payload", bigCount },
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // The reader is asked directly first, then through both of its users, paste and drop.
        // Below a1 is a place where a request may be dropped, so the drop's refusal has to come
        // from the bytes and not from the position.
        EXPECT_TRUE(readScriptItems(tree.document, bytes).empty());
        EXPECT_FALSE(tree.editor.paste(bytes));
        EXPECT_FALSE(tree.editor.drop(bytes, DropEffect::Copy, tree.node(*tree.as[1]), DropPosition::After));
        EXPECT_EQ(archiveOf(*tree.document.script), before);
        EXPECT_TRUE(tree.document.getUndoStack().empty());
    }
}

TEST(ScriptTreeEditor, DeletingAndCuttingTheSelectionWithSiblingsIsOneUndo)
{
    for (const bool cut : { false, true }) {
        SCOPED_TRACE(cut ? "cut" : "delete");
        // Each way of removing gets a fresh tree, so the second starts with an empty undo stack
        // and the count of one record holds for both.
        TwoSteps tree;
        const auto original = archiveOf(*tree.document.script);
        tree.select(*tree.as[0]);
        tree.mark(*tree.as[1]);
        tree.mark(*tree.as[2]);
        // The unbraced branches are fine with these macros: GoogleTest guards their inner if and
        // else, so the else below belongs to `if (cut)`.
        if (cut)
            ASSERT_TRUE(tree.editor.cut());
        else
            ASSERT_TRUE(tree.editor.deleteSelection());
        EXPECT_TRUE(tree.a.getSubItems().empty());
        EXPECT_EQ(tree.document.tree.getChildren(tree.node(tree.a)).size(), 0u);
        // All three requests are gone, so A has no child left that could take over the selection.
        EXPECT_EQ(tree.document.tree.getSelection(), tree.node(tree.a)) << "the parent is selected";
        ASSERT_EQ(tree.document.getUndoStack().size(), 1u);
        tree.document.undo();
        EXPECT_EQ(archiveOf(*tree.document.script), original);
        EXPECT_EQ(tree.document.tree.getChildren(tree.node(tree.a)).size(), 3u);
    }
}

TEST(ScriptTreeEditor, DropChecksFollowTheTreeRules)
{
    TwoSteps tree;
    auto& thread = tree.document.add<ThreadItem>(*tree.document.script);
    // The thread item was added after the fixture's rebuild(), so the tree learns of it only
    // through this refresh.
    tree.editor.refresh();
    // The items are held by reference, so the cases are valid only as long as the tree above. The
    // expected value is an int to match the editor's drop constants.
    struct Case {
        const char* name;
        ScriptItem& item;
        DropEffect effect;
        ScriptItem& target;
        DropPosition position;
        int expected;
    };
    // Moving A beside its own request would place it inside itself, while a copy is a new item and
    // may go there. The position matters as much as the target: a request above B would land among
    // the top-level steps and is refused, but below B it goes into the step.
    const Case cases[] {
        { "step moved into its own request", tree.a, DropEffect::Move, *tree.as[1], DropPosition::After,
            ScriptTreeEditor::NO_DROP },
        { "step copied into its own request", tree.a, DropEffect::Copy, *tree.as[1], DropPosition::After,
            ScriptTreeEditor::DROP_AFTER },
        { "thread item above a top-level step", thread, DropEffect::Move, tree.b, DropPosition::Before,
            ScriptTreeEditor::NO_DROP },
        { "request above a top-level step", *tree.as[0], DropEffect::Move, tree.b, DropPosition::Before,
            ScriptTreeEditor::NO_DROP },
        { "request below a top-level step goes into it", *tree.as[0], DropEffect::Move, tree.b, DropPosition::After,
            ScriptTreeEditor::DROP_AFTER },
        { "step above another step", tree.b, DropEffect::Move, tree.a, DropPosition::Before,
            ScriptTreeEditor::DROP_BEFORE },
        { "item onto itself", tree.b, DropEffect::Move, tree.b, DropPosition::After, ScriptTreeEditor::NO_DROP },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // getDropType only answers and moves nothing, so one tree serves all cases.
        EXPECT_EQ(tree.editor.getDropType(c.item, c.effect, tree.node(c.target), c.position), c.expected);
    }
    // Empty space drops into the current step, when there is one other than the item.
    EXPECT_EQ(tree.editor.getDropType(*tree.as[0], DropEffect::Copy, nullptr, DropPosition::After),
        ScriptTreeEditor::NO_DROP);
    tree.document.host.currentStep = tree.b.getId();
    EXPECT_EQ(tree.editor.getDropType(*tree.as[0], DropEffect::Copy, nullptr, DropPosition::After),
        ScriptTreeEditor::DROP_AFTER);
}

// A drag of a0 (with a1 marked) from step A, dropped in the same tree at `target`, ending as a move.
void dragAndDrop(TwoSteps& tree, ScriptItem& target, DropPosition position)
{
    // The order matters: the selection and the mark decide what beginDrag packs, so a0 and a1 both
    // travel although the drag starts on a0's node. drop() then places them, and finishDrag(Move)
    // closes the drag; it is also the step that removes the dragged items when they were taken
    // elsewhere.
    tree.select(*tree.as[0]);
    tree.mark(*tree.as[1]);
    const std::optional<ScriptItemData> data = tree.editor.beginDrag(tree.node(*tree.as[0]));
    // A fatal failure leaves only this helper, not the test that called it, which then goes on to
    // its own comparisons.
    ASSERT_TRUE(data);
    EXPECT_TRUE(tree.editor.isDragging());
    ASSERT_TRUE(tree.editor.drop(data->bytes, DropEffect::Move, tree.node(target), position));
    tree.editor.finishDrag(DragResult::Move);
    EXPECT_FALSE(tree.editor.isDragging());
}

TEST(ScriptTreeEditor, MovesWithinAParentAndToAnotherAreEachOneUndo)
{
    struct Case {
        const char* name;
        bool otherParent;
        std::vector<std::wstring> a;
        std::vector<std::wstring> b;
        std::size_t records;
    };
    // From a0, a1, a2 the first two go below a2, giving a2, a0, a1 with one record. Dropped below
    // b0 they leave A with a2 alone, and the change to two steps takes two records.
    const Case cases[] {
        { "same parent", false, { L"/a2", L"/a0", L"/a1" }, { L"/b0" }, 1 },
        { "other parent", true, { L"/a2" }, { L"/b0", L"/a0", L"/a1" }, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoSteps tree;
        const auto original = archiveOf(*tree.document.script);
        dragAndDrop(tree, c.otherParent ? static_cast<ScriptItem&>(*tree.bs[0]) : *tree.as[2], DropPosition::After);
        EXPECT_EQ(TwoSteps::paths(tree.a), c.a);
        EXPECT_EQ(TwoSteps::paths(tree.b), c.b);
        EXPECT_EQ(tree.document.getUndoStack().size(), c.records);
        // A single undo() has to empty the stack even where there were two records, which works
        // only if the second is chained to the first.
        tree.document.undo();
        EXPECT_TRUE(tree.document.getUndoStack().empty()) << "one Undo takes the whole move back";
        EXPECT_EQ(archiveOf(*tree.document.script), original);
    }
}

TEST(ScriptTreeEditor, MoveThatEndsOutsideTheTreeNeverChainsToAnEarlierEdit)
{
    TwoSteps tree;
    // An unrelated, earlier edit: b0 deleted.
    tree.select(*tree.bs[0]);
    ASSERT_TRUE(tree.editor.deleteSelection());
    const auto afterEdit = archiveOf(*tree.document.script);

    tree.select(*tree.as[0]);
    // Only a0 travels, as nothing is marked, and the payload itself is not needed because no drop
    // happens in this tree.
    ASSERT_TRUE(tree.editor.beginDrag(tree.node(*tree.as[0])));
    tree.editor.finishDrag(DragResult::Move); // taken by another program
    EXPECT_EQ(TwoSteps::paths(tree.a), (std::vector<std::wstring> { L"/a1", L"/a2" }));
    // The two records are the deletion of b0 and the removal of a0. In a move between steps the
    // last record chains to the one before it; here that one is unrelated, and chaining would
    // bring b0 back as well.
    ASSERT_EQ(tree.document.getUndoStack().size(), 2u);
    EXPECT_FALSE(tree.document.getUndoStack().back()->isChained());

    tree.document.undo();
    EXPECT_EQ(archiveOf(*tree.document.script), afterEdit) << "the earlier edit stays";
    EXPECT_EQ(tree.document.getUndoStack().size(), 1u);
}

TEST(ScriptTreeEditor, ShiftRangeSelectsSiblingsOnlyAndKeysGrowAndShrinkIt)
{
    TwoSteps tree;
    tree.select(*tree.as[0]);
    EXPECT_FALSE(tree.editor.selectRange(tree.node(*tree.bs[0]))) << "different parents";
    EXPECT_TRUE(tree.editor.getMultiSelection().empty());
    // The range runs from the selected a0 to a2 and counts both ends, hence three.
    EXPECT_TRUE(tree.editor.selectRange(tree.node(*tree.as[2])));
    EXPECT_EQ(tree.editor.getMultiSelection().size(), 3u);
    EXPECT_TRUE(tree.document.tree.isMarked(tree.node(*tree.as[1])));
    tree.editor.clearMultiSelect();
    EXPECT_FALSE(tree.document.tree.isMarked(tree.node(*tree.as[1])));

    // Starting again from a0, the first step adds a1 and the second a2; a0 itself is not listed.
    // The step back by -1 then drops a2 and leaves a1.
    tree.editor.extendSelection(1);
    tree.editor.extendSelection(1);
    EXPECT_EQ(tree.editor.getMultiSelection(), (std::vector<long> { tree.as[1]->getId(), tree.as[2]->getId() }));
    tree.editor.extendSelection(-1);
    EXPECT_EQ(tree.editor.getMultiSelection(), (std::vector<long> { tree.as[1]->getId() }))
        << "moving back shrinks the run from its far end";
}

TEST(ScriptTreeEditor, PathRefreshRedrawsTheItemsAndTheirAncestorsOnly)
{
    TwoSteps tree;
    // Names set on the items directly do not reach the tree by themselves, so a node's text shows
    // whether the editor has redrawn it.
    tree.as[1]->setItemName(L"named");
    tree.bs[0]->setItemName(L"other");
    auto& added = tree.document.add<Request>(tree.b);
    tree.editor.refreshPaths({ tree.as[1]->getId() });
    // rfind with position 0 can match only at the very start, so a result of 0 means the text
    // begins with "[named] ".
    EXPECT_EQ(tree.document.tree.getText(tree.node(*tree.as[1])).rfind(L"[named] ", 0), 0u);
    EXPECT_EQ(tree.document.tree.getText(tree.node(*tree.bs[0])).find(L"other"), std::wstring::npos)
        << "not on the path";
    EXPECT_EQ(tree.node(added), nullptr) << "no reconciling";
    tree.editor.refresh();
    EXPECT_NE(tree.node(added), nullptr);
    EXPECT_NE(tree.document.tree.getText(tree.node(*tree.bs[0])).find(L"other"), std::wstring::npos);
}

} // namespace

// A toolbox entry dropped on the tree: placed as an ordinary drop would place it (on empty space
// into the recording step), its sheet opened, and one Undo takes it away again. Refused places
// beep and change nothing; an entry that makes no item says so.
TEST(ScriptTreeEditor, ToolboxItemsAreDroppedOpenedAndUndoneInOneStep)
{
    struct Case {
        const char* name;
        const char* className;
        int target; // index into a, as[0..2], b; -1: empty space
        DropPosition position;
        bool recordingStep;
        const char* expectedParent; // "A", "B", or nullptr when nothing is placed
        std::size_t expectedIndex;
        int beeps;
        int messages;
    };
    // Target 1 is a0, so below it is index 1 of A; target 3 is a2, and above it is index 2. B
    // already holds b0, which puts the timer at index 1. A refused place costs one beep, whereas
    // an unknown class gives one message and no beep.
    const Case cases[] {
        { "request below another", "Request", 1, DropPosition::After, false, "A", 1, 0, 0 },
        { "request above another", "Request", 3, DropPosition::Before, false, "A", 2, 0, 0 },
        { "timer on empty space goes to the recording step", "Timer", -1, DropPosition::After, true, "B", 1, 0, 0 },
        { "empty space without a recording step", "Timer", -1, DropPosition::After, false, nullptr, 0, 1, 0 },
        { "thread item above a top-level step", "ThreadItem", 0, DropPosition::Before, false, nullptr, 0, 1, 0 },
        { "entry whose class is gone", "NoSuchItem", 1, DropPosition::After, false, nullptr, 0, 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoSteps tree;
        ScriptedSheetHost sheets;
        // Cancelling the sheet must not take the new item back: the checks below still find it in
        // its step, with one record.
        sheets.outcome = SheetOutcome::Cancel;
        tree.document.host.sheetHost = &sheets;
        auto messages = std::make_shared<KeptMessageTexts>();
        MiscUtils::setMessagePresenter(messages);
        if (c.recordingStep)
            tree.document.host.currentStep = tree.b.getId();
        const ScriptItem* targets[] { &tree.a, tree.as[0], tree.as[1], tree.as[2], &tree.b };
        const TreeNode node = c.target < 0 ? nullptr : tree.node(*targets[c.target]);
        const std::vector<std::uint8_t> before = archiveOf(*tree.document.script);

        ScriptItem* placed = tree.editor.dropToolboxItem(tree.editor.createToolboxItem(c.className), node, c.position);
        // The presenter is set for the whole program, so it is taken back before the first ASSERT,
        // which could leave the test early. The texts stay readable through the test's own shared
        // pointer.
        MiscUtils::setMessagePresenter(nullptr);
        EXPECT_EQ(tree.document.host.beeps, c.beeps);
        EXPECT_EQ(messages->texts.size(), static_cast<std::size_t>(c.messages));
        if (!c.expectedParent) {
            EXPECT_EQ(placed, nullptr);
            EXPECT_EQ(archiveOf(*tree.document.script), before);
            EXPECT_TRUE(tree.document.getUndoStack().empty());
            EXPECT_TRUE(sheets.requests.empty());
            continue;
        }
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(std::string(placed->getRuntimeClass().name), c.className);
        const Step& parent = std::string(c.expectedParent) == "A" ? tree.a : tree.b;
        ASSERT_EQ(placed->getParent(), &parent);
        EXPECT_EQ(parent.indexOf(placed), c.expectedIndex);
        EXPECT_EQ(tree.document.tree.getSelection(), tree.node(*placed)) << "shown and selected";
        ASSERT_EQ(sheets.requests.size(), 1u) << "the new item's sheet opens";
        EXPECT_EQ(sheets.requests[0].item, placed);
        // Placing the item and opening its sheet together report one modification, not two.
        EXPECT_EQ(tree.document.host.modifiedCount, 1);
        ASSERT_EQ(tree.document.getUndoStack().size(), 1u) << "the cancelled sheet adds no record";
        // The undo takes the item out of the script, so `placed` must not be used after this.
        tree.document.undo();
        EXPECT_EQ(archiveOf(*tree.document.script), before);
    }
}
