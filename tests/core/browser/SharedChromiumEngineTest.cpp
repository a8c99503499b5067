// Engines of one shared headless Chromium (as a load test's browser sessions use it): each plays
// in a browser context of its own, so cookies set in one are never seen by another.
#include "core/browser/ChromiumBrowserEngine.h"
#include "base/Text.h"
#include "platform/devtools/SharedChromium.h"
#include "tests/support/EngineOnPage.h"
#include "tests/support/TestLabels.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// The cookies the page of the engine sent to httpbin, as httpbin lists them.
nlohmann::json cookiesSent(BoundEngine& bound)
{
    EXPECT_TRUE(bound.load(httpbinUrl("/cookies")));
    const auto text = nlohmann::json::parse(bound.engine.evaluate({}, L"document.body.innerText"));
    return nlohmann::json::parse(text.get<std::string>(), nullptr, false).value("cookies", nlohmann::json());
}

} // namespace

OSTREL_TEST_LABEL(ChromiumBrowserEngine, browser);

TEST(ChromiumBrowserEngine, EnginesOfOneSharedBrowserKeepTheirCookiesApart)
{
    const auto browser = std::make_shared<devtools::SharedChromium>();
    BoundEngine first(browser);
    BoundEngine second(browser);
    ASSERT_TRUE(first.load(httpbinUrl("/cookies/set?session=first")));
    ASSERT_TRUE(second.load(httpbinUrl("/cookies/set?session=second&only=second")));
    EXPECT_EQ(cookiesSent(first), (nlohmann::json { { "session", "first" } }));
    EXPECT_EQ(cookiesSent(second), (nlohmann::json { { "session", "second" }, { "only", "second" } }));
    EXPECT_EQ(first.engine.getCookies(fromUtf8(httpbinUrl("/"))).size(), 1U);
    // A third engine, coming after the others, starts without cookies, in the same browser.
    BoundEngine third(browser);
    EXPECT_EQ(cookiesSent(third), nlohmann::json::object());
    EXPECT_EQ(browser->getLaunchCount(), 1);
}
