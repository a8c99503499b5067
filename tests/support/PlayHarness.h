#pragma once
// A document with an engine, a hand-moved clock and the test states, for engine tests. Build the
// tree under script(), then call start() (engine reset) and play.

#include "core/engine/ScriptEngine.h"
#include "core/engine/Script.h"
#include "tests/support/FakeBrowse.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestStates.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

// The descriptions of the warnings ("Playback Warning" entries) the item's play left under it.
[[nodiscard]] std::vector<std::wstring> playWarnings(Playable& item);

class PlayHarness {
public:
    // The browses the test hands the engine: FakeBrowseContext (engine unit tests) or real
    // BrowseContext objects. The engine reads either through PlayedBrowse, so both play alike.
    enum class Browses { Fake, Real };
    explicit PlayHarness(Browses browses = Browses::Fake);
    ~PlayHarness();

    TestDocument document;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    ScriptEngine engine;
    std::shared_ptr<TestIdleState> idle = std::make_shared<TestIdleState>(engine);

    [[nodiscard]] Script& script() { return *m_script; }
    template <typename Item, typename... Args> Item& add(ScriptItem& parent, Args&&... args)
    {
        return static_cast<Item&>(*parent.addItem(std::make_unique<Item>(&document, std::forward<Args>(args)...)));
    }
    // Resets the engine over the document (position at the start, idle state).
    void start() { engine.reset(&document); }
    // Presses play and ticks until play ends or maxTicks passed; returns the ticks used.
    int playToEnd(int maxTicks = 10000);
    void setTracing(bool on) { document.preferences[L"Enable Advanced Tracing"] = on ? L"1" : L"0"; }

private:
    Script* m_script;
};

} // namespace ostrel::test
