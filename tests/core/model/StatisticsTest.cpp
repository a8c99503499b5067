#include "core/model/Statistics.h"
#include "base/Text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <numeric>
#include <thread>
#include <vector>

using namespace ostrel;

TEST(Statistics, KeepsTheLastHundredValuesPerObjectAndMeasure)
{
    Statistics statistics;
    for (int i = 0; i < 150; ++i)
        statistics.report(L"http://h/a", 3, L"Response Time", i);
    const Statistic<double>& window = statistics.getStatistic(L"http://h/a (3)", L"Response Time");
    const std::vector<double> values = window.getValues();
    ASSERT_EQ(values.size(), 100u);
    EXPECT_EQ(values.front(), 50);
    EXPECT_EQ(values.back(), 149);
    EXPECT_DOUBLE_EQ(window.getAverage(), 99.5);
    EXPECT_EQ(&statistics.getStatistic(L"http://h/a (3)", L"Response Time"), &window); // made once
}

// A batch of values leaves the window as adding them one by one does: values, count, mean and
// the published summary, for a window not yet full, one that wraps, no window at all and values
// that keep the running sum from being exact.
TEST(Statistics, ABatchOfValuesEqualsAddingThemOneByOne)
{
    struct Case {
        const char* name;
        std::uint32_t maxCount;
        std::vector<double> before;
        std::vector<double> batch;
    };
    const std::vector<Case> cases {
        { "empty batch", 5, { 1, 2 }, {} },
        { "fills part", 5, { 1 }, { 2, 3 } },
        { "wraps several times", 3, { 1, 2 }, { 3, 4, 5, 6, 7, 8, 9 } },
        { "no window", 0, { 1 }, { 2, 3 } },
        { "inexact values", 4, { 0.5, 2 }, { 1.25, 7, 0.1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Statistic<double> batched(c.maxCount);
        Statistic<double> single(c.maxCount);
        for (const double value : c.before) {
            batched.add(value);
            single.add(value);
        }
        batched.addAll(c.batch.data(), c.batch.size());
        for (const double value : c.batch)
            single.add(value);
        EXPECT_EQ(batched.getValues(), single.getValues());
        EXPECT_EQ(batched.getCount(), single.getCount());
        EXPECT_DOUBLE_EQ(batched.getAverage(), single.getAverage());
        EXPECT_EQ(batched.getSummary().count, single.getSummary().count);
        EXPECT_DOUBLE_EQ(batched.getSummary().average, single.getSummary().average);
    }
}

TEST(Statistics, KeysByNameAndIdUnlessCoalescingAndClearKeepsNames)
{
    Statistics statistics;
    statistics.report(L"http://h/b", 4, L"Bytes", 10);
    statistics.report(L"http://h/b", 3, L"Bytes", 20);
    statistics.report(L"A first", 1, L"Bytes", 1);
    EXPECT_EQ(statistics.getObjectNames(),
        (std::vector<std::wstring> { L"A first (1)", L"http://h/b (3)", L"http://h/b (4)" }));

    statistics.setCoalesceByName(true);
    statistics.report(L"http://h/b", 3, L"Bytes", 30);
    statistics.report(L"http://h/b", 4, L"Bytes", 40);
    EXPECT_EQ(statistics.getStatistic(L"http://h/b", L"Bytes").getValues(), (std::vector<double> { 30, 40 }));

    statistics.clear();
    EXPECT_EQ(statistics.getObjectNames().size(), 4u);
    EXPECT_EQ(statistics.getStatistic(L"http://h/b", L"Bytes").getCount(), 0u);
    EXPECT_EQ(statistics.getStatistic(L"http://h/b (4)", L"Bytes").getAverage(), 0.0);
}

// Run under ThreadSanitizer as well: reporters, readers and clear at once on shared statistics.
TEST(Statistics, ConcurrentReportsReadsAndClearsStayConsistent)
{
    Statistics statistics;
    constexpr int THREADS = 8;
    constexpr int REPORTS = 2000;
    std::atomic<bool> stop { false };
    std::vector<std::thread> reporters;
    for (int t = 0; t < THREADS; ++t)
        reporters.emplace_back([&statistics, t] {
            for (int i = 0; i < REPORTS; ++i)
                statistics.report(L"url", i % 5, t % 2 ? L"Time" : L"Bytes", i);
        });
    std::thread reader([&] {
        while (!stop) {
            for (const std::wstring& name : statistics.getObjectNames()) {
                const Statistic<double>& s = statistics.getStatistic(name, L"Time");
                EXPECT_LE(s.getValues().size(), Statistics::WINDOW);
                (void)s.getAverage();
            }
            statistics.clear();
        }
    });
    for (std::thread& t : reporters)
        t.join();
    stop = true;
    reader.join();

    EXPECT_EQ(statistics.getObjectNames().size(), 5u);
    // After the storm, each window still holds at most its bound and accepts values.
    for (int id = 0; id < 5; ++id) {
        Statistic<double>& s = statistics.getStatistic(L"url (" + std::to_wstring(id) + L")", L"Bytes");
        EXPECT_LE(s.getCount(), Statistics::WINDOW);
        s.clear();
        s.add(1);
        EXPECT_EQ(s.getCount(), 1u);
    }
}

// Every name's figures in one read, as the per-name reads give them: sorted by name, a measure
// without samples (or never reported) reading 0. Responses and errors are every one reported, past
// the window too; the average is that of the window's last response times.
TEST(Statistics, AllFiguresAtOnceEqualTheFiguresOfEachName)
{
    Statistics statistics;
    for (const double time : { 10.0, 20.0, 60.0 })
        statistics.report(L"http://h/b", 2, Statistics::RESPONSE_TIME, time);
    statistics.report(L"http://h/b", 2, Statistics::ERRORS, 1);
    statistics.report(L"http://h/a", 1, Statistics::ERRORS, 1);
    statistics.report(L"http://h/c", 3, L"Bytes", 512);
    for (int i = 1; i <= 250; ++i) // the window keeps 151 ... 250
        statistics.report(L"http://h/d", 4, Statistics::RESPONSE_TIME, i);
    for (int i = 0; i < 130; ++i)
        statistics.report(L"http://h/d", 4, Statistics::ERRORS, 1);

    const std::vector<std::pair<std::wstring, Statistics::Figures>> all = statistics.getAllFigures();
    ASSERT_EQ(all.size(), 4u);
    struct Expected {
        std::wstring name;
        long long responses;
        long long errors;
        double averageTime;
    };
    const Expected expected[] = {
        { L"http://h/a (1)", 0, 1, 0.0 },
        { L"http://h/b (2)", 3, 1, 30.0 },
        { L"http://h/c (3)", 0, 0, 0.0 },
        { L"http://h/d (4)", 250, 130, 200.5 },
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all[i].first, expected[i].name);
        EXPECT_EQ(all[i].second.responses, expected[i].responses);
        EXPECT_EQ(all[i].second.errors, expected[i].errors);
        EXPECT_DOUBLE_EQ(all[i].second.averageTime, expected[i].averageTime);
        const Statistics::Figures each = statistics.getFigures(all[i].first);
        EXPECT_EQ(each.responses, expected[i].responses);
        EXPECT_EQ(each.errors, expected[i].errors);
        EXPECT_DOUBLE_EQ(each.averageTime, expected[i].averageTime);
    }
    statistics.clear();
    for (const auto& [name, figures] : statistics.getAllFigures()) {
        SCOPED_TRACE(toUtf8(name));
        EXPECT_EQ(figures.responses, 0);
        EXPECT_EQ(figures.errors, 0);
    }
    EXPECT_EQ(statistics.getAllFigures().size(), 4u);
}

// The count and mean read without the window's lock are the figures of the window as it stands,
// exactly what getCount and getAverage give for it, both while it fills and once it slides; the
// total counts every value added, one by one or in a batch, those the window let go included.
TEST(Statistics, TheSummaryIsTheWindowsOwnCountAndMean)
{
    const struct {
        const char* name;
        std::vector<double> values;
    } cases[] = {
        { "empty", {} },
        { "fractions", { 0.1, 0.2, 0.7, 1e-9 } },
        { "slid past the window", std::vector<double>(250, 0.3) },
        { "slid, mixed",
            [] {
                std::vector<double> mixed;
                for (int i = 0; i < 333; ++i)
                    mixed.push_back(i * 1.37 + (i % 7) / 3.0);
                return mixed;
            }() },
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        Statistic<double> window(Statistics::WINDOW);
        const std::size_t half = one.values.size() / 2;
        for (std::size_t i = 0; i < half; ++i)
            window.add(one.values[i]);
        window.addAll(one.values.data() + half, one.values.size() - half);
        EXPECT_EQ(window.getCount(), std::min<std::size_t>(one.values.size(), Statistics::WINDOW));
        EXPECT_EQ(window.getSummary().count, window.getCount());
        EXPECT_EQ(window.getSummary().average, window.getAverage());
        EXPECT_EQ(window.getTotal(), one.values.size());
        EXPECT_EQ(window.getSummary().total, window.getTotal());
        window.clear();
        EXPECT_EQ(window.getSummary().count, 0u);
        EXPECT_EQ(window.getSummary().average, 0.0);
        EXPECT_EQ(window.getTotal(), 0u);
        EXPECT_EQ(window.getSummary().total, 0u);
    }
}

// The mean published after each value (the runner's table and the thread control window read it)
// is, after every single add, the one a sum over the window oldest first gives: while it comes from
// the running sum (whole values) and while fractions, huge or non-finite values pass through the
// window and leave it again.
TEST(Statistics, EveryPublishedMeanIsTheSumOverTheWindow)
{
    const auto upTo = [](int count, auto value) {
        std::vector<double> values;
        for (int i = 0; i < count; ++i)
            values.push_back(value(i));
        return values;
    };
    const double big = std::floor(9007199254740992.0 / Statistics::WINDOW); // whole sums stay exact to 2^53
    const struct {
        const char* name;
        std::vector<double> values;
    } cases[] = {
        { "whole milliseconds, sliding", upTo(357, [](int i) { return double((i * 7919) % 1013); }) },
        { "negative and zero", upTo(260, [](int i) { return double(i % 5 == 0 ? -0.0 : 50 - i % 101); }) },
        { "at the exact limit", upTo(230, [big](int i) { return i % 2 ? big : big - 1; }) },
        { "past the exact limit", upTo(230, [big](int i) { return i % 3 ? big * 2 : 1.0; }) },
        { "a fraction comes and goes", upTo(330, [](int i) { return i == 120 ? 0.1 : double(i % 17); }) },
        { "fractions throughout", upTo(240, [](int i) { return i * 1.37 + (i % 7) / 3.0; }) },
        { "an infinity comes and goes",
            upTo(320, [](int i) { return i == 10 ? std::numeric_limits<double>::infinity() : double(i); }) },
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        Statistic<double> window(Statistics::WINDOW);
        std::deque<double> expected;
        for (std::size_t at = 0; at < one.values.size(); ++at) {
            window.add(one.values[at]);
            expected.push_back(one.values[at]);
            if (expected.size() > Statistics::WINDOW)
                expected.pop_front();
            const double sum = std::accumulate(expected.begin(), expected.end(), 0.0);
            const double mean = sum / static_cast<double>(expected.size());
            const Statistic<double>::Summary summary = window.getSummary();
            ASSERT_EQ(summary.count, expected.size()) << "after value " << at;
            ASSERT_EQ(summary.average, mean) << "after value " << at;
            ASSERT_EQ(window.getAverage(), mean) << "after value " << at;
            ASSERT_EQ(window.getValues(), std::vector<double>(expected.begin(), expected.end()))
                << "after value " << at;
        }
        window.clear();
        EXPECT_EQ(window.getSummary().average, 0.0);
        window.add(3);
        EXPECT_EQ(window.getSummary().average, 3.0); // nothing of before the clear is left in the sum
    }
}

// A reader never sees the count of one state with the mean of another: the writer fills the
// window with 1, 3, 5, ... (so that the mean of n values is n) and empties it, over and over.
TEST(Statistics, TheSummaryNeverMixesTwoStatesOfTheWindow)
{
    Statistic<double> window(Statistics::WINDOW);
    constexpr int ROUNDS = 5000;
    std::atomic<int> rounds { 0 };
    std::thread writer([&] {
        for (; rounds < ROUNDS; ++rounds) {
            window.clear();
            for (std::uint32_t n = 1; n <= Statistics::WINDOW; ++n)
                window.add(2.0 * n - 1);
        }
    });
    long mixed = 0;
    long reads = 0;
    for (; rounds < ROUNDS; ++reads) {
        const Statistic<double>::Summary summary = window.getSummary();
        if (summary.average != static_cast<double>(summary.count))
            ++mixed;
    }
    writer.join();
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
}
