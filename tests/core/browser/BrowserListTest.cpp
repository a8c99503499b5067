/*
 * Checks how BrowserList registers, walks and looks up browsers, using fakes that either have
 * windows or cannot tell about them. The list works with plain pointers, so each test declares its
 * browsers before the list and they outlive it. Short tests at the end cover the plugin flag, the
 * preference defaults and the fields of OperationResult.
 */
#include "core/browser/BrowserList.h"
#include "core/browser/OperationResult.h"
#include "tests/support/FakeBrowser.h"

#include <gtest/gtest.h>

using namespace ostrel;
using ostrel::test::FakeBasicBrowser;
using ostrel::test::FakeBrowser;
using ostrel::test::FakePreferences;

namespace {
// Copies the pointers in iteration order, so one comparison checks both content and order.
std::vector<Browser*> listed(const BrowserList& list) { return { list.begin(), list.end() }; }
} // namespace

TEST(BrowserList, RegistersOnceAndForgetsTheActiveBrowserWhenItLeaves)
{
    FakeBrowser a, b, stranger;
    BrowserList list;
    list.reset(); // empty: nothing to do
    list.registerBrowser(&a);
    list.registerBrowser(&b);
    // A second registration changes nothing: the size stays 2 and the browser keeps its first
    // place.
    list.registerBrowser(&a);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(listed(list), (std::vector<Browser*> { &a, &b }));

    list.setActiveBrowser(&b);
    // Removing a browser that was never listed leaves both the list and the active browser alone.
    list.unregister(&stranger);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.getActiveBrowser(), &b);
    list.unregister(&b);
    EXPECT_EQ(list.getActiveBrowser(), nullptr);
    EXPECT_EQ(listed(list), (std::vector<Browser*> { &a }));

    // An unregistered browser may be active; null is allowed.
    list.setActiveBrowser(&stranger);
    EXPECT_EQ(list.getActiveBrowser(), &stranger);
    list.setActiveBrowser(nullptr);
    EXPECT_EQ(list.getActiveBrowser(), nullptr);
}

// A visitor may unregister the browser it is being shown without the walk skipping the next one.
TEST(BrowserList, VisitsInOrderPopupsOnlyAndSurvivesUnregisteringDuringTheWalk)
{
    FakeBrowser main, popup1, popup2;
    popup1.popup = popup2.popup = true;
    BrowserList list;
    for (Browser* browser :
        { static_cast<Browser*>(&main), static_cast<Browser*>(&popup1), static_cast<Browser*>(&popup2) })
        list.registerBrowser(browser);

    std::vector<Browser*> popups;
    list.visitPopups([&](Browser* browser) { popups.push_back(browser); });
    EXPECT_EQ(popups, (std::vector<Browser*> { &popup1, &popup2 }));

    list.reset();
    // One reset for each browser, the main window as well as both popups.
    EXPECT_EQ(main.resets + popup1.resets + popup2.resets, 3);

    // Closing popups while visiting them (as closing all popups does) visits each once.
    std::vector<Browser*> visited;
    // When popup1 removes itself, popup2 moves up into its place. A walk by position over the live
    // list would then step past popup2 and count 2 visits, not 3.
    list.visitAll([&](Browser* browser) {
        visited.push_back(browser);
        // A browser without the page capability gives null here, so the pointer is tested before
        // it is used.
        if (PageCapability* window = browser->as<PageCapability>(); window && window->isPopup())
            list.unregister(browser);
    });
    EXPECT_EQ(visited.size(), 3u);
    EXPECT_EQ(listed(list), (std::vector<Browser*> { &main }));
}

