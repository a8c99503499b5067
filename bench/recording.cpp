// What recording adds to a page load in the off-screen engine: the time from navigate until the
// browse is complete (the engine's own quiet period included), without recording and while the
// document records the browse into a request (placeholder, request with its children and its
// response). The page is the search page of tests/fixtures/servers/record_site.py (a form and an
// XMLHttpRequest after load).
#include "app/browserhost/EngineRecorder.h"
#include "app/browserhost/RecordingRequest.h"
#include "app/shell/OstrelDoc.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/ChromiumBrowserEngine.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "base/Text.h"

#include "tests/support/ChromiumTestSupport.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace ostrel;

constexpr std::chrono::milliseconds SLICE { 5 };

test::HttpFixtureServer& site()
{
    static test::HttpFixtureServer server(test::fixturesDir() / "servers" / "record_site.py", {});
    return server;
}

template <typename Condition> void pump(ChromiumBrowserEngine& engine, COstrelDoc& doc, Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + test::PAGE_WAIT;
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
        engine.processEvents(SLICE);
        doc.tickSignal();
        doc.getEngine().tick();
    }
}

void loadWithoutRecording(benchmark::State& state)
{
    COstrelDoc doc;
    ChromiumBrowserEngine engine(test::sharedChromium());
    doc.setPrimaryBrowser(&engine);
    engine.setDocument(&doc);
    int completions = 0;
    const boost::signals2::scoped_connection counted
        = engine.browseCompleteSignal.connect([&](std::shared_ptr<BrowseContext>) { ++completions; });
    const std::wstring url = fromUtf8(site().url("/search"));
    for (auto _ : state) {
        const int before = completions;
        engine.resetState();
        engine.navigate({ url, {}, {}, {} });
        pump(engine, doc, [&] { return completions > before; });
    }
    doc.setPrimaryBrowser(nullptr);
}

void loadWhileRecording(benchmark::State& state)
{
    COstrelDoc doc;
    auto* step = static_cast<Step*>(doc.getRoot().addItem(std::make_unique<Step>(&doc, L"Step 1")));
    doc.setCurrentStep(step);
    ChromiumBrowserEngine engine(test::sharedChromium());
    doc.setPrimaryBrowser(&engine);
    engine.setDocument(&doc);
    EngineRecorder recorder(doc, engine);
    doc.getEngine().getCurrentState().record();
    const std::wstring url = fromUtf8(site().url("/search"));
    for (auto _ : state) {
        const std::size_t before = step->getSubItems().size();
        engine.navigate({ url, {}, {}, {} });
        pump(engine, doc, [&] {
            return step->getSubItems().size() > before
                && !dynamic_cast<RecordingRequest*>(step->getSubItems().back().get())
                && engine.getBrowseContext()->getState() == BrowseContext::NEW;
        });
    }
    doc.getEngine().getCurrentState().stop();
    doc.setPrimaryBrowser(nullptr);
}

} // namespace

BENCHMARK(loadWithoutRecording)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(loadWhileRecording)->Unit(benchmark::kMillisecond)->Iterations(20);
