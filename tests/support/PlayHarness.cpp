/*
 * Wires a document, engine, clock and idle state together with an empty Script as root, and drives
 * play tick by tick; playWarnings() picks the ResponseError entries out of an item's direct
 * responses.
 */
#include "tests/support/PlayHarness.h"

#include "core/engine/Playable.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"

namespace ostrel::test {

std::vector<std::wstring> playWarnings(Playable& item)
{
    std::vector<std::wstring> warnings;
    for (const auto& child : item.getResponses()->getSubItems())
        if (const auto* error = dynamic_cast<const ResponseError*>(child.get()))
            warnings.push_back(error->getDescription());
    return warnings;
}

PlayHarness::PlayHarness(Browses /*browses*/)
{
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
    // The result of play() is dropped: if play does not begin, the loop is skipped and 0 returned.
    // A return equal to maxTicks can mean play was still running.
    static_cast<void>(engine.getCurrentState().play());
    int ticks = 0;
    while (engine.isPlaying() && ticks < maxTicks) {
        engine.tick();
        ++ticks;
    }
    return ticks;
}

} // namespace ostrel::test
