#pragma once
// The program's document with an off-screen engine of the shared browser as its primary browser
// (for the tests of the programs' layers): an EngineOnPage whose waits tick the document's script
// engine as the window's play timer does. Header only: the test support library links no app.

#include "app/shell/OstrelDoc.h"
#include "core/engine/ScriptEngine.h"
#include "tests/support/EngineOnPage.h"

#include <chrono>

namespace ostrel::test {

// The document of a ProgramOnPage, made before the engine is bound to it.
struct ProgramDocument {
    COstrelDoc doc;
};

class ProgramOnPage : public ProgramDocument, public EngineOnPage {
public:
    explicit ProgramOnPage(Completions completions = Completions::Played)
        : EngineOnPage(doc, completions, &doc.getEngine())
    {
    }
    ProgramOnPage(const ProgramOnPage&) = delete;
    ProgramOnPage& operator=(const ProgramOnPage&) = delete;
    // Play or recording stops before the engine goes.
    ~ProgramOnPage() { doc.getEngine().getCurrentState().stop(); }

    // Plays the document's script from its start, continuously, until play ends; false when play
    // did not start or did not end in time.
    bool play(std::chrono::milliseconds timeout = PAGE_WAIT)
    {
        ScriptEngine& playing = doc.getEngine();
        playing.reset(&doc);
        playing.setPlayMode(ScriptEngine::PLAY_CONTINUOUS);
        if (!playing.getCurrentState().play())
            return false;
        return pumpUntil([&] { return !playing.isPlaying(); }, timeout);
    }
};

} // namespace ostrel::test
