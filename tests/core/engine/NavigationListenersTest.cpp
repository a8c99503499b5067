#include "core/engine/NavigationListeners.h"
#include "core/engine/PlayDocument.h"
#include "tests/support/PlayHarness.h"
#include "tests/support/TestPlayable.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// A waiting item that logs each navigation it is handed and, the first time, runs what the case
// does meanwhile (it does not finish: it waits until the round lets it go).
class Listener : public TestPlayable {
public:
    Listener(ScriptDocument* document, std::string name, std::vector<std::string>* log)
        : TestPlayable(document)
        , m_name(std::move(name))
        , m_log(log)
    {
        action = [](TestPlayable&) { return false; };
    }
    std::function<void()> during;

    void onNavigationComplete(std::shared_ptr<PlayedBrowse> /*context*/) override
    {
        m_log->push_back(m_name);
        if (during)
            std::exchange(during, nullptr)();
    }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

using Names = std::vector<std::string>;

struct Round {
    PlayHarness& harness;
    std::map<std::string, Listener*> items;
    void deliver() { harness.document.navigationCompleteSignal(nullptr); }
};

} // namespace

// The document keeps one slot for all waiting items from one request to the next: each round
// plays A, B, C and a last item E made for the round, delivers twice (the case acting during A's
// first turn) and lets every item go. Rounds after the first must see exactly what the first saw:
// nothing of an earlier round's delivery (an item that left, joined, or went) stays behind.
TEST(NavigationListeners, DeliveriesFollowJoinsAndLeavesInEveryRound)
{
    struct Case {
        const char* name;
        std::function<void(Round&)> during;
        Names first;
        Names second;
    };
    const Case cases[] = {
        { "nothing", [](Round&) {}, { "A", "B", "C", "E" }, { "A", "B", "C", "E" } },
        { "one leaves before its turn", [](Round& r) { r.items["C"]->exitPlay(); }, { "A", "B", "E" },
            { "A", "B", "E" } },
        { "one joins: the next delivery", [](Round& r) { static_cast<void>(r.items["D"]->play()); },
            { "A", "B", "C", "E" }, { "A", "B", "C", "E", "D" } },
        { "one leaves and comes back: at the back, the next delivery",
            [](Round& r) {
                r.items["B"]->exitPlay();
                static_cast<void>(r.items["B"]->play());
            },
            { "A", "C", "E" }, { "A", "C", "E", "B" } },
        { "the one called leaves", [](Round& r) { r.items["A"]->exitPlay(); }, { "A", "B", "C", "E" },
            { "B", "C", "E" } },
        { "one goes with its item",
            [](Round& r) { r.harness.script().removeItem(std::exchange(r.items["E"], nullptr)->getId()); },
            { "A", "B", "C" }, { "A", "B", "C" } },
        { "a delivery inside a delivery", [](Round& r) { r.deliver(); }, { "A", "A", "B", "C", "E", "B", "C", "E" },
            { "A", "B", "C", "E" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayHarness h;
        Names log;
        Round round { h, {} };
        for (const char* name : { "A", "B", "C", "D" })
            round.items[name] = &h.add<Listener>(h.script(), name, &log);
        h.start();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            round.items["E"] = &h.add<Listener>(h.script(), "E", &log);
            for (const char* name : { "A", "B", "C", "E" })
                static_cast<void>(round.items[name]->play());
            ASSERT_EQ(h.document.navigationListeners()->size(), 4u);
            round.items["A"]->during = [&round, &c] { c.during(round); };
            log.clear();
            round.deliver();
            EXPECT_EQ(log, c.first);
            log.clear();
            round.deliver();
            EXPECT_EQ(log, c.second);
            // The round ends: every item stops waiting, the one made for it goes.
            for (const char* name : { "A", "B", "C", "D" })
                round.items[name]->exitPlay();
            if (Listener* made = std::exchange(round.items["E"], nullptr))
                h.script().removeItem(made->getId());
            EXPECT_EQ(h.document.navigationListeners()->size(), 0u);
        }
    }
}

// Kept for the document's life: a document's signal carries one slot of them however many
// items joined and left.
TEST(NavigationListeners, OneSlotForAllItems)
{
    PlayHarness h;
    Names log;
    auto& a = h.add<Listener>(h.script(), "A", &log);
    auto& b = h.add<Listener>(h.script(), "B", &log);
    h.start();
    const std::size_t before = h.document.navigationCompleteSignal.num_slots();
    for (int i = 0; i < 3; ++i) {
        static_cast<void>(a.play());
        static_cast<void>(b.play());
        EXPECT_EQ(h.document.navigationCompleteSignal.num_slots(), before + 1);
        a.exitPlay();
        b.exitPlay();
    }
    EXPECT_EQ(h.document.navigationCompleteSignal.num_slots(), before + 1);
}

// The items hear of a browse whether or not anything else follows the signal, and in their place
// among its slots once something does: after a slot put at the front, before one put at the back
// (as the browsers' own listeners come before them, a recording's after).
TEST(NavigationListeners, ItemsComeBetweenTheFrontAndBackSlotsOfTheSignal)
{
    PlayHarness h;
    Names log;
    auto& a = h.add<Listener>(h.script(), "A", &log);
    h.start();
    static_cast<void>(a.play());
    h.document.navigationCompleteSignal(nullptr);
    EXPECT_EQ(log, Names { "A" });

    log.clear();
    const auto back = h.document.navigationCompleteSignal.connect(
        [&log](const std::shared_ptr<PlayedBrowse>&) { log.push_back("back"); });
    const auto front = h.document.navigationCompleteSignal.connect(
        [&log](const std::shared_ptr<PlayedBrowse>&) { log.push_back("front"); }, boost::signals2::at_front);
    h.document.navigationCompleteSignal(nullptr);
    EXPECT_EQ(log, (Names { "front", "A", "back" }));
    EXPECT_EQ(h.document.navigationCompleteSignal.num_slots(), 3u);
    a.exitPlay();
}
