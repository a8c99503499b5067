// The Thread Control window while 500 workers report: each of 500 threads adds response times
// (and now and then an error) for a URL of its own to the window's statistics, as fast as it can
// with a pause of a millisecond, while the window, shown offscreen, refreshes its table of 500
// rows. A one-millisecond heartbeat on the interface thread measures its longest stall (refresh
// and painting included); the refresh itself is timed too: the first (500 rows inserted) and the
// later ones (cells changed). Times are wall-clock milliseconds, reported as counters.
#include "app/loadtest/ThreadController.h"
#include "app/shell/OstrelDoc.h"
#include "base/Logging.h"
#include "bench/OffscreenApplication.h"
#include "core/model/Statistics.h"
#include "ui/shell/ThreadControlDlg.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel;

namespace {

using Clock = std::chrono::steady_clock;

QApplication& application() { return bench::offscreenApplication("bench_thread_control"); }

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Argument: the number of reporting threads.
void refreshWhileWorkersReport(benchmark::State& state)
{
    application();
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        COstrelDoc document;
        ThreadControlDlg window(document, nullptr);
        Statistics& statistics = *window.control().getController().getStatistics();
        window.resize(600, 800);
        window.show();

        std::atomic<bool> running { true };
        std::vector<std::jthread> workers;
        workers.reserve(static_cast<std::size_t>(threads));
        for (int k = 0; k < threads; ++k) {
            workers.emplace_back([&statistics, &running, k] {
                const std::wstring url = L"http://127.0.0.1:8080/page/" + std::to_wstring(k);
                for (long n = 0; running.load(std::memory_order_relaxed); ++n) {
                    statistics.report(url, k + 1, Statistics::RESPONSE_TIME, static_cast<double>(5 + n % 40));
                    if (n % 10 == 0)
                        statistics.report(url, k + 1, Statistics::ERRORS, 1.0);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        }
        // Every worker has a row's worth of samples before the first refresh.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

        double longestStall = 0;
        Clock::time_point lastBeat = Clock::now();
        QTimer heartbeat;
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            longestStall = std::max(longestStall, std::chrono::duration<double, std::milli>(now - lastBeat).count());
            lastBeat = now;
        });

        auto start = Clock::now();
        window.refreshStatistics();
        const double firstRefresh = msSince(start);
        // The window's own timer, faster than its five seconds so that a few seconds hold many
        // refreshes; each one timed between the heartbeats.
        int refreshes = 0;
        double refreshTotal = 0;
        double refreshLongest = 0;
        QTimer refresher;
        refresher.setInterval(100);
        QObject::connect(&refresher, &QTimer::timeout, [&] {
            const auto began = Clock::now();
            window.refreshStatistics();
            const double took = msSince(began);
            ++refreshes;
            refreshTotal += took;
            refreshLongest = std::max(refreshLongest, took);
        });
        QCoreApplication::processEvents();
        lastBeat = Clock::now();
        heartbeat.start();
        refresher.start();
        QElapsedTimer span;
        span.start();
        while (span.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        heartbeat.stop();
        refresher.stop();
        running = false;
        workers.clear();

        state.counters["rows"] = static_cast<double>(window.list().topLevelItemCount());
        state.counters["first_refresh_ms"] = firstRefresh;
        state.counters["refresh_mean_ms"] = refreshes > 0 ? refreshTotal / refreshes : 0.0;
        state.counters["refresh_max_ms"] = refreshLongest;
        state.counters["longest_stall_ms"] = longestStall;
    }
}
BENCHMARK(refreshWhileWorkersReport)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
