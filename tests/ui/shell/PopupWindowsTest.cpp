// Popup views in their frames: what a page's new window becomes on screen, in the document's
// browser list, and how it ends.
#include "ui/shell/PopupWindows.h"
#include "ui/browser/CBrowserView.h"
#include "ui/shell/CPopupFrame.h"

#include "base/Text.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/BrowserList.h"

#include "tests/support/ChromiumTestSupport.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QElapsedTimer>
#include <QPointer>

#include <gtest/gtest.h>

#include <iostream>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// A view of its own document, with popup windows, at 640x480.
class PopupWindowsPage : public ::testing::Test {
protected:
    PopupWindowsPage()
    {
        static_cast<void>(application());
        view = std::make_unique<CBrowserView>();
        view->resize(640, 480);
        view->show();
        view->setDocument(&document);
        document.setPrimaryBrowser(view.get());
        document.browsers.registerBrowser(view.get());
        view->attach();
        windows = std::make_unique<PopupWindows>(*view);
        m_completions = document.navigationCompleteSignal.connect([this](const std::shared_ptr<PlayedBrowse>& context) {
            completed.push_back(BrowseContext::from(context)->getBrowser());
        });
    }
    ~PopupWindowsPage() override
    {
        if (view)
            document.browsers.unregister(view.get());
    }

    // Opens the popup from the fixture page with those window features; the popup, attached.
    CBrowserView* openPopup(const std::string& features = {})
    {
        view->resetState();
        bool done = false;
        const boost::signals2::scoped_connection loaded
            = view->browseCompleteSignal.connect([&](const std::shared_ptr<BrowseContext>&) { done = true; });
        view->navigate({ fromUtf8(fixturePage("popup-features.html?" + features)), {}, {}, {} });
        if (!waitUntil([&] { return done; }, PAGE_DEADLINE))
            return nullptr;
        const auto button = view->evaluateElement({}, L"document.getElementById('open')");
        if (!button)
            return nullptr;
        view->clickElement(*button);
        if (!waitUntil(
                [&] { return view->getPopups().size() == 1 && view->getPopups()[0]->isAttached(); }, PAGE_DEADLINE))
            return nullptr;
        return view->getPopups()[0];
    }

    EngineDocument document;
    std::unique_ptr<CBrowserView> view;
    std::unique_ptr<PopupWindows> windows;
    std::vector<Browser*> completed;

private:
    boost::signals2::scoped_connection m_completions;
};

} // namespace

TEST(PopupWindows, CascadeAndTheFeaturesOfThePagePlaceTheFrame)
{
    EXPECT_EQ(PopupWindows::nextPosition({ 0, 0 }, { 1000, 800 }), QPoint(20, 20));
    EXPECT_EQ(PopupWindows::nextPosition({ 480, 300 }, { 1000, 800 }), QPoint(500, 320));
    EXPECT_EQ(PopupWindows::nextPosition({ 490, 300 }, { 1000, 800 }), QPoint(20, 20)); // past the quarter
    EXPECT_EQ(PopupWindows::nextPosition({ 100, 390 }, { 1000, 800 }), QPoint(20, 20));

    const QRect placed(40, 40, 640, 480);
    using R = PopupWindows::Request;
    const struct {
        const char* name;
        R request;
        QRect expected;
    } cases[] = {
        { "nothing asked", R {}, placed },
        { "size only", R { {}, {}, 300, 200 }, QRect(40, 40, 300, 200) },
        { "all four", R { 100, 60, 300, 200 }, QRect(100, 60, 300, 200) },
        { "left only keeps the top", R { 100, -1, {}, {} }, QRect(100, 40, 640, 480) },
        { "negative both stay", R { -1, -1, {}, {} }, placed },
        { "zero size is no size", R { {}, {}, 0, 0 }, placed },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopupWindows::apply(placed, c.request), c.expected);
    }
}

OSTREL_TEST_LABEL(PopupWindowsPage, browser);

