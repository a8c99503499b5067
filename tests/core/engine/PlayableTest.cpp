#include "core/engine/JumpAction.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "base/GenericException.h"
#include "core/engine/Step.h"
#include "core/engine/SuiteItem.h"
#include "core/engine/PlayDocument.h"
#include "tests/support/PlayHarness.h"
#include "tests/support/TestPlayable.h"

#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Counts the items announced as played.
struct PlayedLog {
    explicit PlayedLog(PlayDocument& document)
        : connection(document.itemPlayedSignal.connect([this](Playable* item) { items.push_back(item); }))
    {
    }
    std::vector<Playable*> items;
    boost::signals2::scoped_connection connection;
};

// Moves play to a chosen item.
class JumpTo : public JumpAction {
public:
    explicit JumpTo(ScriptItem* target, int* jumps)
        : m_target(target)
        , m_jumps(jumps)
    {
    }
    void jump(PlayDocument* document) override
    {
        ++*m_jumps;
        document->getScriptEngine()->setPlayPosition(*m_target);
    }

private:
    ScriptItem* m_target;
    int* m_jumps;
};

class RejectAll : public PlayFilter {
public:
    bool accepts(const Playable&) const override { return false; }
};

std::vector<ResponseError*> warningsOf(Playable& item)
{
    std::vector<ResponseError*> result;
    for (const auto& child : item.getResponses()->getSubItems())
        if (auto* error = dynamic_cast<ResponseError*>(child.get()))
            result.push_back(error);
    return result;
}

} // namespace

TEST(Playable, ItemsFinishAtOnceLaterOrOnNavigation)
{
    PlayHarness h;
    auto& now = h.add<TestPlayable>(h.script());
    auto& later = h.add<TestPlayable>(h.script());
    later.action = [](TestPlayable&) { return false; };
    auto& page = h.add<TestPlayable>(h.script());
    page.setWaitForPageToLoad(true);
    h.start();
    PlayedLog played(h.document);

    static_cast<void>(h.engine.getCurrentState().play());
    EXPECT_EQ(played.items, (std::vector<Playable*> { &now })) << "finished inside play";
    h.engine.tick(); // starts `later`
    h.engine.tick(); // ticks it: still running
    EXPECT_EQ(played.items.size(), 1u);
    later.finishNow();
    EXPECT_EQ(played.items.back(), &later);

    h.engine.tick(); // starts `page`
    EXPECT_TRUE(page.getAwaitingNavigation());
    EXPECT_EQ(played.items.size(), 2u);
    auto fake = std::make_shared<FakeBrowseContext>();
    fake->state = FakeBrowseContext::COMPLETE;
    fake->quiescenceTime = 500;
    h.clock->advance(1700);
    h.document.navigationCompleteSignal(FakeBrowseContext::make(fake));
    EXPECT_EQ(played.items.back(), &page);
    EXPECT_FALSE(page.getAwaitingNavigation());
    EXPECT_EQ(fake->duration, 1200) << "play time less the quiescence time";

    h.engine.tick();
    EXPECT_FALSE(h.engine.isPlaying());
}

TEST(Playable, BrowseDurationIsSetOnceAndOnlyQuietBrowsesLoseTheQuiescenceTime)
{
    struct Case {
        int state;
        long preset;
        long expected;
    };
    for (const Case& c : { Case { 4, -1, 900 }, Case { 3, -1, 900 }, Case { 2, -1, 1000 }, Case { 4, 77, 77 } }) {
        SCOPED_TRACE(c.state);
        PlayHarness h;
        auto& item = h.add<TestPlayable>(h.script());
        item.action = [](TestPlayable&) { return false; };
        h.start();
        static_cast<void>(h.engine.getCurrentState().play());
        h.clock->advance(1000);
        auto fake = std::make_shared<FakeBrowseContext>();
        fake->state = c.state;
        fake->duration = c.preset;
        fake->quiescenceTime = 100;
        h.document.navigationCompleteSignal(FakeBrowseContext::make(fake));
        EXPECT_EQ(fake->duration, c.expected);
        EXPECT_NE(item.getLastBrowseContext(), nullptr) << "kept while still playing";
    }
}

