#pragma once
// An off-screen engine of the shared headless Chromium bound to a document as the program binds
// its browser, with the page it loads: what the tests that read, act on, record or play in a page
// of the engine set up alike. BoundEngine brings a test document of its own; PlayOnPage a play
// harness whose script plays in the engine.

#include "core/browser/BrowserDocument.h"
#include "core/browser/ChromiumBrowserEngine.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptDocument.h"
#include "tests/support/ChromiumTestSupport.h"
#include "tests/support/PlayHarness.h"

#include <boost/signals2/connection.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace ostrel::test {

class EngineOnPage {
public:
    // What a completed browse of the engine does besides being counted: nothing more, or it
    // reaches the document's play side as the program hands its browsers' completions on.
    enum class Completions { Counted, Played };

    // Binds an engine of the shared browser to the document (its primary browser, registered in
    // its browser list when it keeps one). `playing`, when given, is the script engine playing in
    // the document: the waits below tick it as the window's play timer does.
    template <class Document> explicit EngineOnPage(
        Document& document, Completions completions = Completions::Counted, ScriptEngine* playing = nullptr)
        : EngineOnPage(sharedChromium(), Binding { document, document, document }, completions, playing)
    {
    }
    // The same on a browser shared through its multiplexer (a connection of the engine's own).
    template <class Document> EngineOnPage(std::shared_ptr<devtools::SharedChromium> browser, Document& document)
        : EngineOnPage(std::move(browser), Binding { document, document, document })
    {
    }
    EngineOnPage(const EngineOnPage&) = delete;
    EngineOnPage& operator=(const EngineOnPage&) = delete;
    ~EngineOnPage();

    // Starts a fresh browse of the address (in the frame, when one is named) and waits for it to
    // complete; false, and a test failure naming the address, when it did not in time.
    bool load(const std::string& url, const std::wstring& frame = {});
    // Keeps the engine's events flowing and the document (and the playing engine, when there is
    // one) ticking until the condition holds or the time is up; returns the condition.
    bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = PAGE_WAIT);
    // The text a script expression yields in the frame (the top document by default).
    [[nodiscard]] std::string text(const std::wstring& expression, const FrameId& frame = {});

    ChromiumBrowserEngine engine;
    // Completed browses since the last load.
    int completions = 0;

private:
    struct Binding {
        ScriptDocument& script;
        BrowserDocument& browsers;
        PlayDocument& play;
    };
    EngineOnPage(std::shared_ptr<devtools::Connection> browser, Binding document, Completions completions,
        ScriptEngine* playing);
    EngineOnPage(std::shared_ptr<devtools::SharedChromium> browser, Binding document);
    void bind(Completions completions);

    Binding m_document;
    ScriptEngine* m_playing = nullptr;
    boost::signals2::scoped_connection m_completions;
};

// The document of a BoundEngine, made before the engine is bound to it.
struct OwnEngineDocument {
    EngineDocument document;
};

// An engine on a page of a test document of its own, with a browser list.
class BoundEngine : public OwnEngineDocument, public EngineOnPage {
public:
    BoundEngine()
        : EngineOnPage(document)
    {
    }
    // An engine of a browser shared through its multiplexer.
    explicit BoundEngine(std::shared_ptr<devtools::SharedChromium> browser)
        : EngineOnPage(std::move(browser), document)
    {
    }
};

// The play harness of a PlayOnPage, made before the engine is bound to its document.
struct RealPlayHarness {
    PlayHarness harness { PlayHarness::Browses::Real };
};

// A play harness whose document plays in an engine on a page, the engine's completions reaching
// the document as the program's do.
class PlayOnPage : public RealPlayHarness, public EngineOnPage {
public:
    PlayOnPage()
        : EngineOnPage(harness.document, Completions::Played)
    {
    }
    // Plays the script from its start until play ends, the play clock moving 20 ms each time the
    // page's events are read; `eachTick` runs after every tick of the engine (to stop play, say).
    // False, and a test failure, when play did not end in time.
    bool play(std::chrono::milliseconds timeout = PAGE_WAIT, const std::function<void()>& eachTick = {});

    // The engine, by a name apart from the harness's script engine.
    ChromiumBrowserEngine& browser = engine;
};

} // namespace ostrel::test
