// Where a request plays: in the window it names, or in the active browser when it names none;
// the desktop program's view is no exception.
#include "app/items/http/Request.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "base/Text.h"
#include "core/browser/BrowserList.h"

#include "tests/support/FakeBrowser.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// The name decides first and the active browser is the fallback. A name of two spaces resolves
// like an empty one, while ":0", "main" and "other" win over the active browser: with the popup
// active, ":0" still gives the view. Both the resolved browser and the place where the navigation
// lands are checked.
TEST(RequestPlayBrowser, ARequestNamingNoWindowPlaysInTheActiveBrowserOthersInTheirWindow)
{
    COstrelDoc document;
    document.file().onNewDocument();
    test::FakeBrowser view;
    view.windowName = L"main";
    test::FakeBrowser popup;
    popup.windowName = L"other";
    popup.popup = true;
    document.getBrowserList()->registerBrowser(&view);
    document.getBrowserList()->registerBrowser(&popup);
    document.setPrimaryBrowser(&view);
    auto& request = static_cast<Request&>(*document.getRoot().addItem(std::make_unique<Request>(&document)));
    request.setProtocol(L"http");
    request.setHost(L"127.0.0.1:9");
    request.setPath(L"/a");

    struct Case {
        const wchar_t* window;
        Browser* active;
        Browser* expected;
    };
    const Case cases[] = {
        { L"", &view, &view },
        { L"  ", &view, &view },
        { L"", &popup, &popup },
        { L":0", &popup, &view },
        { L"main", &popup, &view },
        { L"other", &view, &popup },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "window '" << toUtf8(c.window) << "' active "
                                        << (c.active == &view ? "view" : "popup"));
        document.getBrowserList()->setActiveBrowser(c.active);
        request.setTargetWindow(c.window);
        EXPECT_EQ(request.getTargetBrowser(), c.expected);
        // The two fakes are shared by the cases, so what an earlier case played must go first, or
        // the count of one below would fail from the second case on.
        view.navigations.clear();
        popup.navigations.clear();
        EXPECT_FALSE(request.execute()); // a request always waits for its browse
        auto& played = c.expected == &view ? view : popup;
        ASSERT_EQ(played.navigations.size(), 1u);
        EXPECT_EQ(played.navigations[0].url, L"http://127.0.0.1:9/a");
        EXPECT_EQ((c.expected == &view ? popup : view).navigations.size(), 0u);
    }
    // The fakes are declared after the document and die before it, so the document and its list
    // must let go of their addresses here, while both still exist.
    document.setPrimaryBrowser(nullptr);
    document.getBrowserList()->unregister(&popup);
    document.getBrowserList()->unregister(&view);
}

} // namespace
} // namespace ostrel
