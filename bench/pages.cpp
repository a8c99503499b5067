// The cost of page items in the off-screen engine against the static fixture site: resolving each
// kind of element reference on a page of 10,000 links (the last one, so every search walks the
// whole page), filling a form of 200 fields with a form populator, and the time a navigation item
// adds over loading the page it leads to.
#include "core/browser/BrowseContext.h"
#include "core/browser/ChromiumBrowserEngine.h"
#include "core/browser/ElementReference.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "core/browser/Navigation.h"
#include "base/Text.h"

#include "tests/support/ChromiumTestSupport.h"
#include "tests/support/PlayHarness.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using namespace ostrel;

constexpr int LINKS = 10'000;
constexpr int FIELDS = 200;
constexpr long QUIET_MS = 100;

// A play harness whose document plays in an engine of the shared browser.
class PageBench {
public:
    PageBench()
        : harness(test::PlayHarness::Browses::Real)
        , browser(test::sharedChromium())
    {
        harness.document.setPrimaryBrowser(&browser);
        browser.setDocument(&harness.document);
        m_completions = browser.browseCompleteSignal.connect([this](const std::shared_ptr<BrowseContext>& context) {
            ++completions;
            harness.document.navigationCompleteSignal(context);
        });
    }
    ~PageBench() { harness.document.setPrimaryBrowser(nullptr); }
    PageBench(const PageBench&) = delete;
    PageBench& operator=(const PageBench&) = delete;

    bool load(const std::string& url)
    {
        browser.resetState();
        completions = 0;
        browser.navigate({ fromUtf8(url), {}, {}, {} });
        return test::pumpUntil(browser, harness.document, [&] { return completions > 0; });
    }
    // Plays the script to its end, the play clock moving with the page's events.
    bool play()
    {
        harness.start();
        static_cast<void>(harness.engine.getCurrentState().play());
        return test::pumpUntil(browser, harness.document, [&] {
            harness.clock->advance(20);
            harness.engine.tick();
            return !harness.engine.isPlaying();
        });
    }

    test::PlayHarness harness;
    ChromiumBrowserEngine browser;
    int completions = 0;

private:
    boost::signals2::scoped_connection m_completions;
};

void BM_FindElementOnALargePage(benchmark::State& state)
{
    PageBench page;
    if (!page.load(test::fixturePage("login.html"))) {
        state.SkipWithError("the page did not load");
        return;
    }
    page.browser.executeScript(L"(() => { const parts = []; for (let i = 0; i < " + std::to_wstring(LINKS)
        + L"; ++i) parts.push('<a href=\"#e' + i + '\" id=\"e' + i + '\">link ' + i + '</a> '); "
          L"document.body.insertAdjacentHTML('beforeend', parts.join('')); })()");
    const int type = static_cast<int>(state.range(0));
    const std::wstring last = std::to_wstring(LINKS - 1);
    const auto reference = ElementReference::fromType(type);
    reference->setValue(type == ElementReference::REFERENCE_TYPE_TEXT ? L"link " + last
            : type == ElementReference::REFERENCE_TYPE_NAME_OR_ID     ? L"e" + last
                                                                      : L"document.getElementById('e" + last + L"')");
    reference->setFilter(std::make_shared<ElementFilter>(L""));
    reference->setIndex(0);
    state.SetLabel(type == ElementReference::REFERENCE_TYPE_TEXT  ? "visible text"
            : type == ElementReference::REFERENCE_TYPE_NAME_OR_ID ? "name or id"
                                                                  : "script");
    for (auto _ : state)
        if (!reference->findElement(page.browser)) {
            state.SkipWithError("the element was not found");
            return;
        }
}
BENCHMARK(BM_FindElementOnALargePage)
    ->Arg(ElementReference::REFERENCE_TYPE_TEXT)
    ->Arg(ElementReference::REFERENCE_TYPE_NAME_OR_ID)
    ->Arg(ElementReference::REFERENCE_TYPE_SCRIPT)
    ->Unit(benchmark::kMillisecond);

void BM_FillAFormOf200Fields(benchmark::State& state)
{
    PageBench page;
    if (!page.load(test::fixturePage("login.html"))) {
        state.SkipWithError("the page did not load");
        return;
    }
    page.browser.executeScript(L"(() => { const parts = []; for (let i = 0; i < " + std::to_wstring(FIELDS)
        + L"; ++i) parts.push('<input name=\"f' + i + '\">'); "
          L"document.body.insertAdjacentHTML('beforeend', '<form name=\"big\">' + parts.join('') + '</form>'); "
          L"})()");
    auto& populator = page.harness.add<FormPopulator>(page.harness.script());
    populator.setFormName(L"big");
    populator.setQuiescenceTimeMs(QUIET_MS);
    for (int i = 0; i < FIELDS; ++i)
        page.harness.add<FormValue>(populator, L"f" + std::to_wstring(i), L"value " + std::to_wstring(i), false);
    for (auto _ : state)
        if (!page.play()) {
            state.SkipWithError("play did not end");
            return;
        }
    state.SetLabel("quiet time " + std::to_string(QUIET_MS) + " ms included");
}
BENCHMARK(BM_FillAFormOf200Fields)->Unit(benchmark::kMillisecond);

// A navigation item that follows the login page's link against the bare load of the page the link
// leads to, in the same engine with the same quiet time: the ratio is what the item's search, its
// click and the play protocol around them add. Both start on the login page, loaded untimed; the
// iteration time is the item's.
void BM_NavigationItemOverBareLoad(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration time) { return std::chrono::duration<double>(time).count(); };
    PageBench page;
    page.browser.setQuiescenceSource([] { return QUIET_MS; });
    const std::string login = test::fixturePage("login.html");
    const std::string target = test::fixturePage("welcome.html?via=link");
    double bare = 0;
    double item = 0;
    for (auto _ : state) {
        if (!page.load(login)) {
            state.SkipWithError("the login page did not load");
            return;
        }
        auto start = Clock::now();
        if (!page.load(target)) {
            state.SkipWithError("the bare load did not end");
            return;
        }
        bare += seconds(Clock::now() - start);
        if (!page.load(login)) {
            state.SkipWithError("the login page did not load");
            return;
        }
        page.harness.script().clear();
        auto& navigation = page.harness.add<Navigation>(page.harness.script(), nullptr);
        navigation.selectReferenceType(ElementReference::REFERENCE_TYPE_TEXT);
        navigation.setReferenceValue(L"Welcome");
        navigation.setFilterType(ElementFilter::FILTER_TYPE_LINKS);
        start = Clock::now();
        if (!page.play()) {
            state.SkipWithError("play did not end");
            return;
        }
        const double played = seconds(Clock::now() - start);
        item += played;
        state.SetIterationTime(played);
        if (toUtf8(page.browser.getCurrentLocation()) != target) {
            state.SkipWithError("the navigation did not reach the linked page");
            return;
        }
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = 1000 * bare / iterations;
    state.counters["item_ms"] = 1000 * item / iterations;
    state.counters["ratio"] = item / bare;
    state.SetLabel("quiet time " + std::to_string(QUIET_MS) + " ms in both");
}
BENCHMARK(BM_NavigationItemOverBareLoad)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
