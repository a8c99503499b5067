// Costs of the DevTools layer against a real headless Chromium: starting a browser (until its
// first answer) and one Runtime.evaluate round trip on a page, blocking and pumping.
#include "platform/devtools/HeadlessChromium.h"

#include <benchmark/benchmark.h>

using namespace ostrel::devtools;

namespace {

Deadline soon() { return deadlineAfter(std::chrono::seconds(10)); }

void BM_LaunchHeadlessChromium(benchmark::State& state)
{
    for (auto _ : state) {
        auto connection = HeadlessChromium::launch();
        state.PauseTiming(); // ending the browser is not part of its start-up
        connection.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LaunchHeadlessChromium)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LaunchAndLoadFirstPage(benchmark::State& state)
{
    for (auto _ : state) {
        auto connection = HeadlessChromium::launch();
        const auto page = HeadlessChromium::openPage(*connection, soon());
        (void)page->call("Page.navigate", { { "url", "data:text/html,<p>first</p>" } }, soon());
        (void)page->waitForEvent("Page.loadEventFired", soon());
        state.PauseTiming();
        connection.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LaunchAndLoadFirstPage)->Unit(benchmark::kMillisecond)->Iterations(5);

void evaluateRoundTrip(benchmark::State& state, const Pump& pump)
{
    const auto connection = HeadlessChromium::launch();
    const auto page = HeadlessChromium::openPage(*connection, soon());
    const nlohmann::json params { { "expression", "1 + 1" }, { "returnByValue", true } };
    for (auto _ : state)
        benchmark::DoNotOptimize(page->call("Runtime.evaluate", params, soon(), pump));
}

void BM_EvaluateRoundTrip(benchmark::State& state) { evaluateRoundTrip(state, {}); }
BENCHMARK(BM_EvaluateRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_EvaluateRoundTripPumped(benchmark::State& state)
{
    evaluateRoundTrip(state, [] {});
}
BENCHMARK(BM_EvaluateRoundTripPumped)->Unit(benchmark::kMicrosecond);

} // namespace
