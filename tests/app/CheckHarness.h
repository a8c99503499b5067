#pragma once
// A document that offers the program's play services to assertions and timers (new browses,
// pending timers, the failure sheet, results), an engine on a hand-moved clock, and checks and a
// jump action that the tests script.

#include "app/items/checks/AssertionFailure.h"
#include "app/items/playhost/CheckPlayHost.h"
#include "core/engine/CheckItem.h"
#include "core/engine/JumpAction.h"
#include "core/engine/PlayClock.h"
#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Script.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestPlayable.h"
#include "tests/support/TestStates.h"

#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace ostrel::test {

// The engine's clock, moved by hand. (The engine tests' fake clock lives beside a browse fake
// whose name clashes with the browser fake used here.)
class HandClock : public PlayClock {
public:
    [[nodiscard]] long nowMs() const override { return m_now; }
    void advance(long ms) { m_now += ms; }

private:
    long m_now = 1000;
};

class HostDocument : public TestDocument, public CheckPlayHost {
public:
    NewBrowseSignal newBrowse;
    std::set<long> pendingTimers;
    std::vector<Playable*> completed;
    std::vector<long> posted;
    std::vector<std::wstring> sheets; // descriptions of the records shown
    // What the sheet answers; none: the document has no embedded view (the browser is asked).
    std::optional<bool> sheetAnswer = true;
    ScriptEngine* engine = nullptr;

    HostDocument() { provide<CheckPlayHost>(*this); }
    NewBrowseSignal& getNewBrowseSignal() override { return newBrowse; }
    void addPendingTimer(long id) override
    {
        if (pendingTimers.insert(id).second && pendingTimers.size() == 1 && engine)
            engine->pushMode(ScriptEngine::PLAY_TIMER_WAIT);
    }
    std::size_t removePendingTimer(long id) override
    {
        if (pendingTimers.erase(id) == 1 && pendingTimers.empty() && engine)
            engine->popMode();
        return pendingTimers.size();
    }
    bool hasPendingTimers() override { return !pendingTimers.empty(); }
    void completePlayingItem(Playable* item) override { completed.push_back(item); }
    std::optional<bool> showFailureSheet(AssertionFailure& record) override
    {
        if (sheetAnswer)
            sheets.push_back(record.getDescription());
        return sheetAnswer;
    }
    void postResult(long id) override { posted.push_back(id); }
};

// A browser that counts the messages it was asked to show and answers them as told.
class MessageBrowser : public FakeBrowser {
public:
    std::vector<std::wstring> messages;
    unsigned answer = 1;
    // Live body markup by frame id, as the page's script would report it (JSON text).
    std::map<std::string, std::string> bodies;
    bool throwOnElements = false;

    unsigned message(const std::wstring& text, const std::wstring&) override
    {
        messages.push_back(text);
        return answer;
    }
    std::string evaluate(const FrameId& frame, const std::wstring&) override
    {
        const auto it = bodies.find(frame.value);
        if (it == bodies.end())
            throw std::runtime_error("frame is gone");
        return it->second;
    }
    std::shared_ptr<BrowserElements> getBrowserElements() override;
};

// A check whose answer the test scripts; counts how often it was asked.
class ScriptedCheck : public CheckItem {
public:
    explicit ScriptedCheck(
        ScriptDocument* document, std::function<bool()> passes = {}, std::wstring condition = L"scripted")
        : CheckItem(document)
        , m_passes(std::move(passes))
        , m_condition(std::move(condition))
    {
    }
    int asked = 0;
    std::unique_ptr<CheckResult> check(Playable*) override
    {
        ++asked;
        const bool passed = !m_passes || m_passes();
        return result(passed, passed ? std::wstring() : m_condition);
    }

private:
    std::function<bool()> m_passes;
    std::wstring m_condition;
};

// A jump action that only counts its jumps.
class CountingJump : public JumpAction {
public:
    explicit CountingJump(int& jumps)
        : m_jumps(jumps)
    {
    }
    void jump(PlayDocument*) override { ++m_jumps; }

private:
    int& m_jumps;
};

class CheckHarness {
public:
    CheckHarness();
    ~CheckHarness();

    HostDocument document;
    std::shared_ptr<HandClock> clock = std::make_shared<HandClock>();
    ScriptEngine engine;
    std::shared_ptr<TestIdleState> idle = std::make_shared<TestIdleState>(engine);
    MessageBrowser browser;

    [[nodiscard]] Script& script() { return *m_script; }
    template <typename Item, typename... Args> Item& add(ScriptItem& parent, Args&&... args)
    {
        return static_cast<Item&>(*parent.addItem(std::make_unique<Item>(&document, std::forward<Args>(args)...)));
    }
    // One program tick: the document's tick signal, then the engine's.
    void tick();
    // Presses play and ticks (the clock moving stepMs each tick) until play ends; returns ticks.
    int playToEnd(long stepMs = 100, int maxTicks = 10000);

private:
    Script* m_script;
};

// The texts of the playback warnings filed on the item, in order.
std::vector<std::wstring> warningTexts(Playable& item);
// The failure records below the item, in order.
std::vector<AssertionFailure*> failureRecords(const ScriptItem& item);

} // namespace ostrel::test
