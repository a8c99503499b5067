#include "core/model/ScriptIterator.h"

#include "core/model/ScriptItem.h"
#include "tests/support/TestDocument.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

using namespace ostrel;
using ostrel::test::TestDocument;

namespace {

// root
//   A
//     A1
//     A2
//       A2a
//   B
//   C
//     C1
class IteratorTree : public ::testing::Test {
protected:
    IteratorTree()
    {
        names[&doc.root()] = "root";
        ScriptItem* a = add(doc.root(), "A");
        add(*a, "A1");
        add(*add(*a, "A2"), "A2a");
        add(doc.root(), "B");
        add(*add(doc.root(), "C"), "C1");
    }

    ScriptItem* add(ScriptItem& parent, const std::string& name)
    {
        ScriptItem* item = parent.addItem(std::make_unique<ScriptItem>(&doc));
        names[item] = name;
        byName[name] = item;
        return item;
    }

    std::string name(ScriptItem* item) { return names.count(item) ? names[item] : "?"; }

    // The current item, then one entry per forward until finished.
    std::vector<std::string> walkForward(ScriptIterator& it)
    {
        std::vector<std::string> seen { name(it.current()) };
        for (int guard = 0; guard < 100; ++guard) {
            it.forward();
            if (it.getFinished())
                return seen;
            seen.push_back(name(it.current()));
        }
        ADD_FAILURE() << "forward never finished";
        return seen;
    }

    std::vector<std::string> walkBack(ScriptIterator& it, int steps)
    {
        std::vector<std::string> seen;
        for (int i = 0; i < steps; ++i) {
            it.reverse();
            seen.push_back(name(it.current()));
        }
        return seen;
    }

