/*
 * Checks how a popup frame divides its height between the browser view and the DOM pane, and how
 * it agrees with the page on closing. The split is tested first as plain arithmetic, then as
 * widget geometry in a shown frame. Closing is a two-step exchange: close() asks through the
 * callback given to setView, and pageAnsweredClose brings the answer back. Plain labels stand in
 * for browser views, so no page is loaded.
 */
#include "ui/shell/CPopupFrame.h"

#include "tests/support/LogCapture.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

TEST(PopupFrame, DomPaneSplitKeepsTheViewAndPaneTheirMinimums)
{
    struct Case {
        int height;
        int paneBefore; // 0: the pane opens now
        int view;
        int pane;
    };
    const Case cases[] = {
        { 400, 0, 200, 200 },
        { 1000, 0, 700, 300 },
        { 120, 300, 100, 50 }, // shrunk with the pane open: the view keeps 100, the pane 50 on screen
        { 600, 200, 400, 200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const CPopupFrame::Split split = c.paneBefore == 0 ? CPopupFrame::openingSplit(c.height)
                                                           : CPopupFrame::resizedSplit(c.height, c.paneBefore);
        EXPECT_EQ(split.viewHeight, c.view);
        // The pane starts where the view ends, but the heights need not add up to the frame's: at
        // 120 the view takes 100 and the pane 50, reaching to 150.
        EXPECT_EQ(split.paneTop, c.view);
        EXPECT_EQ(split.paneShownHeight, c.pane);
    }
}

TEST(PopupFrame, TakesABrowserWidgetAndLaysOutItsPane)
{
    static_cast<void>(application());
    CPopupFrame frame;
    auto* view = new QLabel(QStringLiteral("page"));
    frame.setView(view);
    EXPECT_EQ(frame.getView(), view);
    // The frame becomes the view's parent and so deletes it, which is why the test never does.
    EXPECT_EQ(view->parent(), &frame);
    frame.resize(500, 400);
    frame.show();
    EXPECT_EQ(view->geometry(), QRect(0, 0, 500, 400));
    frame.setPaneFactory([](QWidget* parent) { return new QLabel(QStringLiteral("dom"), parent); });
    frame.toggleDomPane(false);
    ASSERT_NE(frame.getDomPane(), nullptr);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 500, 200));
    EXPECT_EQ(frame.getDomPane()->geometry(), QRect(0, 200, 500, 200));
    frame.toggleDomPane(true); // kept open
    EXPECT_NE(frame.getDomPane(), nullptr);
    // The argument matters only while a pane is open: true keeps it, false closes it. With no
    // pane, false opened one above.
    frame.toggleDomPane(false);
    EXPECT_EQ(frame.getDomPane(), nullptr);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 500, 400));
}

TEST(PopupFrame, ClosesOnlyWhenThePageAgreesUnlessItNeverAnswers)
{
    static_cast<void>(application());
    CPopupFrame frame;
    int asked = 0;
    frame.setView(new QLabel(QStringLiteral("page")), [&] { ++asked; });
    frame.show();

    LogCapture capture("CPopupFrame");
    // The first close() only asks the page and is refused for now.
    EXPECT_FALSE(frame.close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(frame.isAskingPage());
    frame.pageAnsweredClose(false);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_NE(capture.text().find("User declined close request"), std::string::npos) << capture.text();

    // The refusal ended the first exchange, so this close asks anew instead of going through as a
    // second unanswered one would.
    EXPECT_FALSE(frame.close());
    EXPECT_EQ(asked, 2);
    // Consent closes the frame by itself, with no further close() call.
    frame.pageAnsweredClose(true);
    EXPECT_FALSE(frame.isVisible());

    // A page that never answers: the second close goes through.
    CPopupFrame hung;
    hung.setView(new QLabel(QStringLiteral("hung")), [] {});
    hung.show();
    EXPECT_FALSE(hung.close());
    EXPECT_TRUE(hung.isVisible());
    EXPECT_TRUE(hung.close());
    EXPECT_FALSE(hung.isVisible());

    CPopupFrame plugin;
    plugin.setView(new QLabel(QStringLiteral("plugin")), [&] { ++asked; });
    plugin.setCloseWithoutAsking(true);
    plugin.show();
    EXPECT_TRUE(plugin.close());
    // Still 2 from the first frame: the plugin's callback shares the counter and was not called.
    EXPECT_EQ(asked, 2);
}
