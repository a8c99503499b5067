// The main window with its embedded browser view, against the loopback fixture pages.
#include "ui/browser/CBrowserView.h"
#include "ui/browser/CDocHostSite.h"
#include "ui/shell/MainFrame.h"

#include "base/Text.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowserList.h"
#include "core/engine/ResponseError.h"

#include "tests/support/ChromiumTestSupport.h"
#include "tests/ui/shell/ShellTestSupport.h"

#include <QStatusBar>

#include <gtest/gtest.h>

#include <algorithm>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

constexpr auto PAGE_DEADLINE = 30s;

std::size_t scriptErrors(const BrowseContext& context)
{
    return static_cast<std::size_t>(
        std::count_if(context.getErrors().begin(), context.getErrors().end(), [](const auto& entry) {
            const auto* error = dynamic_cast<const ResponseError*>(entry.get());
            return error && error->getCategory() == L"Scripting Error";
        }));
}

} // namespace

TEST(MainFrameBrowser, TheViewIsTheBrowserPaneOfTheDocumentWithItsHostSite)
{
    FrameEnvironment env;
    CBrowserView& view = env.frame->browserView();
    EXPECT_EQ(env.frame->findChild<CBrowserView*>(QStringLiteral("BrowserPane")), &view);
    EXPECT_EQ(view.getDocument(), &env.frame->document());
    BrowserList& browsers = *env.frame->document().getBrowserList();
    EXPECT_NE(std::find(browsers.begin(), browsers.end(), static_cast<Browser*>(&view)), browsers.end());
    EXPECT_NE(view.hostSite(), nullptr);

    // Closing the window takes the view out of the list while the document still lives.
    env.frame.reset();
}

// The site makes the browse's entry; the view must not add its own as well.
TEST(MainFrameBrowser, APagesScriptErrorReachesTheCurrentBrowseOnce)
{
    FrameEnvironment env;
    env.frame->show();
    CBrowserView& view = env.frame->browserView();
    int completions = 0;
    const boost::signals2::scoped_connection counting
        = view.browseCompleteSignal.connect([&](const std::shared_ptr<BrowseContext>&) { ++completions; });
    view.resetState();
    view.navigate({ fromUtf8(fixturePage("script-error.html")), {}, {}, {} });
    ASSERT_TRUE(waitUntil([&] { return completions > 0; }, PAGE_DEADLINE)) << "the page did not complete";
    const std::shared_ptr<BrowseContext> context = view.getBrowseContext();
    ASSERT_TRUE(waitUntil([&] { return scriptErrors(*context) > 0; }, PAGE_DEADLINE)) << "no script error";
    EXPECT_EQ(scriptErrors(*context), 1U);
    EXPECT_TRUE(env.frame->statusBar()->currentMessage().startsWith(QStringLiteral("JavaScript Error: ")))
        << env.frame->statusBar()->currentMessage().toStdString();
    // The box is shown after the page's event, once.
    ASSERT_TRUE(waitUntil([&] { return !env.messages->shown.empty(); }, 5s));
    EXPECT_EQ(env.messages->shown.size(), 1U);
    EXPECT_NE(env.messages->shown.front().find(L"noSuchFunction"), std::wstring::npos);
}
