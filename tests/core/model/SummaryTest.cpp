/*
 * Exercises the counters, average and maximum that a Summary keeps, first on single objects and
 * then inside a small tree of items. Updates such as played() and warning() change a summary
 * directly, while add() merges one summary into another. After interval(), a second summary held
 * by the first takes the same updates from that moment on. notifyModified() rebuilds a parent's
 * summary from those of its children. The last case runs updates, merges and reads from several
 * threads, to show that no update is lost and no half-applied one is seen.
 */
#include "core/model/Summary.h"

#include "core/model/ScriptItem.h"
#include "base/Text.h"
#include "tests/support/TestDocument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace ostrel;
using ostrel::test::TestDocument;

namespace {

// The smallest item that is also summarizable. It overrides nothing, so the tests see the
// inherited behaviour of both bases.
class SummarizedProbe : public ScriptItem, public Summarizable {
    OSTREL_DECLARE_SERIAL(SummarizedProbe)
public:
    // Bases are built in declaration order, so the ScriptItem part already exists when
    // Summarizable receives the pointer to it.
    SummarizedProbe()
        : Summarizable(this)
    {
    }
    explicit SummarizedProbe(ScriptDocument* document)
        : ScriptItem(document)
        , Summarizable(this)
    {
    }
};

} // namespace

OSTREL_IMPLEMENT_SERIAL(SummarizedProbe, "SummarizedProbe", 1, &ScriptItem::s_runtimeClass)

TEST(Summary, PlaysKeepCountsAverageAndMaximum)
{
    Summary summary;
    summary.played(100, true);
    summary.played(200, false);
    summary.played(300, true);
    EXPECT_EQ(summary.getPlayed(), 3);
    EXPECT_EQ(summary.getSucceeded(), 2);
    EXPECT_EQ(summary.getFailed(), 1);
    EXPECT_DOUBLE_EQ(summary.getAverageResponseTime(), 200);
    EXPECT_DOUBLE_EQ(summary.getMaxResponseTime(), 300);

    // The average becomes (100 + 200 + 300 + 50) / 4 = 162.5.
    summary.played(50, true); // a faster play leaves the maximum
    EXPECT_DOUBLE_EQ(summary.getMaxResponseTime(), 300);
    EXPECT_DOUBLE_EQ(summary.getAverageResponseTime(), 162.5);

    summary.asserted(1, L"text");
    // The number passed is not an amount: warning(1) and warning(2) together count 2, not 3.
    summary.warning(1);
    summary.warning(2);
    summary.timeout(1);
    summary.review();
    EXPECT_EQ(summary.getAssertions(), 1);
    EXPECT_EQ(summary.getWarnings(), 2);
    EXPECT_EQ(summary.getTimeouts(), 1);
    EXPECT_EQ(summary.getReviews(), 1);
    summary.setMaxResponseTime(10); // set, not compared
    EXPECT_DOUBLE_EQ(summary.getMaxResponseTime(), 10);

    summary.clear();
    // The XML holds all nine attributes, so comparing it with that of a fresh summary checks in
    // one step that none survived clear().
    EXPECT_EQ(summary.toXml(), Summary().toXml());
    EXPECT_EQ(summary.getPlayed(), 0);
}

TEST(Summary, AddWeighsAveragesByPlaysAndKeepsTheLargerMaximum)
{
    Summary total;
    total.played(100, true);
    Summary other;
    // Three plays averaging 400 against one of 100: weighing by plays gives (1 * 100 + 3 * 400) /
    // 4 = 325, where a plain mean of the two averages would give 250.
    for (double time : { 200.0, 400.0, 600.0 })
        other.played(time, false);
    other.warning(0);
    total.add(other);
    EXPECT_EQ(total.getPlayed(), 4);
    EXPECT_EQ(total.getSucceeded(), 1);
    EXPECT_EQ(total.getFailed(), 3);
    EXPECT_EQ(total.getWarnings(), 1);
    EXPECT_DOUBLE_EQ(total.getAverageResponseTime(), (100 + 200 + 400 + 600) / 4.0);
    EXPECT_DOUBLE_EQ(total.getMaxResponseTime(), 600);

    // A summary that never played changes the counters and the maximum, not plays or average.
    Summary neverPlayed;
    neverPlayed.asserted(0, L"");
    neverPlayed.timeout(0);
    neverPlayed.review();
    // The maximum can be set without any play, so it has to be merged even when the play count is
    // zero.
    neverPlayed.setMaxResponseTime(900);
    total.add(neverPlayed);
    EXPECT_EQ(total.getPlayed(), 4);
    // Zero plays carry zero weight, so the average stays at 325 instead of being pulled towards 0.
    EXPECT_DOUBLE_EQ(total.getAverageResponseTime(), 325);
    EXPECT_DOUBLE_EQ(total.getMaxResponseTime(), 900);
    EXPECT_EQ(total.getAssertions(), 1);
    EXPECT_EQ(total.getTimeouts(), 1);
    EXPECT_EQ(total.getReviews(), 1);

    total.add(total); // adding itself doubles it without deadlocking
    EXPECT_EQ(total.getPlayed(), 8);
    // Both sides weigh the same, (4 * 325 + 4 * 325) / 8, so only the counts double.
    EXPECT_DOUBLE_EQ(total.getAverageResponseTime(), 325);
}