// A popup shows in its frame, is the document's browser (active, found by its window name) that a
// navigation plays in, and ends exactly once however it closes: by the page, by the frame, or
// with its opener.
TEST_F(PopupWindowsPage, APopupShowsInItsFrameAsABrowserOfTheDocumentUntilItCloses)
{
    enum class Close { ByThePage, ByTheFrame, WithTheOpener };
    for (const Close how : { Close::ByThePage, Close::ByTheFrame, Close::WithTheOpener }) {
        SCOPED_TRACE(static_cast<int>(how));
        CBrowserView* popup = openPopup();
        ASSERT_NE(popup, nullptr);
        auto* frame = qobject_cast<CPopupFrame*>(popup->popupWindow());
        ASSERT_NE(frame, nullptr);
        const QPointer<CPopupFrame> frameAlive(frame);
        const QPointer<CBrowserView> popupAlive(popup);
        EXPECT_EQ(frame->getView(), popup);
        EXPECT_EQ(popup->parentWidget(), frame);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(frame->windowTitle(), QString::fromLatin1(PopupWindows::TITLE));
        EXPECT_EQ(frame->size(), view->size()); // no features: as large as the opener's view
        EXPECT_EQ(document.browsers.size(), 2u);
        EXPECT_EQ(document.browsers.getActiveBrowser(), popup);
        EXPECT_EQ(document.browsers.findByWindowName(L"child"), popup);

        // A navigation plays in it: its completion is the document's, as the engine waits for.
        ASSERT_TRUE(waitUntil([&] { return popup->checkCompleteState(); }, PAGE_DEADLINE));
        completed.clear();
        popup->resetState();
        popup->navigate({ fromUtf8(fixturePage("login.html")), {}, {}, {} });
        ASSERT_TRUE(waitUntil([&] { return !completed.empty(); }, PAGE_DEADLINE));
        EXPECT_EQ(completed, std::vector<Browser*> { popup });
        EXPECT_EQ(toUtf8(popup->getCurrentLocation()), fixturePage("login.html"));

        switch (how) {
        case Close::ByThePage:
            popup->executeScript(L"window.close()");
            break;
        case Close::ByTheFrame:
            frame->close(); // the page is asked and has no objection
            break;
        case Close::WithTheOpener:
            document.browsers.unregister(view.get());
            view.reset();
            break;
        }
        ASSERT_TRUE(waitUntil([&] { return !frameAlive && !popupAlive; }, PAGE_DEADLINE))
            << "frame " << !frameAlive << " popup " << !popupAlive;
        EXPECT_EQ(document.browsers.size(), how == Close::WithTheOpener ? 0u : 1u);
        EXPECT_EQ(document.browsers.getActiveBrowser(), nullptr);
        if (how != Close::WithTheOpener) {
            EXPECT_TRUE(view->getPopups().empty());
        }
    }
}

TEST_F(PopupWindowsPage, TheFeaturesOfWindowOpenSizeAndPlaceTheFrame)
{
    const struct {
        std::string features;
        std::optional<QSize> size; // none: the opener's
        std::optional<QPoint> position; // none: the cascade's
    } cases[] = {
        { "width=420,height=310,left=130,top=90", QSize(420, 310), QPoint(130, 90) },
        { "width=300,height=200", QSize(300, 200), std::nullopt },
        { "", std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.features);
        CBrowserView* popup = openPopup(c.features);
        ASSERT_NE(popup, nullptr);
        QWidget* frame = popup->popupWindow();
        ASSERT_NE(frame, nullptr);
        const QSize size = c.size.value_or(view->size());
        EXPECT_TRUE(waitUntil([&] { return frame->size() == size; }, 5s)) << frame->width() << "x" << frame->height();
        if (c.position) {
            EXPECT_EQ(frame->geometry().topLeft(), *c.position);
        }
        const QPointer<QWidget> frameAlive(frame);
        popup->executeScript(L"window.close()");
        ASSERT_TRUE(waitUntil([&] { return !frameAlive; }, PAGE_DEADLINE));
    }
}

// A page of one window may drive another, so a browse completes only once every view of the
// document is quiet: the opener's quick page waits for a slow page loading in its popup, and
// completes as soon as it is quiet when the popup is idle.
TEST_F(PopupWindowsPage, ABrowseCompletesOnlyOnceEveryViewOfTheDocumentIsQuiet)
{
    constexpr qint64 DELAY_MS = 2000;
    const std::string slow = "http://127.0.0.1:" + std::to_string(HttpFixtureServer::httpbin().port()) + "/delay/2";
    CBrowserView* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(waitUntil([&] { return popup->checkCompleteState(); }, PAGE_DEADLINE));
    for (const bool popupLoading : { false, true }) {
        SCOPED_TRACE(popupLoading ? "popup loading a slow page" : "popup idle");
        popup->resetState();
        if (popupLoading)
            popup->navigate({ fromUtf8(slow), {}, {}, {} });
        QElapsedTimer elapsed;
        elapsed.start();
        qint64 completedAfter = -1;
        BrowseContext::BrowseState popupState = BrowseContext::NEW;
        const boost::signals2::scoped_connection done
            = view->browseCompleteSignal.connect([&](const std::shared_ptr<BrowseContext>&) {
                  completedAfter = elapsed.elapsed();
                  popupState = popup->getBrowseContext()->getState();
              });
        view->resetState();
        view->navigate({ fromUtf8(fixturePage("login.html")), {}, {}, {} });
        ASSERT_TRUE(waitUntil([&] { return completedAfter >= 0; }, PAGE_DEADLINE));
        std::cout << "[ figure ] opener's quick page completed after " << completedAfter << " ms ("
                  << (popupLoading ? "popup loading for 2 s" : "popup idle") << ")" << std::endl;
        if (popupLoading) {
            EXPECT_GE(completedAfter, DELAY_MS);
            // The popup's page had arrived and gone quiet: it completes too, or already has.
            EXPECT_TRUE(popupState == BrowseContext::WAIT_QUIESCENCE || popupState == BrowseContext::COMPLETE)
                << BrowseContext::stringFromState(popupState);
            EXPECT_EQ(toUtf8(popup->getCurrentLocation()), slow);
            ASSERT_TRUE(waitUntil(
                [&] { return popup->getBrowseContext()->getState() == BrowseContext::COMPLETE; }, PAGE_DEADLINE));
        } else {
            EXPECT_LT(completedAfter, DELAY_MS);
        }
    }
}
