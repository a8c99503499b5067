#include "tests/app/CheckHarness.h"

#include "core/browser/BrowserElements.h"
#include "core/model/GenericException.h"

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
    document.setScriptEngine(nullptr);
    document.engine = nullptr;
}

void CheckHarness::tick()
{
    document.tickSignal();
    engine.tick();
}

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

std::vector<AssertionFailure*> failureRecords(const ScriptItem& item)
{
    std::vector<AssertionFailure*> records;
    for (const auto& child : item.getSubItems())
        if (auto* record = dynamic_cast<AssertionFailure*>(child.get()))
            records.push_back(record);
    return records;
}

} // namespace ostrel::test
