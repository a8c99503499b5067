/*
 * Builds small script trees, plays them through the engine and checks where each jump action sends
 * play after an item fails. Most tests fill a harness with named items, mark some as failing with
 * an action attached, and compare the names in played order with an expected string. The signal
 * for a played item drives this: its handler records the name, then runs the failing item's
 * action. The last tests leave play aside and check the list of choices and the archiving of
 * actions.
 */
#include "app/browserhost/JumpActions.h"
#include "app/browserhost/JumpActionChoices.h"
#include "app/browserhost/RetryJumpAction.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/Step.h"
#include "core/engine/TestItem.h"

#include "tests/support/ArchiveForms.h"
#include "tests/support/PlayHarness.h"
#include "tests/support/TestPlayable.h"

#include <gtest/gtest.h>

#include <map>

namespace ostrel {

namespace {

using test::TestPlayable;

// Plays a tree whose failing items run their error action once they have played, as the Playing
// state does, and names the items in the order they played.
struct JumpHarness : test::PlayHarness {
    // Keyed by item id. A missing id or a count of 0 means the item's action is never run by the
    // handler.
    std::map<long, int> failures; // item id -> how many of its plays fail (-1: every one)
    std::wstring played;
    boost::signals2::scoped_connection onPlayed;

    JumpHarness()
    {
        // The name is recorded before the jump, so a failing item still shows in the order. Items
        // without a registered name play unrecorded but can still fail.
        onPlayed = document.itemPlayedSignal.connect([this](Playable* item) {
            if (const auto name = m_names.find(item); name != m_names.end())
                played += (played.empty() ? L"" : L" ") + name->second;
            auto failing = failures.find(item->getId());
            if (failing == failures.end() || failing->second == 0 || !item->getErrorAction())
                return;
            // Only a positive count runs down; -1 stays as it is and so fails on every play.
            if (failing->second > 0)
                --failing->second;
            item->getErrorAction()->jump(&document);
        });
    }