TEST(Summary, IntervalRepeatsEveryUpdateFromItsStart)
{
    Summary summary;
    // There is no interval summary until interval() is called, so callers must expect null.
    EXPECT_EQ(summary.getIntervalSummary(), nullptr);
    summary.played(100, true);
    summary.interval();
    // Holding the shared pointer lets the test watch this one period while the summary goes on,
    // and still after a newer period replaces it.
    const auto period = summary.getIntervalSummary();
    ASSERT_NE(period, nullptr);
    // The play made before interval() is not carried into the period.
    EXPECT_EQ(period->getPlayed(), 0);
    summary.played(300, false);
    summary.played(500, true);
    summary.warning(3);
    EXPECT_EQ(summary.getPlayed(), 3);
    EXPECT_EQ(period->getPlayed(), 2);
    EXPECT_EQ(period->getFailed(), 1);
    EXPECT_EQ(period->getWarnings(), 1);
    // Only the plays of 300 and 500 count here, giving 400; the whole summary, with its first play
    // of 100, averages 300.
    EXPECT_DOUBLE_EQ(period->getAverageResponseTime(), 400);

    summary.clear(); // clears both
    EXPECT_EQ(period->getPlayed(), 0);
    EXPECT_EQ(period->getWarnings(), 0);

    // A new period: the old one is released by the summary but keeps working for its holders.
    summary.interval();
    summary.played(10, true);
    // The play of 10 reaches the new period only; the old one keeps the zero left by clear().
    EXPECT_EQ(period->getPlayed(), 0);
    EXPECT_EQ(summary.getIntervalSummary()->getPlayed(), 1);
}

TEST(Summary, AttributesByNameAndXmlForm)
{
    Summary summary;
    // Each value is different, so two names mapped to the same or to swapped fields would fail the
    // checks.
    const std::pair<const wchar_t*, int> values[] = {
        { L"played", 9 },
        { L"succeeded", 7 },
        { L"failed", 2 },
        { L"assertions", 4 },
        { L"warnings", 5 },
        { L"timeouts", 6 },
        { L"reviews", 8 },
        { L"averageResponseTime", 199 },
        { L"maxResponseTime", 350 },
    };
    for (const auto& [name, value] : values)
        summary.setAttribute(name, value);
    summary.setAttribute(L"unknown", 77); // ignored
    // Reading starts only after everything is set, which also catches a setter that overwrites
    // another attribute.
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(toUtf8(name));
        EXPECT_EQ(summary.getAttribute(name), value);
    }
    // An unknown name reads as 0, the same as a counter that is really zero, so a misspelt name
    // goes unnoticed by the caller.
    EXPECT_EQ(summary.getAttribute(L"unknown"), 0);
    EXPECT_EQ(summary.getAttribute(L"Played"), 0); // names are case-sensitive
    // The element order is fixed and differs from the table above: the two response times come
    // between assertions and warnings.
    EXPECT_EQ(summary.toXml(),
        L"<summary><played>9</played><succeeded>7</succeeded><failed>2</failed><assertions>4</assertions>"
        L"<averageResponseTime>199</averageResponseTime><maxResponseTime>350</maxResponseTime>"
        L"<warnings>5</warnings><timeouts>6</timeouts><reviews>8</reviews></summary>");

    Summary fractional;
    // Attributes are integers while the times are doubles, so 199.9 reads as 199 and is not
    // rounded up to 200.
    fractional.played(199.9, true);
    EXPECT_EQ(fractional.getAttribute(L"averageResponseTime"), 199); // truncated
    EXPECT_EQ(fractional.getAttribute(L"maxResponseTime"), 199);

    EXPECT_EQ(Summary::COUNTABLE_ATTRIBUTES.size(), Summary::NUM_COUNTABLE_ATTRIBUTES);
    EXPECT_EQ(Summary::COUNTABLE_ATTRIBUTES[0], L"played");
    EXPECT_EQ(Summary::COUNTABLE_ATTRIBUTES[5], L"timeouts");
    const RuntimeClass* registered = ClassRegistry::find("Summary");
    // Stops the test here on null, because the next lines dereference the pointer.
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->currentSchema(), 3u);
    EXPECT_TRUE(registered->isVersionable());
}

TEST(Summary, CopiesCarryCountsButNotTheInterval)
{
    Summary original;
    original.played(120, true);
    original.interval();
    Summary copy(original);
    EXPECT_EQ(copy.getPlayed(), 1);
    EXPECT_EQ(copy.getIntervalSummary(), nullptr);
    copy.played(80, false);
    EXPECT_EQ(original.getPlayed(), 1); // independent
    // Assignment replaces the counts, 1 by 2, but leaves the target's own interval summary in
    // place even though the source has none.
    original = copy;
    EXPECT_EQ(original.getPlayed(), 2);
    EXPECT_NE(original.getIntervalSummary(), nullptr); // its own period stays
}

