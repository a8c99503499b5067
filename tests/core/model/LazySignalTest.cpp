// A lazy signal behaves as the signals2 signal it stands for: every scenario runs on both and
// must give the same calls.
#include "core/model/LazySignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ostrel {
namespace {

using Plain = boost::signals2::signal<void(int)>;
using Lazy = LazySignal<void(int)>;

// One script of connects and emits. It sees the signal only through two functions, so the same
// body can run on both signal types.
struct Scenario {
    const char* name;
    // Connects slots that log "<slot>:<argument>" and emits; gives the log.
    std::function<std::vector<std::string>(
        std::function<boost::signals2::connection(std::function<void(int)>)>, std::function<void(int)>)>
        run;
};

// Wraps either signal in the two functions a scenario takes. The lambdas refer to the signal and
// are used only during this call.
std::vector<std::string> runOn(auto& signal, const Scenario& scenario)
{
    return scenario.run([&](std::function<void(int)> slot) { return signal.connect(std::move(slot)); },
        [&](int value) { signal(value); });
}

// A slot as a function, not a captureless lambda: GCC takes the copy of an empty lambda into
// Boost.Function's small-object buffer for a read of uninitialised memory.
int twice(int v) { return v * 2; }

// No expected log is written out: what the signals2 signal does is the expectation for the lazy
// one.
TEST(LazySignal, CallsTheSameSlotsAsASignalsTwoSignal)
{
    const std::vector<Scenario> scenarios = {
        { "no slot",
            [](auto, auto emit) {
                // For the lazy signal this emit comes before any connect, so there is no signal
                // behind it yet.
                emit(1);
                return std::vector<std::string> {};
            } },
        { "slots in connection order, each emit",
            [](auto connect, auto emit) {
                // The slots refer to this local log, so they must not be called once the scenario
                // has returned. The log reads a:1, b:1, a:2, b:2.
                std::vector<std::string> log;
                connect([&](int v) { log.push_back("a:" + std::to_string(v)); });
                connect([&](int v) { log.push_back("b:" + std::to_string(v)); });
                emit(1);
                emit(2);
                return log;
            } },
        { "a disconnected slot is not called",
            [](auto connect, auto emit) {
                std::vector<std::string> log;
                // Only this connection is kept, since it is needed for the disconnect. Dropping a
                // plain connection, as for the next slot, leaves the slot connected. The log reads
                // a:1, b:1, b:2.
                boost::signals2::connection a = connect([&](int v) { log.push_back("a:" + std::to_string(v)); });
                connect([&](int v) { log.push_back("b:" + std::to_string(v)); });
                emit(1);
                a.disconnect();
                emit(2);
                return log;
            } },
        { "a slot that disconnects itself during an emit runs to its end, then never again",
            [](auto connect, auto emit) {
                std::vector<std::string> log;
                // Declared before the connect because the slot captures it by reference; it is
                // assigned by the time the first emit runs.
                boost::signals2::connection self;
                self = connect([&](int v) {
                    // Disconnecting comes first, so the log line after it shows that the running
                    // call is completed. The log reads a:1, b:1, b:2.
                    self.disconnect();
                    log.push_back("a:" + std::to_string(v));
                });
                connect([&](int v) { log.push_back("b:" + std::to_string(v)); });
                emit(1);
                emit(2);
                return log;
            } },
        { "a slot that disconnects a later one during an emit",
            [](auto connect, auto emit) {
                std::vector<std::string> log;
                boost::signals2::connection later;
                connect([&](int v) {
                    // The later slot is already part of the running emit but has not had its turn,
                    // so it is skipped even for the first value. The log reads a:1, a:2.
                    later.disconnect();
                    log.push_back("a:" + std::to_string(v));
                });
                later = connect([&](int v) { log.push_back("b:" + std::to_string(v)); });
                emit(1);
                emit(2);
                return log;
            } },
        { "a scoped connection ends with its scope",
            [](auto connect, auto emit) {
                std::vector<std::string> log;
                {
                    // Unlike a plain connection, a scoped one disconnects in its destructor, so
                    // the emit after the block calls nobody and the log is just a:1.
                    const boost::signals2::scoped_connection scoped
                        = connect([&](int v) { log.push_back("a:" + std::to_string(v)); });
                    emit(1);
                }
                emit(2);
                return log;
            } },
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // Both signals are new for each scenario, so slots left connected by one cannot be heard
        // in the next.
        Plain plain;
        Lazy lazy;
        const std::vector<std::string> expected = runOn(plain, scenario);
        EXPECT_EQ(runOn(lazy, scenario), expected);
        // Looks at what the scenario left behind without calling a slot, whose log is gone by now.
        // For example, one of two slots remains after a disconnect, and none after the scoped
        // connection.
        EXPECT_EQ(lazy.num_slots(), plain.num_slots());
        EXPECT_EQ(lazy.empty(), plain.empty());
    }
}

TEST(LazySignal, HoldsNoSignalUntilTheFirstConnect)
{
    Lazy lazy;
    // Neither an emit nor a disconnect may create the signal; only then does an object that nobody
    // listens to stay cheap.
    lazy(1);
    lazy.disconnect_all_slots();
    EXPECT_FALSE(lazy.isMade());
    EXPECT_EQ(lazy.num_slots(), 0u);
    EXPECT_TRUE(lazy.empty());

    int calls = 0;
    boost::signals2::connection connection = lazy.connect([&](int) { ++calls; });
    EXPECT_TRUE(lazy.isMade());
    lazy(1);
    // Disconnecting all slots ends the connection handed out earlier too, so the second emit
    // leaves the count at 1.
    lazy.disconnect_all_slots();
    lazy(2);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(connection.connected());

    // A signal with a result gives the combiner's "no result" while nobody listens.
    LazySignal<int(int)> withResult;
    // The default combiner returns the last slot's result in an optional, which is empty when no
    // slot ran. With twice() connected, 3 gives 6.
    EXPECT_FALSE(withResult(3).has_value());
    withResult.connect(&twice);
    const boost::optional<int> doubled = withResult(3);
    ASSERT_TRUE(doubled.has_value());
    EXPECT_EQ(*doubled, 6);
}

TEST(LazySignal, ConnectedAsASlotOfAnotherSignalItForwardsEveryEmit)
{
    Plain source;
    std::vector<int> received;
    {
        Lazy target;
        const boost::signals2::scoped_connection forward = target.connect([&](int v) { received.push_back(v); });
        // The source gets the underlying signal as its slot. At the end of the block the
        // connections go before the target, in reverse order of declaration, so the source never
        // calls a target that is gone.
        const boost::signals2::scoped_connection chained = source.connect(target.signal());
        source(1);
        source(2);
    }
    source(3); // the chain ended with its connection
    EXPECT_EQ(received, (std::vector<int> { 1, 2 }));
}

// A slot stays the last one connected while the count stays: every way of connecting counts,
// disconnecting does not.
TEST(LazySignal, CountsEveryConnect)
{
    Lazy lazy;
    EXPECT_EQ(lazy.connectCount(), 0u);
    // A disconnect on an unused signal must not count either.
    lazy.disconnect_all_slots();
    EXPECT_EQ(lazy.connectCount(), 0u);
    boost::signals2::connection first = lazy.connect([](int) {});
    EXPECT_EQ(lazy.connectCount(), 1u);
    // The overload that takes a position has to count as well: a slot put at the front also
    // changes who is connected.
    lazy.connect(boost::signals2::at_front, [](int) {});
    EXPECT_EQ(lazy.connectCount(), 2u);
    Plain source;
    // Nothing is connected to the lazy signal here, yet the count rises to 3: handing out the
    // underlying signal counts as a connect.
    const boost::signals2::scoped_connection chained = source.connect(lazy.signal());
    EXPECT_EQ(lazy.connectCount(), 3u);
    first.disconnect();
    lazy.disconnect_all_slots();
    EXPECT_EQ(lazy.connectCount(), 3u);
}

// Several threads race to make the signal on first use. All of them must end up with the same one,
// or slots connected to another would be lost.
TEST(LazySignal, FirstConnectsFromManyThreadsShareOneSignal)
{
    constexpr int THREADS = 8;
    Lazy lazy;
    // Sized before the threads start, so each writes only its own element and the vector needs no
    // lock.
    std::vector<boost::signals2::connection> connections(THREADS);
    std::atomic<int> calls { 0 };
    {
        // The destructor of a jthread joins, so the end of this block waits for all connects
        // before the slots are counted.
        std::vector<std::jthread> threads;
        for (int i = 0; i < THREADS; ++i)
            threads.emplace_back([&, i] {
                lazy(0); // emits racing with the first connects call nobody or the slots made
                connections[static_cast<std::size_t>(i)] = lazy.connect([&](int) { ++calls; });
            });
    }
    EXPECT_EQ(lazy.num_slots(), static_cast<std::size_t>(THREADS));
    // The racing emits may already have called some slots. After the reset, one emit must reach
    // each of the 8 slots exactly once.
    calls.store(0);
    lazy(1);
    EXPECT_EQ(calls.load(), THREADS);
}

} // namespace
} // namespace ostrel
