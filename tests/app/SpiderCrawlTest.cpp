// The spider crawling a small fixture site in headless Chromium, played through the engine: a
// step that loads the start page and then lets the spider take one action per pass.
#include "app/items/http/Request.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/ChromiumBrowserEngine.h"
#include "core/browser/Navigation.h"
#include "core/browser/RequestUtils.h"
#include "core/browser/SpiderItem.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/Step.h"
#include "base/Text.h"
#include "tests/support/EngineOnPage.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestPlayable.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ostrel;
using namespace ostrel::test;

namespace {

class SpiderCrawl : public ::testing::Test, protected PlayOnPage {
protected:
    SpiderCrawl()
    {
        m_completions = browser.browseCompleteSignal.connect(
            [this](const std::shared_ptr<BrowseContext>&) { pages.push_back(shownPage()); });
        // As the program's play state does: each item played ends its browse.
        m_played = harness.document.itemPlayedSignal.connect([this](Playable* item) {
            // The failures of the spider's actions, noted before the browse is reset.
            if (item == spider)
                for (const auto& error : browser.getBrowseContext()->getErrors())
                    if (auto* entry = dynamic_cast<const ResponseError*>(error.get());
                        entry && entry->getCategory() == L"Spider Failure")
                        failures.emplace_back(entry->getDescription(), entry->getSubItems().size());
            browser.resetState();
        });
        // Step "crawl": load the start page, then the spider with a child that notes each page.
        auto& step = harness.add<Step>(harness.script(), L"crawl");
        auto& start = harness.add<Request>(step);
        start.setProtocol(L"http");
        start.setHost(RequestUtils::getRequestHost(fromUtf8(fixturePage(""))));
        start.setPath(L"/browser/spider/index.html");
        spider = &harness.add<SpiderItem>(step);
        spider->getExclusions() = { L"private/", L"^https?://(?!127\\.0\\.0\\.1[:/])", L"^file:" };
        auto& child = harness.add<TestPlayable>(*spider);
        child.action = [this](TestPlayable&) {
            childSaw.push_back(shownPage());
            return true;
        };
    }

    // The page shown, as a path below the spider's fixture folder.
    std::string shownPage()
    {
        const std::string location = toUtf8(browser.getCurrentLocation());
        const std::string folder = fixturePage("spider/");
        return location.starts_with(folder) ? location.substr(folder.size()) : location;
    }
    void play() { PlayOnPage::play(std::chrono::seconds(60)); }
    std::vector<std::string> executedTypes() const
    {
        std::vector<std::string> types;
        for (const auto& action : spider->getExecutedActions())
            types.emplace_back(action->getRuntimeClass().name);
        return types;
    }
    static bool seen(const std::vector<std::string>& pages, const std::string& page)
    {
        return std::find(pages.begin(), pages.end(), page) != pages.end();
    }

    SpiderItem* spider = nullptr;
    // The "Spider Failure" entries the browses collected: description and number of copies held.
    std::vector<std::pair<std::wstring, std::size_t>> failures;
    std::vector<std::string> pages; // shown after each completed browse
    std::vector<std::string> childSaw; // shown when the spider's child played

private:
    boost::signals2::scoped_connection m_completions;
    boost::signals2::scoped_connection m_played;
};

} // namespace

OSTREL_TEST_LABEL(SpiderCrawl, browser);

TEST_F(SpiderCrawl, NavigationModeFollowsEachLinkAndButtonOnceFromTheStartPageAndStaysInBounds)
{
    play();
    // Taken from the end of the plan: the button first, then the links bottom up.
    EXPECT_EQ(executedTypes(), (std::vector<std::string>(4, "Navigation")));
    EXPECT_TRUE(spider->getPlan().empty());
    // Every action starts from the start page, which the step loads again before each one; the
    // child plays after each action that succeeded (the button loads nothing), not after a failure.
    EXPECT_EQ(childSaw, (std::vector<std::string> { "index.html", "b.html?x=1", "a.html" }));
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        EXPECT_TRUE(page == "index.html" || page == "a.html" || page == "b.html?x=1" || page == "missing.html");
    }
    // The missing page fails its action: one entry naming it, holding a copy of the action.
    EXPECT_EQ(failures, (std::vector<std::pair<std::wstring, std::size_t>> { { L"Navigation Missing", 1 } }));
    EXPECT_EQ(spider->getResponses()->getSubItems().size(), 0u) << "no warnings on the spider";
}