TEST(Summarizable, NotifyModifiedSumsTheSummarizableChildren)
{
    TestDocument doc;
    // The parent owns the items it is given; the raw pointers stay usable because nothing is
    // removed during the test.
    auto* parent = static_cast<SummarizedProbe*>(doc.root().addItem(std::make_unique<SummarizedProbe>(&doc)));
    auto* first = static_cast<SummarizedProbe*>(parent->addItem(std::make_unique<SummarizedProbe>(&doc)));
    auto* second = static_cast<SummarizedProbe*>(parent->addItem(std::make_unique<SummarizedProbe>(&doc)));
    parent->addItem(std::make_unique<ScriptItem>(&doc)); // not summarizable: ignored
    first->getSummary().played(100, true);
    first->getSummary().played(100, true);
    // Only i == 0 fails, so the children together hold 2 + 3 = 5 plays, one of them failed.
    for (int i = 0; i < 3; ++i)
        second->getSummary().played(200, i != 0);
    parent->getSummary().interval();
    // If this play were kept, the checks below would find 6 plays, 2 failures and a maximum of
    // 5000.
    parent->getSummary().played(5000, false); // replaced, not added to

    parent->notifyModified(0);
    // The interval summary takes the same sum, in the same change.
    const std::shared_ptr<Summary> period = parent->getSummary().getIntervalSummary();
    ASSERT_NE(period, nullptr);
    EXPECT_EQ(period->getPlayed(), 5);
    EXPECT_EQ(period->getFailed(), 1);
    // The sum weighs by plays: (2 * 100 + 3 * 200) / 5 = 160.
    EXPECT_DOUBLE_EQ(period->getAverageResponseTime(), 160);
    EXPECT_EQ(parent->getAttribute(L"played"), 5);
    EXPECT_EQ(parent->getAttribute(L"failed"), 1);
    EXPECT_EQ(parent->getAttribute(L"maxResponseTime"), 200);
    EXPECT_DOUBLE_EQ(parent->getSummary().getAverageResponseTime(), 160);
    // The pointer handed to Summarizable in the constructor comes back as the item itself.
    EXPECT_EQ(parent->getScriptItem(), parent);
    EXPECT_TRUE(parent->isSummaryLoadable(3));
}

TEST(Summary, ConcurrentUpdatesFromSeveralThreadsLoseNothing)
{
    constexpr int THREADS = 8;
    constexpr int PLAYS = 2000;
    Summary summary;
    // Opened before any thread starts, so the interval summary must end with exactly the same
    // totals as the summary itself.
    summary.interval();
    Summary total; // fed by add() while the summary is being updated
    std::atomic<bool> stop { false };
    // Merges and reads while the workers write, so a merge that mixed the state before and after a
    // play would show up in the total.
    std::thread reader([&] {
        while (!stop.load()) {
            total.add(summary);
            (void)summary.toXml();
            (void)summary.getAttribute(L"played");
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; ++t)
        workers.emplace_back([&summary, t] {
            for (int i = 0; i < PLAYS; ++i) {
                // Each thread uses its own response time, 100 to 107, and fails every fourth play,
                // starting with its first.
                summary.played(100 + t, i % 4 != 0);
                summary.warning(t);
                if (i % 10 == 0)
                    summary.timeout(t);
            }
        });
    for (auto& worker : workers)
        worker.join();
    // Set only after the workers have finished, so the reader may run for as long as updates
    // arrive; joining it makes total readable without a race.
    stop = true;
    reader.join();

    // The raw interval pointer outlives the temporary shared pointer because the summary still
    // holds that period.
    for (const Summary* s : { &summary, summary.getIntervalSummary().get() }) {
        EXPECT_EQ(s->getPlayed(), THREADS * PLAYS);
        // 8 * 2000 = 16000 plays give 12000 successes, 4000 failures and 1600 timeouts. Both
        // factors must divide evenly for these formulas to hold: PLAYS is a multiple of 4 and of
        // 10.
        EXPECT_EQ(s->getSucceeded(), THREADS * PLAYS * 3 / 4);
        EXPECT_EQ(s->getFailed(), THREADS * PLAYS / 4);
        EXPECT_EQ(s->getWarnings(), THREADS * PLAYS);
        EXPECT_EQ(s->getTimeouts(), THREADS * PLAYS / 10);
        EXPECT_DOUBLE_EQ(s->getMaxResponseTime(), 100 + THREADS - 1);
        // The mean of 100 to 107 is 103.5. The tolerance is there because the order of the
        // updates, and with it the rounding, varies from run to run.
        EXPECT_NEAR(s->getAverageResponseTime(), 100 + (THREADS - 1) / 2.0, 1e-6);
    }
    // Every snapshot add() took was consistent: successes and failures always sum to the plays.
    EXPECT_EQ(total.getSucceeded() + total.getFailed(), total.getPlayed());
}
