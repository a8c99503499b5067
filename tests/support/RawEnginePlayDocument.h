#pragma once
// A document for playing scripts end to end in the app tests: the engine's real states, the raw
// (libcurl) engine as its only browser, a hand-moved clock, and its browses announced as the
// session threads announce them. Pause and stop end play, as the program's document does.
// Header-only: the support library does not link the app layer, only test_app includes this.

#include "core/browser/BrowseContext.h"
#include "core/browser/BrowserEngine.h"
#include "app/browserhost/Idle.h"
#include "core/browser/Response.h"
#include "core/engine/Playable.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Script.h"

#include "tests/support/FakeBrowse.h"
#include "tests/support/TestDocument.h"

#include <memory>
#include <vector>

namespace ostrel::test {

class RawEnginePlayDocument : public TestDocument {
public:
    RawEnginePlayDocument()
    {
        engine.setIdleState(std::make_shared<Idle>(engine));
        engine.setClock(clock);
        browser.setProxy("");
        browser.setDocument(this);
        browser.resetState();
        setPrimaryBrowser(&browser);
        setScriptEngine(&engine);
        completion = browser.browseCompleteSignal.connect(
            [this](const std::shared_ptr<BrowseContext>& context) { navigationCompleteSignal(context); });
        m_script = static_cast<Script*>(&setRoot(std::make_unique<Script>(this)));
    }
    ~RawEnginePlayDocument() override { setScriptEngine(nullptr); }

    void pause() override
    {
        ++pauseCount;
        engine.getCurrentState().stop();
    }
    void stop() override
    {
        ++stopCount;
        engine.getCurrentState().stop();
    }

    Script& script() { return *m_script; }
    // Plays from the start and ticks until play ends or pauses (at most maxTicks); the ticks used.
    int play(int maxTicks = 200)
    {
        engine.reset(this);
        return resume(maxTicks);
    }
    int resume(int maxTicks = 200)
    {
        static_cast<void>(engine.getCurrentState().play());
        int ticks = 0;
        while (engine.isPlaying() && engine.getPlayMode() != ScriptEngine::PLAY_SUSPENDED && ticks < maxTicks) {
            engine.tick();
            ++ticks;
        }
        return ticks;
    }
    // The responses recorded under the item.
    static std::vector<Response*> responses(Playable& item)
    {
        std::vector<Response*> found;
        for (const auto& container : item.getSubItems())
            if (auto* responsesItem = dynamic_cast<ResponsesItem*>(container.get()))
                for (const auto& child : responsesItem->getSubItems())
                    if (auto* response = dynamic_cast<Response*>(child.get()))
                        found.push_back(response);
        return found;
    }

    ScriptEngine engine;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    BrowserEngine browser { L"Ostrel Web Test Session" };
    boost::signals2::scoped_connection completion;

private:
    Script* m_script;
};

} // namespace ostrel::test
