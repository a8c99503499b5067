/*
 * Wires a document, a browser fake and a script engine together so that tests can play a script on
 * a hand-moved clock. The constructor attaches clock, idle state, document and browser first and
 * resets the engine on the document last, once the root script exists. After that tick drives
 * document and engine, and playToEnd repeats it while the engine plays. The two free functions
 * read warnings and failure records back from the items.
 */
#include "tests/app/CheckHarness.h"

#include "core/browser/BrowserElements.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "base/GenericException.h"

namespace ostrel::test {

std::shared_ptr<BrowserElements> MessageBrowser::getBrowserElements()
{
    if (throwOnElements)
        throw GenericException(L"browser has gone");
    return FakeBrowser::getBrowserElements();
}

CheckHarness::CheckHarness()
{
    engine.setClock(clock);
    engine.setIdleState(idle);
    document.setScriptEngine(&engine);
    document.engine = &engine;
    document.setPrimaryBrowser(&browser);
    m_script = static_cast<Script*>(&document.setRoot(std::make_unique<Script>(&document)));
    engine.reset(&document);
}

CheckHarness::~CheckHarness()
{
    // The engine is declared after the document and so is destroyed before it; without this the
    // document would be left with two dangling pointers.
    document.setScriptEngine(nullptr);
    document.engine = nullptr;
}

void CheckHarness::tick()
{
    document.tickSignal();
    engine.tick();
}

// maxTicks bounds a play that does not end by itself, so a result equal to maxTicks can mean that
// play was cut off.
int CheckHarness::playToEnd(long stepMs, int maxTicks)
{
    static_cast<void>(engine.getCurrentState().play());
    int ticks = 0;
    while (engine.isPlaying() && ticks < maxTicks) {
        clock->advance(stepMs);
        tick();
        ++ticks;
    }
    return ticks;
}

std::vector<std::wstring> warningTexts(Playable& item)
{
    std::vector<std::wstring> texts;
    if (item.getChildCount() == 0)
        return texts; // no warnings: do not create the container by asking
    for (const auto& child : item.getResponses()->getSubItems())
        if (auto* error = dynamic_cast<ResponseError*>(child.get()))
            texts.push_back(error->getDescription());
    return texts;
}

std::vector<AssertionFailure*> failureRecords(const ScriptItem& item)
{
    std::vector<AssertionFailure*> records;
    for (const auto& child : item.getSubItems())
        if (auto* record = dynamic_cast<AssertionFailure*>(child.get()))
            records.push_back(record);
    return records;
}

} // namespace ostrel::test
