// Click items played by the main window on the program's own windows and on another program's:
// a click at a point of the script tree selects the node there, one at a point of the main window
// acts on what the window shows there, one named by a window's title clicks that window. And the
// colour check's "Capture", which on a real display takes the screen's colour under the click (a
// window over the view included) and offscreen the page's. Each test runs offscreen and again in
// a child on an X server of its own with Qt's xcb platform.
#include "ui/items/BitmapCheckItemPropertiesDlg.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/MainFrame.h"
#include "ui/toolkit/CDlgItemResizer.h"
#include "ui/toolkit/CResizablePropertySheet.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"

#include "app/items/capture/BitmapCheckItem.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ScriptTreeEditor.h"
#include "base/ChildProcess.h"
#include "base/Text.h"
#include "core/browser/ClickItem.h"
#include "core/engine/Step.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/ui/support/OnPrivateX.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* CLICKS_ON_X = "OSTREL_CLICK_WINDOWS_ON_X";

bool clicksOnX() { return isRunOnPrivateX(CLICKS_ON_X); }

void runClickTestOnPrivateX() { runThisTestOnPrivateX(CLICKS_ON_X); }

// The main window, shown at the top left of the screen, with its document's tree in view.
class ClickFrame {
public:
    ClickFrame()
    {
        env.frame->setGeometry(0, 0, 780, 560);
        env.frame->show();
        static_cast<void>(QTest::qWaitForWindowExposed(env.frame.get()));
    }
    COstrelDoc& doc() { return env.frame->document(); }
    CScriptTreeView& tree() { return env.frame->scriptTree(); }
    void showInTree()
    {
        tree().editor().rebuild();
        tree().refreshNow();
        QCoreApplication::processEvents();
    }
    QModelIndex indexOf(const ScriptItem& item)
    {
        const TreeNode node = doc().getHandlerFactory()->revealTreeItem(item.getId());
        return node ? tree().treeModel().indexOf(node) : QModelIndex();
    }
    // The middle of the item's node in the widget's coordinates.
    QPoint nodePoint(const ScriptItem& item, QWidget& in)
    {
        const QModelIndex index = indexOf(item);
        tree().scrollTo(index);
        QCoreApplication::processEvents();
        return tree().viewport()->mapTo(&in, tree().visualRect(index).center());
    }
    void playAll()
    {
        env.frame->runCommand(commands::PLAY_ALL);
        ASSERT_TRUE(waitUntil([&] { return !doc().getEngine().isPlaying(); }, PLAY_DEADLINE)) << "play did not end";
        QTest::qWait(100);
    }

    FrameEnvironment env;
};

// A step of the script holding only the click item, aimed at the window by name at the point.
ClickItem& clickStep(ClickFrame& frame, const std::wstring& window, QPoint point)
{
    COstrelDoc& doc = frame.doc();
    auto& step = static_cast<Step&>(*doc.getRoot().addItem(std::make_unique<Step>(&doc, L"Clicks")));
    auto& click = static_cast<ClickItem&>(*step.addItem(std::make_unique<ClickItem>(&doc)));
    click.setWindowName(window);
    click.setPosition(point.x(), point.y());
    click.setUpPosition(point.x(), point.y());
    frame.showInTree();
    return click;
}

} // namespace

OSTREL_TEST_LABEL(ClickItemWindows, browser);

// A click item named "Script Tree" clicks at its point of the tree: the node there becomes the
// selected one. One named "Ostrel" clicks at its point of the main window: a node of the tree
// shown there is selected the same way. One named by the title of a window of the program clicks
// that window's button.
TEST(ClickItemWindows, ClicksOnTheScriptTreeTheMainWindowAndAWindowByTitleActAtTheirPoint)
{
    ClickFrame frame;
    COstrelDoc& doc = frame.doc();
    auto& alpha = static_cast<Step&>(*doc.getRoot().addItem(std::make_unique<Step>(&doc, L"Alpha")));
    auto& beta = static_cast<Step&>(*doc.getRoot().addItem(std::make_unique<Step>(&doc, L"Beta")));
    frame.showInTree();
    QPushButton own(QStringLiteral("Press"));
    own.setWindowTitle(QStringLiteral("A Window Of The Program"));
    own.setGeometry(500, 400, 120, 60);
    int pressed = 0;
    QObject::connect(&own, &QPushButton::clicked, [&] { ++pressed; });
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));

    struct Case {
        const char* name;
        std::wstring window;
        ScriptItem* node; // selected after the play; none: the button is pressed
    };
    const Case cases[] = {
        { "the script tree", L"Script Tree", &beta },
        { "the main window", L"Ostrel", &alpha },
        { "the main window, by no name", L"", &beta },
        { "a window of the program by its title", L"A Window Of The Program", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClickItem& click = clickStep(frame, c.window, {});
        if (c.node) {
            QWidget& in = c.window.starts_with(L"Script Tree") ? static_cast<QWidget&>(frame.tree())
                                                               : static_cast<QWidget&>(*frame.env.frame);
            const QPoint point = frame.nodePoint(*c.node, in);
            click.setPosition(point.x(), point.y());
            click.setUpPosition(point.x(), point.y());
        } else {
            click.setPosition(60, 30);
            click.setUpPosition(60, 30);
        }
        frame.tree().setCurrentIndex(frame.indexOf(*click.getParent()));
        const int pressedBefore = pressed;
        frame.playAll();
        EXPECT_EQ(click.getStatus(), 0) << "the click was sent";
        if (c.node) {
            EXPECT_EQ(frame.tree().currentIndex(), frame.indexOf(*c.node))
                << toUtf8(frame.tree().currentIndex().data().toString().toStdWString());
        } else {
            EXPECT_EQ(pressed, pressedBefore + 1);
        }
        static_cast<void>(doc.getRoot().removeItem(click.getParent()->getId()));
        frame.showInTree();
    }
    if (!clicksOnX())
        runClickTestOnPrivateX();
}

