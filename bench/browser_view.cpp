// The embedded view against the off-screen engine on the same fixture page: the time from the
// navigate call until the browse sees every document complete (the quiet time that follows is
// the same for both and left out), and the memory each open view adds (proportional set size of
// this process and the WebEngine processes below it). Its own main: Qt WebEngine must end before
// main returns.
#include "core/browser/ChromiumBrowserEngine.h"
#include "ui/browser/CBrowserView.h"
#include "base/Text.h"
#include "tests/support/ChromiumTestSupport.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/WebEngineSetup.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace ostrel;
using namespace ostrel::test;

namespace {

void processQtEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Proportional memory of this process and every process below it, in kB.
long treeMemoryKb()
{
    std::map<pid_t, std::vector<pid_t>> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        children[parent].push_back(std::stoi(name));
    }
    long total = 0;
    std::vector<pid_t> todo { ::getpid() };
    while (!todo.empty()) {
        const pid_t pid = todo.back();
        todo.pop_back();
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);)
            if (line.starts_with("Pss:"))
                total += std::stol(line.substr(4));
        for (pid_t child : children[pid])
            todo.push_back(child);
    }
    return total;
}

bool documentsComplete(const BrowseContext& context)
{
    return context.getState() == BrowseContext::WAIT_QUIESCENCE || context.getState() == BrowseContext::COMPLETE;
}

// One timed load per iteration: navigate, then wait (pumping) until every document is complete.
template <typename Pump> void timeLoads(benchmark::State& state, Browser& browser, BrowseContext& context, Pump pump)
{
    const std::wstring url = fromUtf8(fixturePage("frame-fast.html"));
    for (auto _ : state) {
        browser.resetState();
        browser.navigate({ url, {}, {}, {} });
        const auto deadline = std::chrono::steady_clock::now() + PAGE_WAIT;
        while (!documentsComplete(context) && std::chrono::steady_clock::now() < deadline)
            pump();
        if (!documentsComplete(context))
            state.SkipWithError("the page never completed");
    }
}

void BM_PageLoadOffscreenEngine(benchmark::State& state)
{
    EngineDocument document;
    ChromiumBrowserEngine engine(sharedChromium());
    engine.setDocument(&document);
    timeLoads(state, engine, *engine.getBrowseContext(), [&] { engine.processEvents(std::chrono::milliseconds(2)); });
}
BENCHMARK(BM_PageLoadOffscreenEngine)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PageLoadEmbeddedView(benchmark::State& state)
{
    EngineDocument document;
    CBrowserView view;
    view.resize(800, 600);
    view.show();
    view.setDocument(&document);
    view.attach();
    timeLoads(state, view, *view.getBrowseContext(), [] { processQtEvents(2); });
}
BENCHMARK(BM_PageLoadEmbeddedView)->Unit(benchmark::kMillisecond)->Iterations(20);

// Opens views showing the login page, eight at a time, and counts what each adds.
void BM_MemoryPerOpenView(benchmark::State& state)
{
    constexpr int VIEWS = 8;
    for (auto _ : state) {
        processQtEvents(500);
        const long before = treeMemoryKb();
        std::vector<std::unique_ptr<CBrowserView>> views;
        std::vector<std::unique_ptr<EngineDocument>> documents;
        for (int i = 0; i < VIEWS; ++i) {
            documents.push_back(std::make_unique<EngineDocument>());
            views.push_back(std::make_unique<CBrowserView>());
            views.back()->resize(800, 600);
            views.back()->show();
            views.back()->setDocument(documents.back().get());
            views.back()->attach();
            views.back()->navigate({ fromUtf8(fixturePage("login.html")), {}, {}, {} });
        }
        for (const auto& view : views) {
            const auto deadline = std::chrono::steady_clock::now() + PAGE_WAIT;
            while (!documentsComplete(*view->getBrowseContext()) && std::chrono::steady_clock::now() < deadline)
                processQtEvents(10);
        }
        processQtEvents(1000);
        state.counters["kB_per_view"] = static_cast<double>(treeMemoryKb() - before) / VIEWS;
    }
}
BENCHMARK(BM_MemoryPerOpenView)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    prepareWebEngine();
    auto application = std::make_unique<QApplication>(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    application.reset();
    return 0;
}
