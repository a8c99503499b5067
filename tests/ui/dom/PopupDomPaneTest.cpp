// The DOM pane of a popup window, through the real main window: the tester working in a page's new
// window opens the DOM inspector below its page with the window's DOM keys there (Ctrl+D toggles
// it, F4 opens it or leaves it open); the pane shows the popup's own page and keeps the console's
// text, the main window's lower pane stays closed, and back in the main window the same keys work
// on the main window's own pane.
#include "ui/shell/CPopupFrame.h"
#include "ui/dom/DomConsole.h"
#include "ui/dom/DomFormView.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QPointer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

bool hasDomNode(const QWidget* pane, const QString& label)
{
    const auto* dom = qobject_cast<const CDomFormView*>(pane);
    return dom && !dom->tree().findItems(label, Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
}

// The page's title; empty while its document is being replaced.
std::wstring pageTitleOf(CBrowserView& view)
{
    try {
        return view.evaluateText({}, L"document.title").value_or(L"");
    } catch (const GenericException&) {
        return {};
    }
}

// Presses the key in the window once it is the active one, as the tester does.
void pressIn(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    window.activateWindow();
    static_cast<void>(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, key, modifiers);
}

} // namespace

OSTREL_TEST_LABEL(PopupDomPanePage, browser);

TEST(PopupDomPanePage, TheWindowsDomKeysInAPopupToggleItsOwnPaneOverItsPage)
{
    TempDir site;
    std::ofstream(site.file("opener.html"))
        << "<html><head><title>Opener</title></head><body><div id='main'>Opener page</div>"
           "<button id='open' onclick=\"window.open('child.html', 'helper', 'width=500,height=500')\">open</button>"
           "</body></html>";
    std::ofstream(site.file("child.html"))
        << "<html><head><title>Child</title></head><body><div id='kid'>Child page</div></body></html>";
    const HttpFixtureServer server(HttpFixtureServer::Kind::StaticFiles, site.path());
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.show();
    CBrowserView& view = frame.browserView();
    browseTo(frame, server.url("/opener.html"));
    ASSERT_TRUE(waitUntil([&] { return pageTitleOf(view) == L"Opener"; }, PAGE_DEADLINE));
    const auto button = view.evaluateElement({}, L"document.getElementById('open')");
    ASSERT_TRUE(button.has_value());
    view.clickElement(*button);
    ASSERT_TRUE(
        waitUntil([&] { return view.getPopups().size() == 1 && view.getPopups()[0]->isAttached(); }, PAGE_DEADLINE));
    CBrowserView& popup = *view.getPopups()[0];
    ASSERT_TRUE(waitUntil([&] { return pageTitleOf(popup) == L"Child"; }, PAGE_DEADLINE));
    auto* popupFrame = qobject_cast<CPopupFrame*>(popup.popupWindow());
    ASSERT_NE(popupFrame, nullptr);
    ASSERT_TRUE(waitUntil([&] { return popupFrame->height() == 500; }, 5s)) << popupFrame->height();
    auto* mainDom = frame.findChild<CDomFormView*>(QStringLiteral("DomView"));
    ASSERT_NE(mainDom, nullptr);
    ASSERT_FALSE(mainDom->isVisible());

    // Ctrl+D in the popup: its pane opens below its page, over the popup's own page.
    pressIn(*popupFrame, Qt::Key_D, Qt::ControlModifier);
    ASSERT_NE(popupFrame->getDomPane(), nullptr);
    const QPointer<QWidget> pane(popupFrame->getDomPane());
    EXPECT_TRUE(qobject_cast<CDomFormView*>(pane.data()) != nullptr);
    EXPECT_EQ(pane->objectName(), QStringLiteral("Popup View"));
    EXPECT_TRUE(pane->isVisible());
    // Half the window's height, at most 300: the page keeps the upper half.
    EXPECT_EQ(pane->geometry().top(), 250);
    EXPECT_EQ(popup.geometry().height(), 250);
    EXPECT_TRUE(waitUntil([&] { return hasDomNode(pane, QStringLiteral("DIV - kid")); }, PAGE_DEADLINE));
    EXPECT_FALSE(hasDomNode(pane, QStringLiteral("DIV - main")));
    EXPECT_FALSE(mainDom->isVisible()) << "the main window's pane stays closed";

    // F4 leaves it open; the console's text stays with the popup's view.
    pressIn(*popupFrame, Qt::Key_F4);
    EXPECT_EQ(popupFrame->getDomPane(), pane.data());
    qobject_cast<CDomFormView*>(pane.data())->console().setConsoleScript(L"return document.title;");
    EXPECT_EQ(popup.getConsoleScript(), L"return document.title;");

    // Ctrl+D again closes it and the page has the whole window again.
    pressIn(*popupFrame, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(popupFrame->getDomPane(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return !pane; }, 5s));
    EXPECT_EQ(popup.geometry().height(), 500);

    // F4 opens it when closed, with the console's text it had.
    pressIn(*popupFrame, Qt::Key_F4);
    ASSERT_NE(popupFrame->getDomPane(), nullptr);
    auto* reopened = qobject_cast<CDomFormView*>(popupFrame->getDomPane());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->console().getConsoleScript(), L"return document.title;");
    EXPECT_FALSE(mainDom->isVisible());

    // In the main window the keys work on its own pane, the popup still open.
    pressIn(frame, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(mainDom->isVisible());
    EXPECT_NE(popupFrame->getDomPane(), nullptr) << "the popup's pane is not the main window's";
    EXPECT_TRUE(waitUntil([&] { return hasDomNode(mainDom, QStringLiteral("DIV - main")); }, PAGE_DEADLINE));
    pressIn(frame, Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(mainDom->isVisible());
    EXPECT_NE(popupFrame->getDomPane(), nullptr);
}