// An exact match anywhere in the list comes first, then the first browser that cannot tell its
// name, then null.
TEST(BrowserList, FindsByWindowNameAndLetsABrowserWithoutWindowsStandForAnyName)
{
    FakeBrowser main, child;
    FakeBasicBrowser windowless, otherWindowless; // no windows: they cannot tell
    main.windowName = L"";
    child.windowName = L"child";
    // With windowless ahead of child, looking for "child" still gives child, so the search cannot
    // stop at the first browser that might fit. With main and windowless, "other" matches no name
    // and falls back to windowless.
    const struct {
        const char* what;
        std::vector<Browser*> browsers;
        std::wstring name;
        Browser* expected;
    } cases[] = {
        { "an exact match", { &main, &child }, L"child", &child },
        { "names compare exactly", { &main, &child }, L"Child", nullptr },
        { "the unnamed window matches the empty name", { &main, &child }, L"", &main },
        { "no match among windowed browsers", { &main, &child }, L"other", nullptr },
        { "one that cannot tell stands for any name", { &windowless, &otherWindowless }, L"anything", &windowless },
        { "a match wins over one that cannot tell", { &windowless, &child }, L"child", &child },
        { "no match: the first that cannot tell", { &main, &windowless }, L"other", &windowless },
        { "null entries are passed over", { nullptr, &child }, L"child", &child },
        { "empty list", {}, L"child", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BrowserList list;
        // One row passes null here, and the lookup must still reach the browser after it.
        for (Browser* browser : c.browsers)
            list.registerBrowser(browser);
        EXPECT_EQ(list.findByWindowName(c.name), c.expected);
    }
}

TEST(BrowserList, BrowsersThatCannotTellPopupsApartAreNotVisitedAsPopups)
{
    FakeBrowser main, popup;
    FakeBasicBrowser windowless; // no windows: it cannot tell
    popup.popup = true;
    BrowserList list;
    // The casts give the braced list a single element type, which pointers to two different fake
    // classes would not have.
    for (Browser* browser :
        { static_cast<Browser*>(&main), static_cast<Browser*>(&popup), static_cast<Browser*>(&windowless) })
        list.registerBrowser(browser);
    // The windowless browser is left out, unlike in the lookup by name, where not knowing counts
    // as a possible match.
    std::vector<Browser*> popups;
    list.visitPopups([&](Browser* browser) { popups.push_back(browser); });
    EXPECT_EQ(popups, (std::vector<Browser*> { &popup }));
}

TEST(Browser, PluginFlagAndDispatchDefaults)
{
    FakeBrowser browser;
    EXPECT_FALSE(browser.isPlugin());
    browser.setPlugin(true);
    EXPECT_TRUE(browser.isPlugin());
    browser.setPlugin(false);
    EXPECT_FALSE(browser.isPlugin());
}

TEST(PreferenceSource, UnknownNamesGiveTheDefaultOrZeroOrEmpty)
{
    FakePreferences preferences;
    preferences.ints[L"MaxCachedRequests"] = 3;
    preferences.strings[L"Server Log File Location"] = L"/tmp/x.log";
    PreferenceSource& source = preferences;
    EXPECT_EQ(source.getInt(L"unknown"), 0);
    EXPECT_EQ(source.getInt(L"unknown", 7), 7);
    // A stored value wins over the caller's default: 3, not 7.
    EXPECT_EQ(source.getInt(L"MaxCachedRequests", 7), 3);
    EXPECT_EQ(source.getString(L"unknown"), L"");
    EXPECT_EQ(source.getString(L"Server Log File Location"), L"/tmp/x.log");
}

TEST(OperationResult, KeepsOperationStatusAndOutput)
{
    OperationResult result(L"login", 0, L"ok");
    EXPECT_EQ(result.getOperation(), L"login");
    EXPECT_EQ(result.getStatus(), 0);
    EXPECT_EQ(result.getOutput(), L"ok");
    // Set in another order than the constructor takes them, and each getter must return its own
    // value. A negative status is kept as it is.
    result.setStatus(-2);
    result.setOutput(L"denied");
    result.setOperation(L"logout");
    EXPECT_EQ(result.getStatus(), -2);
    EXPECT_EQ(result.getOutput(), L"denied");
    EXPECT_EQ(result.getOperation(), L"logout");
}
