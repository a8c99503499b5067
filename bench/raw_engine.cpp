// Requests per second of the raw engine against the loopback test servers: one navigation
// (a fresh browse, the page fetched and scanned for frames) per iteration. The servers are
// single Python processes, so the figures bound the engine from below.
#include "core/browser/BrowserEngine.h"
#include "core/browser/BrowserElements.h"
#include "core/browser/RequestInfo.h"
#include "base/Text.h"

#include "tests/support/HttpFixtureServer.h"

#include <benchmark/benchmark.h>

namespace {

void navigateLoop(benchmark::State& state, const std::string& url)
{
    const ostrel::RequestInfo::Disabler captureOff; // as on a session thread
    ostrel::BrowserEngine engine(L"Ostrel Web Test Session");
    engine.setProxy("");
    const ostrel::NavigationRequest request { ostrel::fromUtf8(url), {}, {}, {} };
    for (auto _ : state) {
        engine.resetState();
        engine.navigate(request);
        benchmark::DoNotOptimize(engine.getBrowserElements()->getSize());
    }
    state.SetItemsProcessed(state.iterations());
}

void httpbinGet(benchmark::State& state)
{
    navigateLoop(state, ostrel::test::HttpFixtureServer::httpbin().url("/get"));
}
BENCHMARK(httpbinGet)->Unit(benchmark::kMicrosecond)->UseRealTime();

void staticPage(benchmark::State& state)
{
    navigateLoop(state, ostrel::test::HttpFixtureServer::staticFiles().url("/raw/links.html"));
}
BENCHMARK(staticPage)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