// On a real display, another program's window named by its title gets the click at the item's
// point of its client area (raised above the main window first).
TEST(ClickItemWindows, AClickNamedByAnotherProgramsTitleReachesThatWindowAtItsPoint)
{
    if (!clicksOnX()) {
        runClickTestOnPrivateX();
        return;
    }
    ClickFrame frame;
    TempDir dir;
    const std::filesystem::path clicks = dir.file("clicks.txt");
    int error = 0;
    const std::unique_ptr<ChildProcess> target
        = ChildProcess::spawn({ OSTREL_X11_CLICK_TARGET, "Another Program", clicks.string() }, error);
    ASSERT_TRUE(target) << error;
    const auto written = [&] { return std::filesystem::exists(clicks) ? readFileBytes(clicks) : std::string(); };
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(clicks); }, 10s));
    QTest::qWait(300);
    ClickItem& click = clickStep(frame, L"Another Program", QPoint(45, 70));
    click.setRaiseToTop(true);
    frame.playAll();
    EXPECT_EQ(click.getStatus(), 0);
    EXPECT_TRUE(waitUntil([&] { return written() == "press 1 45 70\nrelease 1 45 70\n"; }, 5s)) << written();
    target->kill();
}

// "Capture" on the colour check's page, the tester clicking into the view: on a real display,
// where a window of no input lies over the page, the colour taken is the screen's, that window's
// green; offscreen, where nothing is drawn on a screen, it is the page's red. Beside that window
// both take the page's blue.
TEST(ClickItemWindows, ColourCaptureTakesTheScreensColourOnADisplayAndThePagesOffscreen)
{
    ClickFrame frame;
    browseTo(*frame.env.frame, HttpFixtureServer::staticFiles().url("/capture/colours.html"));
    CBrowserView& view = frame.env.frame->browserView();
    ASSERT_TRUE(
        waitUntil([&] { return view.evaluateText({}, L"document.title").value_or(L"") == L"Colours"; }, PAGE_DEADLINE));
    frame.doc().getEngine().getCurrentState().stop();
    QTest::qWait(500); // the page is drawn
    const bool onDisplay = clicksOnX();
    // Offscreen, windows are not stacked on a screen: no window lies over another there.
    QWidget cover(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
            | Qt::WindowDoesNotAcceptFocus);
    if (onDisplay) {
        cover.setAttribute(Qt::WA_ShowWithoutActivating);
        QPalette green = cover.palette();
        green.setColor(QPalette::Window, QColor(0, 255, 0));
        cover.setPalette(green);
        cover.setAutoFillBackground(true);
        cover.setGeometry(QRect(view.mapToGlobal(QPoint(20, 20)), QSize(40, 40)));
        cover.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
        QTest::qWait(300);
    }

    Step& step = static_cast<Step&>(*frame.doc().getRoot().addItem(std::make_unique<Step>(&frame.doc(), L"Step")));
    auto& check = static_cast<BitmapCheckItem&>(*step.addItem(std::make_unique<BitmapCheckItem>()));
    frame.showInTree();
    struct Case {
        const char* name;
        QPoint point;
        std::array<int, 3> colour;
    };
    const Case cases[] = {
        { "under the window over the view", QPoint(40, 40),
            onDisplay ? std::array<int, 3> { 0, 255, 0 } : std::array<int, 3> { 255, 0, 0 } },
        { "beside it", QPoint(150, 40), { 0, 0, 255 } },
    };
    bool shown = false;
    const QModelIndex index = frame.indexOf(check);
    frame.tree().scrollTo(index);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&, weak = std::weak_ptr<std::function<void()>>(poll)] {
        auto* sheet = qobject_cast<CResizablePropertySheet*>(QApplication::activeModalWidget());
        if (!sheet) {
            if (auto next = weak.lock())
                QTimer::singleShot(10, *next);
            return;
        }
        shown = true;
        auto* page = qobject_cast<BitmapCheckItemPropertiesDlg*>(sheet->getPage(0));
        ASSERT_NE(page, nullptr);
        const auto value = [&](int id) { return page->findChild<QSpinBox*>(idcName(id))->value(); };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            page->captureButton()->click();
            ASSERT_TRUE(page->isCapturing());
            // The tester's click: the pointer goes there, the button is pressed and released.
            QCursor::setPos(view.mapToGlobal(c.point));
            QWidget* under = view.childAt(c.point);
            QWidget* receiver = under ? under : &view;
            QTest::mousePress(receiver, Qt::LeftButton, {}, receiver->mapFrom(&view, c.point));
            QTest::mouseRelease(receiver, Qt::LeftButton, {}, receiver->mapFrom(&view, c.point));
            EXPECT_FALSE(page->isCapturing());
            EXPECT_EQ(
                (std::array<int, 2> { value(1335), value(1336) }), (std::array<int, 2> { c.point.x(), c.point.y() }));
            EXPECT_EQ((std::array<int, 3> { value(1121), value(1127), value(1131) }), c.colour);
        }
        sheet->reject();
    };
    QTimer::singleShot(0, *poll);
    QTest::mouseDClick(frame.tree().viewport(), Qt::LeftButton, {}, frame.tree().visualRect(index).center());
    ASSERT_TRUE(waitUntil([&] { return shown && !QApplication::activeModalWidget(); }, 30s)) << "no sheet";
    EXPECT_TRUE(frame.env.messages->shown.empty());
    if (!onDisplay)
        runClickTestOnPrivateX();
}
