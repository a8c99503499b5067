// What recording adds to a page load in the embedded view: the time from navigate until the
// browse is complete (the view's own quiet period included), without recording and while the
// document records the browse into a request through the view's recorder (placeholder, request
// with its children and its response, the page's forms read at load). The page is the search
// page of tests/fixtures/servers/record_site.py (a form and an XMLHttpRequest after load). Its
// own main: Qt WebEngine must end before main returns.
#include "ui/browser/CBrowserView.h"
#include "ui/browser/ViewRecorder.h"
#include "app/browserhost/RecordingRequest.h"
#include "app/shell/OstrelDoc.h"
#include "core/browser/BrowseContext.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "base/Text.h"
#include "tests/support/ChromiumTestSupport.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/WebEngineSetup.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace ostrel;

test::HttpFixtureServer& site()
{
    static test::HttpFixtureServer server(test::fixturesDir() / "servers" / "record_site.py", {});
    return server;
}

template <typename Condition> void pump(COstrelDoc& doc, Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + test::PAGE_WAIT;
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
        doc.tickSignal();
        doc.getEngine().tick();
    }
}

// The view of a document, shown and attached.
struct ViewOfDocument {
    ViewOfDocument()
    {
        view.resize(1000, 700);
        view.show();
        view.setDocument(&doc);
        doc.setPrimaryBrowser(&view);
        view.attach();
    }
    ~ViewOfDocument() { doc.setPrimaryBrowser(nullptr); }
    COstrelDoc doc;
    CBrowserView view;
};

void BM_ViewLoadWithoutRecording(benchmark::State& state)
{
    ViewOfDocument shown;
    int completions = 0;
    const boost::signals2::scoped_connection counted
        = shown.view.browseCompleteSignal.connect([&](std::shared_ptr<BrowseContext>) { ++completions; });
    const std::wstring url = fromUtf8(site().url("/search"));
    for (auto _ : state) {
        const int before = completions;
        shown.view.resetState();
        shown.view.navigate({ url, {}, {}, {} });
        pump(shown.doc, [&] { return completions > before; });
        if (completions == before)
            state.SkipWithError("the page never completed");
    }
}
BENCHMARK(BM_ViewLoadWithoutRecording)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ViewLoadWhileRecording(benchmark::State& state)
{
    ViewOfDocument shown;
    auto* step = static_cast<Step*>(shown.doc.getRoot().addItem(std::make_unique<Step>(&shown.doc, L"Step 1")));
    shown.doc.setCurrentStep(step);
    ViewRecorder recorder(shown.doc, shown.view);
    shown.doc.getEngine().getCurrentState().record();
    const std::wstring url = fromUtf8(site().url("/search"));
    for (auto _ : state) {
        const std::size_t before = step->getSubItems().size();
        shown.view.navigate({ url, {}, {}, {} });
        const auto recorded = [&] {
            return step->getSubItems().size() > before
                && !dynamic_cast<RecordingRequest*>(step->getSubItems().back().get())
                && shown.view.getBrowseContext()->getState() == BrowseContext::NEW;
        };
        pump(shown.doc, recorded);
        if (!recorded())
            state.SkipWithError("the load was not recorded");
    }
    shown.doc.getEngine().getCurrentState().stop();
}
BENCHMARK(BM_ViewLoadWhileRecording)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    test::prepareWebEngine();
    auto application = std::make_unique<QApplication>(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    application.reset();
    return 0;
}