TEST_F(SpiderCrawl, RequestModeLoadsOnlyWebAddressesAndAPlayWithoutLoopTakesOneAction)
{
    spider->setNavigationMode(SpiderItem::MODE_REQUEST);
    spider->setClickButtons(false);
    spider->getExclusions().pop_back(); // file: addresses are left out by request mode itself
    play();
    EXPECT_EQ(executedTypes(), (std::vector<std::string>(3, "Request")));
    EXPECT_EQ(childSaw, (std::vector<std::string> { "b.html?x=1", "a.html" }));
    EXPECT_TRUE(seen(pages, "missing.html"));
    EXPECT_FALSE(seen(pages, "private/secret.html"));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(toUtf8(failures[0].first), "Request " + fixturePage("spider/missing.html"));

    // Without the loop each play of the step takes one action and play goes on after the spider.
    spider->clearPlan();
    spider->setLoopAutomatically(false);
    spider->getExclusions().push_back(L"missing");
    childSaw.clear();
    play();
    EXPECT_EQ(executedTypes(), (std::vector<std::string> { "Request" }));
    EXPECT_EQ(spider->getPlan().size(), 1u);
    EXPECT_EQ(childSaw, (std::vector<std::string> { "b.html?x=1" }));
}

TEST_F(SpiderCrawl, RandomWalkTakesARandomActionOfAFreshPlanEachPassUntilStoppedAndStaysInBounds)
{
    spider->setRandomWalk(true);
    spider->setClickButtons(false);
    // A random walk has no end of its own: it goes on until play is stopped.
    ASSERT_TRUE(PlayOnPage::play(std::chrono::seconds(90), [&] {
        if (childSaw.size() >= 8 && harness.engine.isPlaying())
            harness.engine.getCurrentState().stop();
    })) << "the walk did not stop";
    ASSERT_GE(childSaw.size(), 8u);
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        EXPECT_TRUE(page == "index.html" || page == "a.html" || page == "b.html?x=1" || page == "missing.html");
    }
    // Both pages the links reach were walked to, each pass from a plan of that pass's own page.
    EXPECT_TRUE(seen(childSaw, "a.html"));
    EXPECT_TRUE(seen(childSaw, "b.html?x=1"));
    EXPECT_LE(spider->getExecutedActions().size(), 1u) << "the plan is built anew after each action";
}

TEST_F(SpiderCrawl, ANestedSpiderCrawlsEachPageTheOuterOneReachesAndLeavesOutTheOutersLinks)
{
    spider->setClickButtons(false);
    auto& inner = harness.add<SpiderItem>(*spider);
    inner.setClickButtons(false);
    inner.getExclusions() = spider->getExclusions();
    std::vector<std::pair<std::string, std::string>> innerSaw; // the page the outer reached, the inner's
    auto& innerChild = harness.add<TestPlayable>(inner);
    innerChild.action = [&](TestPlayable&) {
        innerSaw.emplace_back(spider->getExecutedActions().empty()
                ? std::string("?")
                : toUtf8(dynamic_cast<Navigation&>(*spider->getExecutedActions().back()).getValue()),
            shownPage());
        return true;
    };
    play();
    EXPECT_EQ(executedTypes(), (std::vector<std::string>(3, "Navigation")));
    EXPECT_TRUE(spider->getPlan().empty());
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        EXPECT_TRUE(page == "index.html" || page == "a.html" || page == "b.html?x=1" || page == "missing.html");
    }
    // On each page the outer reached, the inner took that page's one link (home, which the outer
    // never planned) and its child saw where it led.
    EXPECT_EQ(innerSaw,
        (std::vector<std::pair<std::string, std::string>> {
            { "Beta page", "index.html" }, { "Alpha", "index.html" } }));
}
