// Where a request plays: the document's request browser (the desktop program's raw client) when
// the request names no window, else the window it names; without a request browser, the active one.
#include "app/items/http/Request.h"
#include "app/shell/OstrelDoc.h"
#include "base/Text.h"
#include "core/browser/BrowserList.h"

#include "tests/support/FakeBrowser.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(RequestPlayBrowser, ARequestNamingNoWindowPlaysInTheRequestBrowserOthersInTheirWindow)
{
    COstrelDoc document;
    document.onNewDocument();
    test::FakeBrowser view;
    view.windowName = L"main";
    test::FakeBrowser raw;
    raw.knowsWindows = false;
    document.getBrowserList()->registerBrowser(&view);
    document.setPrimaryBrowser(&view);
    auto& request = static_cast<Request&>(*document.getRoot().addItem(std::make_unique<Request>(&document)));
    request.setProtocol(L"http");
    request.setHost(L"127.0.0.1:9");
    request.setPath(L"/a");

    struct Case {
        const wchar_t* window;
        bool withRequestBrowser;
        Browser* expected;
    };
    const Case cases[] = {
        { L"", true, &raw },
        { L"  ", true, &raw },
        { L":0", true, &view },
        { L"main", true, &view },
        { L"", false, &view },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << "window '" << toUtf8(c.window) << "' request browser " << c.withRequestBrowser);
        document.setRequestBrowser(c.withRequestBrowser ? &raw : nullptr);
        request.setTargetWindow(c.window);
        EXPECT_EQ(request.getPlayBrowser(), c.expected);
        view.navigations.clear();
        raw.navigations.clear();
        EXPECT_FALSE(request.execute()); // a request always waits for its browse
        auto& played = c.expected == &raw ? raw : view;
        ASSERT_EQ(played.navigations.size(), 1u);
        EXPECT_EQ(played.navigations[0].url, L"http://127.0.0.1:9/a");
        EXPECT_EQ((c.expected == &raw ? view : raw).navigations.size(), 0u);
    }
    document.setRequestBrowser(nullptr);
    document.setPrimaryBrowser(nullptr);
    document.getBrowserList()->unregister(&view);
}

} // namespace
} // namespace ostrel
