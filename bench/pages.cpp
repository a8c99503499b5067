// The cost of page items in the off-screen engine against the static fixture site: resolving each
// kind of element reference on a page of 10,000 links (the last one, so every search walks the
// whole page) and filling a form of 200 fields with a form populator.
#include "core/browser/BrowseContext.h"
#include "core/browser/ChromiumBrowserEngine.h"
#include "core/browser/ElementReference.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "base/Text.h"

#include "tests/support/ChromiumTestSupport.h"
#include "tests/support/PlayHarness.h"

#include <benchmark/benchmark.h>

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

} // namespace