    TestDocument doc;
    std::map<ScriptItem*, std::string> names;
    std::map<std::string, ScriptItem*> byName;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(IteratorTree, ForwardWalksPreOrderAndEndsAtTheRoot)
{
    ScriptIterator it(&doc.root());
    EXPECT_EQ(walkForward(it), (Names { "root", "A", "A1", "A2", "A2a", "B", "C", "C1" }));
    EXPECT_TRUE(it.getFinished());
    EXPECT_EQ(it.current(), &doc.root());
    it.forward(); // finished: nothing happens
    EXPECT_TRUE(it.getFinished());
    it.reset();
    EXPECT_FALSE(it.getFinished());
    EXPECT_EQ(walkForward(it).size(), 8u);
}

TEST_F(IteratorTree, ReverseRetracesTheWalkFromTheEnd)
{
    ScriptIterator it(&doc.root());
    it.end();
    EXPECT_EQ(walkBack(it, 9), (Names { "C1", "C", "B", "A2a", "A2", "A1", "A", "root", "root" }));
    // Forward and back again from the middle.
    ASSERT_TRUE(it.seek(byName["A2a"]));
    it.forward();
    EXPECT_EQ(name(it.current()), "B");
    it.reverse();
    EXPECT_EQ(name(it.current()), "A2a");
}

TEST_F(IteratorTree, DepthLimitsTheLevelsWalked)
{
    struct Case {
        int depth;
        Names expected;
    };
    const Case cases[] = {
        { 0, { "root" } },
        { 1, { "root", "A", "B", "C" } },
        { 2, { "root", "A", "A1", "A2", "B", "C", "C1" } },
        { ScriptIterator::ALL_LEVELS, { "root", "A", "A1", "A2", "A2a", "B", "C", "C1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        ScriptIterator it(&doc.root(), c.depth);
        EXPECT_EQ(walkForward(it), c.expected);
    }
    ScriptIterator shallow(&doc.root(), 1);
    shallow.end();
    EXPECT_EQ(walkBack(shallow, 4), (Names { "C", "B", "A", "root" }));
}

TEST_F(IteratorTree, FilterChoosesTheRootsChildrenOnly)
{
    ScriptIterator none(&doc.root(), ScriptIterator::ALL_LEVELS, [](ScriptItem*) { return false; });
    EXPECT_EQ(walkForward(none), Names { "root" });

    // Only A and C pass; their subtrees are walked unfiltered.
    ScriptIterator some(&doc.root(), ScriptIterator::ALL_LEVELS,
        [this](ScriptItem* item) { return item == byName["A"] || item == byName["C"]; });
    EXPECT_EQ(walkForward(some), (Names { "root", "A", "A1", "A2", "A2a", "C", "C1" }));

    // Stepping back does not consult the filter: B, skipped forward, is visited.
    ASSERT_TRUE(some.seek(byName["C"]));
    EXPECT_EQ(walkBack(some, 2), (Names { "B", "A2a" }));
}

TEST_F(IteratorTree, SeekAndClonePositionOnAnyItemBelowTheRoot)
{
    ScriptIterator it(&doc.root());
    ASSERT_TRUE(it.seek(byName["A1"]));
    EXPECT_EQ(name(it.current()), "A1");

    auto copy = it.clone();
    EXPECT_EQ(name(copy->current()), "A1");
    copy->forward();
    EXPECT_EQ(name(copy->current()), "A2");
    EXPECT_EQ(name(it.current()), "A1"); // the original did not move

    ASSERT_TRUE(it.seek(&doc.root()));
    EXPECT_EQ(it.current(), &doc.root());

    // An item outside the root's subtree leaves the cursor at the root.
    ScriptIterator sub(byName["A"]);
    EXPECT_FALSE(sub.seek(byName["C1"]));
    EXPECT_EQ(sub.current(), byName["A"]);
    ASSERT_TRUE(sub.seek(byName["A2a"]));
    EXPECT_EQ(walkForward(sub), Names { "A2a" }); // last item of A's subtree

    // A clone of a finished cursor starts at the root, not finished, and drops the filter.
    ScriptIterator filtered(
        &doc.root(), ScriptIterator::ALL_LEVELS, [this](ScriptItem* item) { return item == byName["B"]; });
    filtered.end();
    auto fresh = filtered.clone();
    EXPECT_FALSE(fresh->getFinished());
    EXPECT_EQ(walkForward(*fresh).size(), 8u);
}

TEST_F(IteratorTree, SeekKeepsTheDepthLimitOfTheLevels)
{
    ScriptIterator it(&doc.root(), 2);
    ASSERT_TRUE(it.seek(byName["A2"]));
    it.forward(); // A2a lies below the depth limit
    EXPECT_EQ(name(it.current()), "B");
}

TEST_F(IteratorTree, GoesOnAfterTheItemItIsInsideLeavesTheTree)
{
    ScriptIterator it(&doc.root());
    ASSERT_TRUE(it.seek(byName["A2a"]));
    // A leaves the root while the cursor is inside it; its subtree is exhausted on the next step.
    std::unique_ptr<ScriptItem> removedA = doc.root().removeItem(byName["A"]->getId());
    it.forward();
    EXPECT_EQ(name(it.current()), "B"); // the sibling that moved into A's place
    EXPECT_EQ(walkForward(it), (Names { "B", "C", "C1" }));

    // Removing the cursor's own item: the walk still ends.
    ScriptIterator onB(&doc.root());
    ASSERT_TRUE(onB.seek(byName["B"]));
    std::unique_ptr<ScriptItem> removedB = doc.root().removeItem(byName["B"]->getId());
    EXPECT_EQ(walkForward(onB), (Names { "B", "C", "C1" }));
}

TEST_F(IteratorTree, ServesAsTheDocumentsPlayPosition)
{
    doc.setPlayPosition(std::make_unique<ScriptIterator>(&doc.root()));
    ScriptIterator& position = *doc.getPlayPosition();
    position.setItem(7); // the engine's own mark travels with the position
    Names played;
    for (position.forward(); !position.getFinished(); position.forward())
        played.push_back(name(position.current()));
    EXPECT_EQ(played, (Names { "A", "A1", "A2", "A2a", "B", "C", "C1" }));
    EXPECT_EQ(position.getItem(), 7);
    EXPECT_EQ(position.subItems().size(), 3u);

    // Destroying the item it stands on sends the position back to the root.
    ASSERT_TRUE(position.seek(byName["C1"]));
    byName["C"]->clear();
    EXPECT_EQ(position.current(), &doc.root());
    EXPECT_FALSE(position.getFinished());
}

// The levels a cursor leaves are made again for its next descent: a cursor that walked, sought
// and stepped back (levels left finished, at other positions, deeper or shallower) must answer
// every walk after as a fresh cursor does. Each walk starts as play's do, with a reset or a seek;
// all of them run one after another on the same cursor, three times over.
TEST_F(IteratorTree, ACursorUsedAgainWalksAsAFreshOne)
{
    using Walk = std::function<Names(ScriptIterator&)>;
    const std::pair<const char*, Walk> walks[] = {
        { "forward to the end",
            [this](ScriptIterator& it) {
                it.reset();
                return walkForward(it);
            } },
        { "seek deep, then on",
            [this](ScriptIterator& it) {
                it.seek(byName["A2a"]);
                return walkForward(it);
            } },
        { "back from the end",
            [this](ScriptIterator& it) {
                it.reset();
                it.end();
                return walkBack(it, 9);
            } },
        { "seek, back, forward",
            [this](ScriptIterator& it) {
                it.seek(byName["C1"]);
                Names seen = walkBack(it, 3);
                for (const std::string& name : walkForward(it))
                    seen.push_back(name);
                return seen;
            } },
        { "seek outside, then on",
            [this](ScriptIterator& it) {
                it.seek(byName["A1"]);
                it.seek(nullptr);
                return walkForward(it);
            } },
        { "seek shallow, then on",
            [this](ScriptIterator& it) {
                it.seek(byName["B"]);
                return walkForward(it);
            } },
    };
    for (const int depth : { ScriptIterator::ALL_LEVELS, 2 }) {
        SCOPED_TRACE(depth);
        ScriptIterator reused(&doc.root(), depth);
        for (int round = 0; round < 3; ++round) {
            for (const auto& [name, walk] : walks) {
                SCOPED_TRACE(name);
                ScriptIterator fresh(&doc.root(), depth);
                const Names expected = walk(fresh);
                EXPECT_EQ(walk(reused), expected) << "round " << round;
                EXPECT_EQ(reused.getFinished(), fresh.getFinished());
            }
        }
    }
}
