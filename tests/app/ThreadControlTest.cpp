#include "app/loadtest/ThreadControl.h"

#include "app/loadtest/ThreadController.h"
#include "app/shell/OstrelDoc.h"
#include "core/model/MiscUtils.h"
#include "core/model/Statistics.h"

#include "tests/app/FakeLoadWorker.h"
#include "tests/app/KeptMessages.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <optional>

namespace ostrel {
namespace {

using Edit = ThreadControl::TableEdit;

// The document's controller with fake workers; its statistics start empty with the document.
class ThreadControlTest : public ::testing::Test {
protected:
    ThreadControlTest()
    {
        fakes.install(controller());
        MiscUtils::setMessagePresenter(messages);
    }
    ~ThreadControlTest() override
    {
        controller().stopAll();
        MiscUtils::setMessagePresenter(nullptr);
    }
    ThreadControlTest(const ThreadControlTest&) = delete;
    ThreadControlTest& operator=(const ThreadControlTest&) = delete;

    ThreadController& controller() { return control.getController(); }

    test::FakeWorkers fakes;
    std::shared_ptr<test::KeptMessages> messages = std::make_shared<test::KeptMessages>();
    COstrelDoc document;
    ThreadControl control { &document };
};

} // namespace

OSTREL_TEST_LABEL(ThreadControlTest, threads);

TEST_F(ThreadControlTest, StartValidatesTheFieldsAndStaggersTheWorkers)
{
    struct Case {
        const wchar_t* threads;
        const wchar_t* stagger;
        std::optional<std::wstring_view> message;
        std::vector<unsigned> delays;
    };
    const std::vector<Case> cases {
        { L"3", L"2", std::nullopt, { 0, 2000, 4000 } },
        { L" 2 threads", L" 1000 ", std::nullopt, { 0, 1000000 } }, // the count is read as "%d" reads it
        { L"0", L"0", std::nullopt, {} }, // nothing made: the start side stays
        { L"-2", L"0", std::nullopt, {} }, { L"many", L"0", ThreadControl::INVALID_THREAD_COUNT, {} },
        { L"", L"0", ThreadControl::INVALID_THREAD_COUNT, {} },
        { L"99999999999", L"0", ThreadControl::INVALID_THREAD_COUNT, {} },
        { L"2", L"1001", ThreadControl::STAGGER_OUT_OF_RANGE, {} },
        { L"2", L"-1", ThreadControl::STAGGER_OUT_OF_RANGE, {} }, { L"2", L"1s", ThreadControl::INVALID_STAGGER, {} },
        { L"many", L"", ThreadControl::INVALID_STAGGER, {} }, // the stagger is read first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << toUtf8(c.threads) << " / " << toUtf8(c.stagger));
        controller().stopAll();
        fakes.workers.clear();
        messages->shown.clear();
        control.open();
        ASSERT_TRUE(control.isStartSideEnabled());

        EXPECT_EQ(control.start(c.threads, c.stagger, true), !c.message);
        if (c.message) {
            ASSERT_EQ(messages->shown.size(), 1U);
            EXPECT_EQ(messages->shown[0].first, *c.message);
        } else {
            EXPECT_TRUE(messages->shown.empty());
        }
        std::vector<unsigned> delays;
        for (const auto& worker : fakes.workers) {
            delays.push_back(worker->getStartDelayMs());
            EXPECT_EQ(worker->spec.engine, L"Raw");
            EXPECT_EQ(worker->spec.itemId, document.getRoot().getId());
            EXPECT_EQ(worker->spec.iterations, -1);
            EXPECT_FALSE(worker->spec.verbose);
            EXPECT_TRUE(worker->spec.clearCookies);
            EXPECT_TRUE(worker->spec.numberThreads);
        }
        EXPECT_EQ(delays, c.delays);
        EXPECT_EQ(control.isStartSideEnabled(), c.delays.empty());
        EXPECT_EQ(control.isStopEnabled(), !c.delays.empty());
    }
}

// The window's sides follow the controller: Stop stops every worker and gives back the start
// side; opening shows the stop side only while workers run, and a thread count of "1" at first.
TEST_F(ThreadControlTest, StopAndOpenFollowTheController)
{
    control.open();
    EXPECT_EQ(control.getThreadsText(), L"1");
    ASSERT_TRUE(control.start(L"2", L"0", false));
    EXPECT_TRUE(control.isStopEnabled());

    ThreadControl reopened(&document);
    reopened.open();
    EXPECT_TRUE(reopened.isStopEnabled());
    control.stop();
    EXPECT_TRUE(control.isStartSideEnabled());
    EXPECT_EQ(controller().getThreadCount(), 0);
    for (const auto& worker : fakes.workers)
        EXPECT_TRUE(worker->stopFlagSet());
    reopened.open();
    EXPECT_TRUE(reopened.isStartSideEnabled());
    EXPECT_EQ(control.getThreadsText(), L"2"); // kept between showings
}

// New names come in at the top of the table; a cell is set only when its text changes; counts are
// of every sample reported, the window's 100 and those before, and the average is of the window's;
// clearing keeps the rows.
TEST_F(ThreadControlTest, StatisticsTableRows)
{
    Statistics& statistics = *controller().getStatistics();
    static_cast<void>(control.refreshStatistics()); // names earlier tests left
    const std::wstring a = L"http://127.0.0.1/a (2)";
    const std::wstring b = L"http://127.0.0.1/b (3)";
    for (int i = 1; i <= 250; ++i)
        statistics.getStatistic(a, Statistics::RESPONSE_TIME).add(2.0 * i);
    EXPECT_EQ(control.refreshStatistics(),
        (std::vector<Edit> { { Edit::INSERT_ROW, 0, ThreadControl::URL, a },
            { Edit::SET_CELL, 0, ThreadControl::RESPONSES, L"250" }, { Edit::SET_CELL, 0, ThreadControl::ERRORS, L"0" },
            { Edit::SET_CELL, 0, ThreadControl::AVG_TIME, L"  401" } })); // the mean of 302 ... 500

    static_cast<void>(statistics.getStatistic(b, Statistics::RESPONSE_TIME)); // no samples
    EXPECT_EQ(control.refreshStatistics(),
        (std::vector<Edit> { { Edit::INSERT_ROW, 0, ThreadControl::URL, b },
            { Edit::SET_CELL, 0, ThreadControl::RESPONSES, L"0" }, { Edit::SET_CELL, 0, ThreadControl::ERRORS, L"0" },
            { Edit::SET_CELL, 0, ThreadControl::AVG_TIME, L"    0" } }));
    EXPECT_TRUE(control.refreshStatistics().empty());

    statistics.getStatistic(a, Statistics::RESPONSE_TIME).add(1000.0);
    for (int i = 0; i < 3; ++i)
        statistics.getStatistic(a, Statistics::ERRORS).add(1.0);
    EXPECT_EQ(control.refreshStatistics(),
        (std::vector<Edit> { { Edit::SET_CELL, 1, ThreadControl::RESPONSES, L"251" },
            { Edit::SET_CELL, 1, ThreadControl::ERRORS, L"3" },
            { Edit::SET_CELL, 1, ThreadControl::AVG_TIME, L"  408" } }));

    EXPECT_EQ(control.clear(),
        (std::vector<Edit> { { Edit::SET_CELL, 1, ThreadControl::RESPONSES, L"0" },
            { Edit::SET_CELL, 1, ThreadControl::ERRORS, L"0" },
            { Edit::SET_CELL, 1, ThreadControl::AVG_TIME, L"    0" } }));
    const std::vector<ThreadControl::Row>& rows = control.getRows();
    ASSERT_GE(rows.size(), 2U);
    EXPECT_EQ(rows[0], (ThreadControl::Row { b, L"0", L"0", L"    0" }));
    EXPECT_EQ(rows[1], (ThreadControl::Row { a, L"0", L"0", L"    0" }));
}

// The average of an empty window is 0; otherwise the mean of the values held.
TEST(StatisticAverage, EmptyIsZeroElseTheMeanOfTheWindow)
{
    Statistic<double> statistic(3);
    EXPECT_EQ(statistic.getAverage(), 0.0);
    for (const double value : { 1.0, 2.0, 3.0, 10.0 })
        statistic.add(value);
    EXPECT_EQ(statistic.getAverage(), 5.0);
}

} // namespace ostrel