TEST(Playable, NavigationOfAnotherItemOnlyDisconnects)
{
    PlayHarness h;
    auto& a = h.add<TestPlayable>(h.script());
    a.setWaitForPageToLoad(true);
    auto& b = h.add<TestPlayable>(h.script());
    h.start();
    PlayedLog played(h.document);
    static_cast<void>(a.play());
    ASSERT_TRUE(a.getAwaitingNavigation());
    h.engine.setPlayPosition(b);
    h.document.navigationCompleteSignal(nullptr);
    EXPECT_TRUE(played.items.empty());
    EXPECT_TRUE(a.getAwaitingNavigation()) << "only the completing navigation clears it";
    // Disconnected: a later navigation does not reach it, even at the play position.
    h.engine.setPlayPosition(a);
    h.document.navigationCompleteSignal(nullptr);
    EXPECT_TRUE(played.items.empty());
    // Played again (execute now answers false) it is finished by the next navigation.
    a.action = [](TestPlayable&) { return false; };
    static_cast<void>(a.play());
    h.document.navigationCompleteSignal(nullptr);
    EXPECT_EQ(played.items, (std::vector<Playable*> { &a }));
}

TEST(Playable, TimeOutInWholeSecondsOncePerPlay)
{
    PlayHarness h;
    auto& item = h.add<TestPlayable>(h.script());
    item.action = [](TestPlayable&) { return false; };
    item.setTimeoutEnabled(true);
    item.setTimeoutSeconds(2);
    h.setTracing(true);
    h.start();
    PlayedLog played(h.document);

    static_cast<void>(item.play());
    h.clock->advance(1999);
    item.tick();
    EXPECT_FALSE(item.getTimedOut()) << "1.999 s is 1 whole second";
    h.clock->advance(1);
    item.tick();
    EXPECT_TRUE(item.getTimedOut());
    EXPECT_EQ(played.items, (std::vector<Playable*> { &item }));
    ASSERT_EQ(item.getExecutions().size(), 1u);
    EXPECT_EQ(item.getExecutions().back()->getStatus(), ExecutionContext::TIMED_OUT);
    EXPECT_EQ(item.getResponses()->getNonRecordedStats().getTimeouts(), 1);
    EXPECT_EQ(item.getSummary().getTimeouts(), 1) << "the container's summary counts in";
    h.clock->advance(5000);
    item.tick();
    EXPECT_EQ(played.items.size(), 1u) << "once per play";

    // Zero seconds: the first tick after play.
    item.setTimeoutSeconds(0);
    static_cast<void>(item.play());
    item.tick();
    EXPECT_EQ(played.items.size(), 2u);
}

TEST(Playable, TicksReachTheItemAndItsAncestorsAndAStepIsOnlyMarked)
{
    PlayHarness h;
    auto& step = h.add<Step>(h.script(), L"s");
    step.setTimeoutEnabled(true);
    step.setTimeoutSeconds(1);
    auto& slow = h.add<TestPlayable>(step);
    slow.action = [](TestPlayable&) { return false; };
    slow.setTimeoutEnabled(true);
    slow.setTimeoutSeconds(3);
    h.start();
    static_cast<void>(h.engine.getCurrentState().play()); // plays the step
    h.engine.tick(); // starts `slow`
    h.clock->advance(1500);
    h.engine.tick();
    EXPECT_TRUE(step.getTimedOut()) << "ancestor ticked";
    EXPECT_FALSE(slow.getTimedOut());
    EXPECT_EQ(step.getSummary().getTimeouts(), 1);
    EXPECT_TRUE(h.engine.isPlaying()) << "a step without an action is only marked";
    h.clock->advance(2000);
    h.engine.tick();
    EXPECT_TRUE(slow.getTimedOut());
    for (int i = 0; i < 5 && h.engine.isPlaying(); ++i)
        h.engine.tick();
    EXPECT_FALSE(h.engine.isPlaying());
}