    // The name is only the harness's label for the played string; the remaining arguments go to
    // the item's constructor. A TestItem takes a name of its own, which is why its callers pass
    // the name twice.
    template <typename Item = TestPlayable, typename... Args>
    Item& item(ScriptItem& parent, const std::wstring& name, Args&&... args)
    {
        Item& added = add<Item>(parent, std::forward<Args>(args)...);
        m_names[&added] = name;
        return added;
    }
    Step& step(ScriptItem& parent, const std::wstring& name, unsigned repetitions = 1)
    {
        Step& added = add<Step>(parent, name);
        added.setRepetitions(repetitions);
        m_names[&added] = name;
        return added;
    }
    // The item takes ownership of the action; a caller that wants to inspect it later must keep a
    // reference before moving it in.
    void fail(Playable& failing, std::unique_ptr<JumpAction> action, int times = -1)
    {
        failing.setErrorAction(std::move(action));
        failures[failing.getId()] = times;
    }
    std::wstring run()
    {
        start();
        // A jump that keeps returning to the same place would play forever, so the limit of 1000
        // turns that into a failure. EXPECT lets the string still be returned and compared.
        EXPECT_LT(playToEnd(1000), 1000) << "play never ended";
        return played;
    }

private:
    std::map<const ScriptItem*, std::wstring> m_names;
};

TEST(JumpActions, AbortThisStepLeavesTheStepWithoutRepeatingIt)
{
    JumpHarness h;
    h.item(h.script(), L"a");
    Step& s = h.step(h.script(), L"S", 3);
    h.item(s, L"b");
    // The failing item is the last of the step, where a normal end would start the second of three
    // repetitions. S, b and c appear once, so the jump drops the repetitions too.
    h.fail(h.item(s, L"c"), std::make_unique<JumpUpOneAction>());
    h.item(h.script(), L"d");
    EXPECT_EQ(h.run(), L"a S b c d");
}

TEST(JumpActions, AbortThisStepInTheMiddleSkipsTheRestOfTheStep)
{
    JumpHarness h;
    Step& s = h.step(h.script(), L"S", 2);
    h.fail(h.item(s, L"b"), std::make_unique<JumpUpOneAction>());
    h.item(s, L"c");
    h.item(h.script(), L"d");
    EXPECT_EQ(h.run(), L"S b d");
}

TEST(JumpActions, AbortHierarchyContinuesWithTheNextTopLevelItem)
{
    {
        JumpHarness h;
        h.item(h.script(), L"one");
        Step& outer = h.step(h.script(), L"S1", 2);
        Step& inner = h.step(outer, L"S2", 2);
        // The failure sits two steps deep, and both steps repeat twice. Leaving only S2 would play
        // z next; the expected string goes straight from x to three.
        h.fail(h.item(inner, L"x"), std::make_unique<JumpToTopAction>());
        h.item(inner, L"y");
        h.item(outer, L"z");
        h.item(h.script(), L"three");
        EXPECT_EQ(h.run(), L"one S1 S2 x three");
    }
    {
        SCOPED_TRACE("in the last top-level item play ends instead of playing the item again");
        JumpHarness h;
        h.item(h.script(), L"one");
        Step& last = h.step(h.script(), L"S", 2);
        h.fail(h.item(last, L"x"), std::make_unique<JumpToTopAction>());
        h.item(last, L"y");
        EXPECT_EQ(h.run(), L"one S x");
    }
}

TEST(JumpActions, AbortCurrentTestMovesPastTheTest)
{
    {
        JumpHarness h;
        TestItem& first = h.item<TestItem>(h.script(), L"T1", L"T1");
        Step& s = h.step(first, L"S", 3);
        // The step inside the test has repetitions left and z still follows it; neither y, z nor a
        // second pass may play.
        h.fail(h.item(s, L"x"), std::make_unique<AbortTestJumpAction>());
        h.item(s, L"y");
        h.item(first, L"z");
        TestItem& second = h.item<TestItem>(h.script(), L"T2", L"T2");
        h.item(second, L"w");
        // Play advances from the item after the test, into its contents.
        EXPECT_EQ(h.run(), L"T1 S x w");
    }
    {
        SCOPED_TRACE("nothing after the test: play ends instead of starting the script again");
        JumpHarness h;
        TestItem& only = h.item<TestItem>(h.script(), L"T", L"T");
        h.fail(h.item(only, L"x"), std::make_unique<AbortTestJumpAction>());
        h.item(only, L"y");
        EXPECT_EQ(h.run(), L"T x");
    }
    {
        SCOPED_TRACE("no test around the item: a warning, play goes on");
        JumpHarness h;
        TestPlayable& x = h.item(h.script(), L"x");
        h.fail(x, std::make_unique<AbortTestJumpAction>());
        h.item(h.script(), L"y");
        EXPECT_EQ(h.run(), L"x y");
        std::vector<std::wstring> warnings;
        // The warning is stored among the item's own responses, so it is picked out there by type.
        for (const auto& child : x.getResponses()->getSubItems())
            if (auto* error = dynamic_cast<ResponseError*>(child.get()))
                warnings.push_back(error->getDescription());
        EXPECT_EQ(warnings,
            std::vector<std::wstring> {
                L"Cannot abort Test: unable to find applicable Test as parent of item " + std::to_wstring(x.getId()) });
    }
}

TEST(JumpActions, RepeatTheContainingStepAndStopPlaying)
{
    {
        JumpHarness h;
        Step& s = h.step(h.script(), L"S");
        h.item(s, L"a");
        // Failing once lets b succeed on the second pass, so play can go on to c. The step's own
        // name is not recorded again when it repeats.
        h.fail(h.item(s, L"b"), std::make_unique<RepeatContainigStepJumpAction>(), 1);
        h.item(h.script(), L"c");
        EXPECT_EQ(h.run(), L"S a b a b c");
    }
    {
        JumpHarness h;
        h.fail(h.item(h.script(), L"a"), std::make_unique<StopPlayingJumpAction>());
        h.item(h.script(), L"b");
        h.start();
        // Played by hand for a single play and tick, since what matters is that the document was
        // asked to stop exactly once.
        static_cast<void>(h.engine.getCurrentState().play());
        h.engine.tick();
        EXPECT_EQ(h.document.stopCount, 1);
    }
}

TEST(JumpActions, RetryPlaysTheOwnerOnceMore)
{
    // One failure and endless failures give the same order: x is retried once, and a second
    // failure moves on to b. With 0 the action never runs.
    const struct {
        int failures;
        std::wstring played;
    } cases[] = { { 1, L"a x x b" }, { -1, L"a x x b" }, { 0, L"a x b" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        JumpHarness h;
        h.item(h.script(), L"a");
        TestPlayable& x = h.item(h.script(), L"x");
        auto retry = std::make_unique<RetryJumpAction>();
        // Stays valid after the move, because the action itself lives on in x.
        RetryJumpAction& action = *retry;
        h.fail(x, std::move(retry), c.failures);
        h.item(h.script(), L"b");
        EXPECT_EQ(h.run(), c.played);
        // Armed again once an item outside the retried one played.
        EXPECT_FALSE(action.getInErrorState());
        EXPECT_EQ(action.getRetryItemId(), 0);
    }
}

TEST(JumpActions, RetryOfAStepPlaysItsItemsAgainAndIsReArmed)
{
    JumpHarness h;
    Step& s = h.step(h.script(), L"S", 2);
    s.setErrorAction(std::make_unique<RetryJumpAction>());
    h.item(s, L"a");
    // The failing item has no action of its own: the step's retries the whole step.
    TestPlayable& b = h.item(s, L"b");
    // The harness's handler runs only an item's own action, so it is replaced by one that runs the
    // step's. Names are no longer recorded, hence the check on b's execution count: 2 repetitions
    // with 2 plays each make 4.
    h.onPlayed.disconnect();
    h.onPlayed = h.document.itemPlayedSignal.connect([&](Playable* item) {
        if (item == &b)
            s.getErrorAction()->jump(&h.document);
    });
    h.item(h.script(), L"c");
    h.start();
    h.playToEnd(1000);
    // Each pass: b fails, the step's items play again, b fails again and is not retried, but the
    // step is armed again for the next pass.
    EXPECT_EQ(b.executions, 4);
    EXPECT_FALSE(static_cast<RetryJumpAction*>(s.getErrorAction())->getInErrorState());
}

TEST(JumpActions, RetryOutsideItsOwnHierarchyChangesNothing)
{
    JumpHarness h;
    TestPlayable& a = h.item(h.script(), L"a");
    h.item(h.script(), L"b");
    h.start();
    h.engine.setPlayPosition(a);
    // Belongs to no item, so there is nothing to retry: position, mode stack and retry id must
    // stay untouched.
    RetryJumpAction stray;
    stray.jump(&h.document);
    EXPECT_EQ(h.engine.getPlayPosition().current(), &a);
    EXPECT_EQ(h.engine.getModeStackSize(), 0u);
    EXPECT_EQ(stray.getRetryItemId(), 0);
}

TEST(JumpActions, ChoicesListTheActionsAndMakeNewOnes)
{
    const JumpActionChoices choices;
    EXPECT_EQ(choices.fillList(),
        (std::vector<std::wstring> { L"Continue from same position", L"Abort Current Test", L"Abort this Step",
            L"Abort Hierarchy", L"Stop playing.  Do not continue.", L"Repeat the containing Step",
            L"Retry this item" }));
    // Entry 0 means continuing without an action, and 7 is one past the last entry; both give
    // null.
    EXPECT_EQ(choices.getSelectedAction(0), nullptr);
    EXPECT_EQ(choices.getSelectedAction(7), nullptr);
    const char* classes[] = { "AbortTestJumpAction", "JumpUpOneAction", "JumpToTopAction", "StopPlayingJumpAction",
        "RepeatContainigStepJumpAction", "RetryJumpAction" };
    // List entries start at 1 for real actions, while the class names and prototypes start at 0,
    // hence entry - 1.
    for (int entry = 1; entry <= 6; ++entry) {
        SCOPED_TRACE(entry);
        const auto action = choices.getSelectedAction(entry);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->getRuntimeClass().name, classes[entry - 1]);
        EXPECT_NE(action.get(), choices.getPrototypes()[static_cast<std::size_t>(entry - 1)].get());
        // The action is a new object, not the prototype, yet it must be found under the same
        // entry.
        EXPECT_EQ(choices.findEntry(action.get()), entry);
    }
    EXPECT_EQ(choices.findEntry(nullptr), 0);
    // A plain JumpAction matches no entry and gives -1, distinct from the 0 for no action.
    const JumpAction base;
    EXPECT_EQ(choices.findEntry(&base), -1);
}

TEST(JumpActions, StoredByClassNameWithoutFields)
{
    const JumpActionChoices choices;
    for (const test::ArchiveForm form : test::BOTH_FORMS) {
        for (int entry = 1; entry <= 6; ++entry) {
            SCOPED_TRACE(std::string(test::formName(form)) + " " + std::to_string(entry));
            test::TestDocument writer;
            TestPlayable item(&writer);
            item.setErrorAction(choices.getSelectedAction(entry));
            // Pairs entry 1 with 6, 2 with 5 and so on, so the two actions always differ in class
            // and a mix-up between error and timeout would show.
            item.setTimeoutAction(choices.getSelectedAction(7 - entry));
            auto bytes = test::storeArchive(form, &writer, [&](CXArchive& ar) { ar.out(&item); });
            test::TestDocument reader;
            std::unique_ptr<TestPlayable> read;
            test::loadArchive(form, std::move(bytes), &reader, [&](CXArchive& ar) { ar.in(read); });
            ASSERT_NE(read, nullptr);
            ASSERT_NE(read->getErrorAction(), nullptr);
            ASSERT_NE(read->getTimeoutAction(), nullptr);
            EXPECT_EQ(read->getErrorAction()->getRuntimeClass().name, item.getErrorAction()->getRuntimeClass().name);
            EXPECT_EQ(
                read->getTimeoutAction()->getRuntimeClass().name, item.getTimeoutAction()->getRuntimeClass().name);
            read->setDocument(nullptr);
        }
    }
}

} // namespace
} // namespace ostrel
