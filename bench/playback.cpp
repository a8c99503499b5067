// The engine's own cost of playing: a script of 10,000 items (and 2,500, to see that the cost
// per item does not grow with the script) that finish at once, played with
// the test states and ticks driven back to back (no timer, no browser). Reports microseconds per
// item played and the heap each item of the tree takes.
#include "core/engine/Playable.h"
#include "base/Logging.h"
#include "tests/support/PlayHarness.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>

using namespace ostrel;
using namespace ostrel::test;

namespace {

class TrivialItem : public Playable {
    OSTREL_DECLARE_SERIAL(TrivialItem)
public:
    TrivialItem() = default;
    explicit TrivialItem(ScriptDocument* document)
        : Playable(document)
    {
    }
    bool isActive() override { return true; }
    PlayStatus getStatus() override { return PLAY_STATUS_NONE; }
    bool execute() override { return true; }
};
OSTREL_IMPLEMENT_SERIAL(TrivialItem, "TrivialItem", 1, &Playable::s_runtimeClass)

std::size_t heapInUse() { return mallinfo2().uordblks; }

void playTrivialItems(benchmark::State& state, bool tracing)
{
    const auto ITEMS = static_cast<int>(state.range(0));
    static_cast<void>(configureLogging(false, 0, L"")); // an unattended run with logging off
    double seconds = 0;
    double bytesPerItem = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t before = heapInUse();
        auto harness = std::make_unique<PlayHarness>();
        for (int i = 0; i < ITEMS; ++i)
            harness->add<TrivialItem>(harness->script());
        harness->setTracing(tracing);
        harness->start();
        bytesPerItem = static_cast<double>(heapInUse() - before) / ITEMS;
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        const int ticks = harness->playToEnd(10 * ITEMS);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (ticks >= 10 * ITEMS)
            state.SkipWithError("play did not end");

        state.PauseTiming();
        harness.reset();
        state.ResumeTiming();
    }
    state.counters["us_per_item"] = seconds * 1e6 / (static_cast<double>(state.iterations()) * ITEMS);
    state.counters["heap_bytes_per_item"] = bytesPerItem;
}

} // namespace

static void BM_PlayTrivialItems(benchmark::State& state) { playTrivialItems(state, false); }
BENCHMARK(BM_PlayTrivialItems)->Arg(10000)->Arg(2500)->Unit(benchmark::kMillisecond);

static void BM_PlayTrivialItemsTraced(benchmark::State& state) { playTrivialItems(state, true); }
BENCHMARK(BM_PlayTrivialItemsTraced)->Arg(10000)->Unit(benchmark::kMillisecond);