TEST(Playable, StepWithTimeOutActionRestartsWhenPlayComesBack)
{
    PlayHarness h;
    auto& step = h.add<Step>(h.script(), L"s");
    auto& child = h.add<TestPlayable>(step);
    child.action = [](TestPlayable&) { return false; };
    int jumps = 0;
    step.setTimeoutEnabled(true);
    step.setTimeoutSeconds(1);
    step.setTimeoutAction(std::make_unique<JumpTo>(&step, &jumps));
    h.start();
    static_cast<void>(step.play());
    h.engine.setPlayPosition(child); // as the Playing state moves on
    static_cast<void>(child.play());
    h.clock->advance(1000);
    step.tick();
    EXPECT_EQ(jumps, 1);
    EXPECT_FALSE(step.getTimedOut()) << "play came back to the step: its clock restarts";
    EXPECT_EQ(step.getElapsedMs(), 0);
}

TEST(Playable, DisabledOrFilteredItemsAreSkippedWithTheirSubtree)
{
    PlayHarness h;
    auto& suite = h.add<SuiteItem>(h.script());
    suite.setDisabled(true);
    auto& inside = h.add<TestPlayable>(suite);
    auto& after = h.add<TestPlayable>(h.script());
    h.setTracing(true);
    h.start();
    PlayedLog played(h.document);
    h.playToEnd();
    EXPECT_EQ(inside.executions, 0);
    EXPECT_EQ(after.executions, 1);
    EXPECT_TRUE(suite.getExecutions().empty()) << "no record for a skipped item";
    EXPECT_EQ(played.items, (std::vector<Playable*> { &suite, &after }));
    EXPECT_EQ(h.engine.getPlayMode(), ScriptEngine::PLAY_STEP) << "the pushed mode was popped";

    // Skipping the last item runs to the end of the script: the document is paused.
    PlayHarness g;
    auto& only = g.add<TestPlayable>(g.script());
    g.add<TestPlayable>(only);
    g.document.setPlayFilter(std::make_shared<RejectAll>());
    g.start();
    g.playToEnd();
    EXPECT_EQ(only.executions, 0);
    EXPECT_EQ(g.document.pauseCount, 1);
}

TEST(Playable, FailuresBecomeWarningsAndTheItemStillFinishes)
{
    struct Case {
        std::string name;
        std::function<bool(TestPlayable&)> action;
        std::wstring warning;
    };
    const std::vector<Case> cases {
        { "generic", [](TestPlayable&) -> bool { throw GenericException(L"boom %d", 7); },
            L"Internal error: uncaught exception - boom 7" },
        { "regex", [](TestPlayable&) -> bool { throw boost::regex_error(boost::regex_constants::error_brack); },
            L"regular expression failed - " },
        { "standard", [](TestPlayable&) -> bool { throw std::runtime_error("50% of %s"); }, L"50% of %s" },
        { "unknown", [](TestPlayable&) -> bool { throw 42; }, L"Unknown internal error occurred" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayHarness h;
        auto& bad = h.add<TestPlayable>(h.script());
        bad.action = c.action;
        auto& next = h.add<TestPlayable>(h.script());
        h.setTracing(true);
        h.start();
        PlayedLog played(h.document);
        const int ticks = h.playToEnd(50);
        EXPECT_LT(ticks, 50) << "play went on";
        EXPECT_EQ(played.items, (std::vector<Playable*> { &bad, &next }));
        const auto warnings = warningsOf(bad);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0]->getCategory(), L"Playback Warning");
        EXPECT_EQ(warnings[0]->getLevel(), ResponseError::RESPONSE_WARNING);
        EXPECT_EQ(warnings[0]->getDescription().substr(0, c.warning.size()), c.warning);
        EXPECT_EQ(bad.getExecutions().back()->getStatus(), ExecutionContext::DOWN);
        EXPECT_EQ(bad.getResponses()->getType(), ResponsesItem::TYPE_WARNINGS);
    }
}

