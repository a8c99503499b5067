/*
 * Ties a browser engine to a document for the lifetime of one object and drives browses and play
 * through it. Binding makes the engine the document's primary browser and subscribes to its
 * completions; the counter raised there is what ends the wait in a load. The document is held by
 * reference and used again in the destructor, so it must outlive this object.
 */
#include "tests/support/EngineOnPage.h"

#include "core/browser/BrowserList.h"
#include "base/Text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ostrel::test {

EngineOnPage::EngineOnPage(
    std::shared_ptr<devtools::Connection> browser, Binding document, Completions completions, ScriptEngine* playing)
    : engine(std::move(browser))
    , m_document(document)
    , m_playing(playing)
{
    bind(completions);
}

EngineOnPage::EngineOnPage(std::shared_ptr<devtools::SharedChromium> browser, Binding document)
    : engine(std::move(browser))
    , m_document(document)
{
    bind(Completions::Counted);
}

void EngineOnPage::bind(Completions completions)
{
    m_document.browsers.setPrimaryBrowser(&engine);
    if (BrowserList* list = m_document.browsers.getBrowserList())
        list->registerBrowser(&engine);
    engine.setDocument(&m_document.script);
    // The enum parameter hides the counter of the same name, hence the explicit `this->`. The
    // scoped connection is the last member and so is destroyed first, before the engine and
    // binding the handler relies on.
    m_completions = engine.browseCompleteSignal.connect(
        [this, played = completions == Completions::Played](const std::shared_ptr<BrowseContext>& context) {
            ++this->completions;
            if (played)
                m_document.play.navigationCompleteSignal(context);
        });
}

EngineOnPage::~EngineOnPage()
{
    if (BrowserList* list = m_document.browsers.getBrowserList())
        list->unregister(&engine);
    // Another engine may have become primary since; only this engine's own entry is cleared.
    if (m_document.browsers.getPrimaryBrowser() == &engine)
        m_document.browsers.setPrimaryBrowser(nullptr);
}

bool EngineOnPage::load(const std::string& url, const std::wstring& frame)
{
    engine.resetState();
    // Zeroed before navigating, so that a completion raised during the navigate call itself is
    // counted.
    completions = 0;
    engine.navigate({ fromUtf8(url), frame, {}, {} });
    const bool loaded = pumpUntil([&] { return completions > 0; });
    EXPECT_TRUE(loaded) << "no completion for " << url;
    return loaded;
}

bool EngineOnPage::pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    // The `test::` qualifier is required: inside the class the plain name finds this member and
    // hides the free functions.
    if (m_playing)
        return test::pumpUntil(engine, m_document.script, *m_playing, condition, timeout);
    return test::pumpUntil(engine, m_document.script, condition, timeout);
}

std::string EngineOnPage::text(const std::wstring& expression, const FrameId& frame)
{
    // The engine answers in JSON text, so "abc" arrives with its quotes. An expression that yields
    // anything but a string throws here.
    return nlohmann::json::parse(engine.evaluate(frame, expression)).get<std::string>();
}

bool PlayOnPage::play(std::chrono::milliseconds timeout, const std::function<void()>& eachTick)
{
    harness.start();
    static_cast<void>(harness.engine.getCurrentState().play());
    // The condition does the playing: every check moves the play clock 20 ms and ticks once, so 50
    // checks make one second of play however long they really take. The timeout is still real
    // time.
    const bool ended = pumpUntil(
        [&] {
            harness.clock->advance(20);
            harness.engine.tick();
            if (eachTick)
                eachTick();
            return !harness.engine.isPlaying();
        },
        timeout);
    EXPECT_TRUE(ended) << "play did not end";
    return ended;
}

} // namespace ostrel::test
