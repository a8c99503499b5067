#include "tests/support/PlayHarness.h"

namespace ostrel::test {

PlayHarness::PlayHarness()
{
    FakeBrowseContext::installHooks();
    engine.setClock(clock);
    engine.setIdleState(idle);
    document.setScriptEngine(&engine);
    m_script = static_cast<Script*>(&document.setRoot(std::make_unique<Script>(&document)));
}

PlayHarness::~PlayHarness()
{
    // The tree goes with the document, after the engine: let items find no engine then.
    document.setScriptEngine(nullptr);
}

int PlayHarness::playToEnd(int maxTicks)
{
    static_cast<void>(engine.getCurrentState().play());
    int ticks = 0;
    while (engine.isPlaying() && ticks < maxTicks) {
        engine.tick();
        ++ticks;
    }
    return ticks;
}

TestPlayingState* PlayHarness::playing() const
{
    return dynamic_cast<TestPlayingState*>(engine.getCurrentStatePtr().get());
}

} // namespace ostrel::test