TEST(Playable, TargetBrowserScopeAndRecording)
{
    PlayHarness h;
    BrowserStandIn active { L"" };
    BrowserStandIn popup { L"popup" };
    h.document.setPrimaryBrowser(active.asBrowser());
    h.document.browsers[L"popup"] = popup.asBrowser();
    h.document.defineVariable(L"blank", L"   ");
    h.document.defineVariable(L"win", L"popup");
    auto& suite = h.add<SuiteItem>(h.script());
    auto& step = h.add<Step>(suite, L"s");
    auto& item = h.add<TestPlayable>(step);
    auto& sibling = h.add<TestPlayable>(step);
    auto& outside = h.add<TestPlayable>(h.script());

    for (const auto& [window, browser] : std::vector<std::pair<std::wstring, Browser*>> {
             { L"", active.asBrowser() }, { L"${blank}", active.asBrowser() }, { L" ${win} ", popup.asBrowser() } }) {
        item.setTargetWindow(window);
        EXPECT_EQ(item.getTargetBrowser(), browser);
    }

    EXPECT_TRUE(item.isInScope(&sibling));
    EXPECT_FALSE(item.isInScope(&step)) << "the scope itself";
    EXPECT_FALSE(item.isInScope(&outside));
    EXPECT_FALSE(item.isInScope(nullptr));

    EXPECT_TRUE(item.isHierarchyRecordEnabled());
    item.setRecordResponses(false);
    EXPECT_TRUE(item.isHierarchyRecordEnabled()) << "the item's own flag is not part of it";
    suite.setRecordResponses(false);
    EXPECT_FALSE(item.isHierarchyRecordEnabled());
    suite.setRecordResponses(true);
    h.document.setRecordResponses(false);
    EXPECT_FALSE(item.isHierarchyRecordEnabled());
}

TEST(Playable, PropertiesAreRegisteredInOrderAndJumpActionsAreOwned)
{
    PlayHarness h;
    auto& item = h.add<TestPlayable>(h.script());
    EXPECT_TRUE(item.setProperty(L"timeoutSeconds", L"12"));
    EXPECT_EQ(item.getTimeoutSeconds(), 12);
    EXPECT_TRUE(item.setProperty(L"itemName", L"Login"));
    EXPECT_EQ(item.getItemName(), L"Login");
    EXPECT_EQ(item.getProperty(L"quiescenceTimeMs"), L"500");
    EXPECT_EQ(item.getProperty(L"recordResponses"), L"true");
    EXPECT_EQ(item.getProperty(L"itemType"), L"Playable") << "a class that registers no type of its own";
    EXPECT_EQ(h.add<Step>(h.script(), L"s").getProperty(L"itemType"), L"Step");
    for (const wchar_t* name : { L"timeoutSeconds", L"timeoutEnabled", L"targetWindow", L"itemName", L"documentation",
             L"waitForPageToLoad", L"sourceLocation", L"recordResponses", L"quiescenceTimeMs", L"isInherited",
             L"disabled", L"ignoreErrors", L"errorFilter" })
        EXPECT_EQ(Playable::getProperties(Playable::s_runtimeClass).count(name), 1u) << name;

    int jumps = 0;
    item.setTimeoutAction(std::make_unique<JumpTo>(&item, &jumps));
    item.setErrorAction(std::make_unique<JumpAction>());
    EXPECT_NE(item.getTimeoutAction(), nullptr);
    item.setTimeoutAction(nullptr);
    EXPECT_EQ(item.getTimeoutAction(), nullptr);
    EXPECT_EQ(item.getErrorAction()->getDescriptionResourceId(), 0u);
    item.getErrorAction()->jump(&h.document); // the base does nothing
}
