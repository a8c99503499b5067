// The counts of a script and of its steps follow their children through every change announced
// below them (a child played, added, removed, cleared; a grandchild played), as a recount of the
// children in order gives them, and play of a wide script costs the same per item however wide.
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "core/model/Summary.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestTiming.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace ostrel;
using ostrel::test::TestDocument;

namespace {

// What the container must show: a fresh summary with every summarizable child added in order.
Summary recounted(const ScriptItem& container)
{
    Summary sum;
    for (const auto& child : container.getSubItems())
        if (const Summarizable* summarizable = std::as_const(*child).getSummarizable())
            sum.add(summarizable->getSummary());
    return sum;
}

void expectSameCounts(const Summary& shown, const Summary& expected)
{
    EXPECT_EQ(shown.getPlayed(), expected.getPlayed());
    EXPECT_EQ(shown.getSucceeded(), expected.getSucceeded());
    EXPECT_EQ(shown.getFailed(), expected.getFailed());
    EXPECT_EQ(shown.getAssertions(), expected.getAssertions());
    EXPECT_EQ(shown.getWarnings(), expected.getWarnings());
    EXPECT_EQ(shown.getTimeouts(), expected.getTimeouts());
    EXPECT_EQ(shown.getReviews(), expected.getReviews());
    // The same additions in the same order: the same doubles, not merely close ones.
    EXPECT_EQ(shown.getAverageResponseTime(), expected.getAverageResponseTime());
    EXPECT_EQ(shown.getMaxResponseTime(), expected.getMaxResponseTime());
}

Step& addStep(ScriptItem& parent, TestDocument& document)
{
    return static_cast<Step&>(*parent.addItem(std::make_unique<Step>(&document, L"step")));
}

TEST(ContainerSummary, FollowsEveryChangeBelowIt)
{
    TestDocument document;
    Script& script = static_cast<Script&>(document.setRoot(std::make_unique<Script>(&document)));
    Step& outer = addStep(script, document);
    Step& first = addStep(outer, document);
    Step& second = addStep(outer, document);
    Step& third = addStep(script, document);
    // As the document files a played item's counts: on the item, then announced by its parent.
    const auto announce = [](Step& step) { step.getParent()->setModified(step.getId()); };
    const auto play = [&](Step& step, double time, bool success) {
        step.getSummary().played(time, success);
        announce(step);
    };

    struct Change {
        const char* what;
        std::function<void()> make;
        int rootPlayed; // the script's plays after the change
    };
    long removedId = 0;
    // The last change removes (and destroys) outer: from then on it is asked for by its id only.
    const long outerId = outer.getId();
    const Change changes[] = {
        { "a child plays", [&] { play(first, 100, true); }, 1 },
        { "its sibling fails", [&] { play(second, 300, false); }, 2 },
        { "a child of the script plays", [&] { play(third, 50, true); }, 3 },
        { "a child warns and times out",
            [&] {
                first.getSummary().warning(first.getId());
                first.getSummary().timeout(first.getId());
                announce(first);
            },
            3 },
        { "a child that played is added",
            [&] {
                auto added = std::make_unique<Step>(&document, L"added");
                added->getSummary().played(700, true);
                added->getSummary().played(900, false);
                removedId = outer.addItem(std::move(added))->getId();
            },
            5 },
        { "a child is removed", [&] { static_cast<void>(outer.removeItem(removedId)); }, 3 },
        { "a child is cleared",
            [&] {
                second.getSummary().clear();
                announce(second);
            },
            2 },
        { "the maximum's child is removed", [&] { static_cast<void>(script.removeItem(outerId)); }, 1 },
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        if (script.find(outerId))
            expectSameCounts(outer.getSummary(), recounted(outer));
        expectSameCounts(script.getSummary(), recounted(script));
        EXPECT_EQ(script.getAttribute(L"played"), change.rootPlayed);
    }
    EXPECT_EQ(script.getAttribute(L"maxResponseTime"), 50);
}

// A summary's period started with interval() takes the same recount as the summary itself, and an
// explicit recount leaves nothing waiting.
TEST(ContainerSummary, IntervalSummaryTakesTheRecountToo)
{
    TestDocument document;
    Script& script = static_cast<Script&>(document.setRoot(std::make_unique<Script>(&document)));
    Step& step = addStep(script, document);
    script.getSummary().interval();
    const std::shared_ptr<Summary> period = script.getSummary().getIntervalSummary();
    step.getSummary().played(40, true);
    script.setModified(step.getId());
    EXPECT_EQ(script.getSummary().getPlayed(), 1);
    EXPECT_EQ(period->getPlayed(), 1);

    step.getSummary().played(60, true);
    script.notifyModified(script.getId());
    EXPECT_EQ(period->getPlayed(), 2);
    EXPECT_DOUBLE_EQ(period->getAverageResponseTime(), 50);
}

// A thread that does not own the tree never walks it: it reads the counts of the last recount,
// and the owner still recounts at its next read.
TEST(ContainerSummary, AForeignThreadReadsTheLastRecount)
{
    TestDocument document;
    Script& script = static_cast<Script&>(document.setRoot(std::make_unique<Script>(&document)));
    Step& step = addStep(script, document);
    step.getSummary().played(10, true);
    script.setModified(step.getId());
    EXPECT_EQ(script.getSummary().getPlayed(), 1);
    step.getSummary().played(10, true);
    script.setModified(step.getId());
    int seen = -1;
    std::thread([&] { seen = script.getSummary().getPlayed(); }).join();
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(script.getSummary().getPlayed(), 2);
}

// Play announces each finished item to every ancestor; a recount of all the script's children per
// announcement made 200,000 steps take minutes. The loop gives up as soon as it is past its bound,
// so that a regression fails in seconds.
TEST(ContainerSummary, PlayingAWideScriptCostsTheSamePerStep)
{
    constexpr int STEPS = 200'000;
    const auto bound = std::chrono::seconds(10 * test::TIME_SCALE);
    TestDocument document;
    Script& script = static_cast<Script&>(document.setRoot(std::make_unique<Script>(&document)));
    for (int i = 0; i < STEPS; ++i)
        addStep(script, document);
    const auto start = std::chrono::steady_clock::now();
    int played = 0;
    for (const auto& child : script.getSubItems()) {
        auto& step = static_cast<Step&>(*child);
        step.getSummary().played(1, true);
        script.setModified(step.getId());
        // What a view of the script reads now and then while the script plays.
        if (++played % 10'000 == 0) {
            EXPECT_EQ(script.getSummary().getPlayed(), played);
            ASSERT_LT(std::chrono::steady_clock::now() - start, bound) << "after " << played << " steps";
        }
    }
    EXPECT_EQ(script.getSummary().getPlayed(), STEPS);
    EXPECT_EQ(script.getSummary().getSucceeded(), STEPS);
    EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
}

} // namespace
