// Keys of the main window that only the keyboard reaches: Ctrl+Alt+Up and Ctrl+Alt+Down step the
// play position over the items that play, Shift+F6 moves the focus to the previous pane of the
// client area, and Ctrl+Alt+M records a click at the mouse pointer in the recording step.
#include "ui/shell/MainFrame.h"

#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/shell/OstrelDoc.h"
#include "core/browser/ClickItem.h"
#include "core/browser/MessageBoxItem.h"
#include "core/browser/Response.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/model/ScriptIterator.h"
#include "tests/support/TestLabels.h"
#include "ui/browser/CBrowserView.h"
#include "ui/shell/ClickCaptureCommand.h"
#include "ui/shell/CommandTable.h"

#include "tests/ui/support/WindowTestSupport.h"

#include <QCursor>
#include <QTabWidget>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

struct ShownFrame {
    ShownFrame()
    {
        frame().resize(1000, 700);
        frame().show();
        static_cast<void>(QTest::qWaitForWindowExposed(&frame()));
    }
    CMainFrame& frame() { return *env.frame; }
    // A key pressed on the main window, which has the focus as the tester's click gives it.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        frame().activateWindow();
        static_cast<void>(QTest::qWaitForWindowActive(&frame()));
        QTest::keyClick(&frame(), key, modifiers);
        QCoreApplication::processEvents();
    }
    FrameEnvironment env;
};

template <typename Item, typename... Args> Item& add(ScriptItem& parent, Args&&... args)
{
    return static_cast<Item&>(*parent.addItem(std::make_unique<Item>(std::forward<Args>(args)...)));
}

} // namespace

OSTREL_TEST_LABEL(MainFrameKeys, browser);

// The items between two that play are passed over: a parameter and a response (they do not
// play), a message box answer inside the response (it plays only outside one) and a request
// switched off. Back from the
// first item is the start of the script; on from the last is past its end.
TEST(MainFrameKeys, CtrlAltUpAndDownStepThePlayPositionOverItemsThatPlay)
{
    ShownFrame shown;
    CMainFrame& frame = shown.frame();
    COstrelDoc& document = frame.document();
    ScriptItem& root = document.getRoot();
    auto& step = add<Step>(root, &document, L"S");
    auto& first = add<Request>(step, &document);
    add<Parameter>(first, &document, L"q", L"1", true, 0);
    auto& response = add<Response>(first, &document, std::string("<html></html>"), 5);
    add<MessageBoxItem>(response, &document, L"hello", 0u, 1u);
    add<Request>(step, &document).setActive(false);
    auto& second = add<Request>(step, &document);
    document.updateViews(0, nullptr);
    ScriptEngine& engine = document.getEngine();
    for (const int id : { 32954, 32955 }) {
        ASSERT_NE(frame.action(id), nullptr) << id;
        EXPECT_TRUE(frame.action(id)->isEnabled()) << id;
    }

    struct Case {
        const char* name;
        ScriptItem* from;
        Qt::Key key;
        ScriptItem* to; // null: past the end
    };
    const Case cases[] = {
        { "back over the inactive request, the response and the parameter", &second, Qt::Key_Up, &first },
        { "back to the step", &first, Qt::Key_Up, &step },
        { "on over the parameter, the response and the inactive request", &first, Qt::Key_Down, &second },
        { "on from the last: past the end", &second, Qt::Key_Down, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.setPlayPosition(*c.from);
        shown.key(c.key, Qt::ControlModifier | Qt::AltModifier);
        if (c.to) {
            EXPECT_FALSE(engine.getPlayPosition().getFinished());
            EXPECT_EQ(engine.getPlayPosition().current(), c.to);
        } else {
            EXPECT_TRUE(engine.getPlayPosition().getFinished());
        }
    }
    // Back from past the end: the last item that plays.
    shown.key(Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(engine.getPlayPosition().current(), &second);
}

// Shift+F6 goes round the panes of the client area backwards: from the lower pane to the browser
// view and from there round to the lower pane; with the lower pane closed the view keeps it.
// While the tester holds Ctrl and Alt down, recording takes navigations; released, the chosen
// mode (requests) is back.
TEST(MainFrameKeys, CtrlAndAltHeldDownRecordNavigations)
{
    ShownFrame shown;
    COstrelDoc& document = shown.frame().document();
    shown.frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.frame()));
    QWindow* window = shown.frame().windowHandle();
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(document.record().isNavigationRecordModeChosen());
    EXPECT_FALSE(document.record().isNavigationRecordMode());
    QTest::keyPress(window, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_FALSE(document.record().isNavigationRecordMode()) << "Ctrl alone";
    QTest::keyPress(window, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(document.record().isNavigationRecordMode());
    QTest::keyRelease(window, Qt::Key_Alt, Qt::ControlModifier);
    EXPECT_FALSE(document.record().isNavigationRecordMode());
    QTest::keyRelease(window, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(document.record().isNavigationRecordMode());
}

TEST(MainFrameKeys, ShiftF6PutsTheFocusInThePreviousPane)
{
    ShownFrame shown;
    CMainFrame& frame = shown.frame();
    QWidget& view = *frame.browserView().webView();
    QTabWidget& lower = frame.lowerPane();
    const auto focusIn = [](QWidget& pane) {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == &pane || pane.isAncestorOf(focus) || focus == pane.focusProxy());
    };
    ASSERT_NE(frame.action(57681), nullptr);
    EXPECT_TRUE(frame.action(57681)->isEnabled());

    if (!lower.isHidden())
        frame.runCommand(commands::DOM_WINDOW);
    ASSERT_TRUE(lower.isHidden());
    shown.key(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return focusIn(view); }, 5s));
    shown.key(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return focusIn(view); }, 5s));

    frame.runCommand(commands::OPEN_LOWER_PANE);
    ASSERT_FALSE(lower.isHidden());
    QWidget& page = *lower.currentWidget();
    page.setFocus();
    ASSERT_TRUE(waitUntil([&] { return focusIn(page); }, 5s));
    shown.key(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return focusIn(view); }, 5s));
    shown.key(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return focusIn(page); }, 5s));
    // F6 alone still plays a single item: Shift+F6 is a key of its own.
    EXPECT_EQ(frame.action(57681)->shortcut(), QKeySequence(QStringLiteral("Shift+F6")));
}

// Ctrl+Alt+M over the browser view: a click item at the pointer's point in the view is added to
// the recording step (released where it was pressed), and Undo takes it away; with no recording
// step nothing is added.
TEST(MainFrameKeys, CtrlAltMRecordsAClickAtThePointerInTheRecordingStep)
{
    ShownFrame shown;
    CMainFrame& frame = shown.frame();
    COstrelDoc& document = frame.document();
    CBrowserView& view = frame.browserView();
    ASSERT_TRUE(waitUntil([&] { return view.isVisible(); }, 5s));
    const QPoint inView(40, 30);
    QCursor::setPos(view.mapToGlobal(inView));
    ASSERT_EQ(QCursor::pos(), view.mapToGlobal(inView));

    document.setCurrentStep(nullptr);
    const std::size_t before = document.getRoot().getChildCount();
    shown.key(Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(document.getRoot().getChildCount(), before);

    auto& step = add<Step>(document.getRoot(), &document, L"Recording");
    document.setCurrentStep(&step);
    document.updateViews(0, nullptr);
    shown.key(Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(step.getChildCount(), 1u);
    auto* click = dynamic_cast<ClickItem*>(step.getSubItems().front().get());
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->getWindowName(), L"Ostrel Browser");
    const QPoint point = view.mapFromGlobal(QCursor::pos());
    EXPECT_EQ(QPoint(click->getXPosition(), click->getYPosition()), point);
    EXPECT_EQ(QPoint(click->getUpXPosition(), click->getUpYPosition()), point);
    EXPECT_TRUE(click->getTargetWindow().empty()); // the program's own view, not a popup
    EXPECT_TRUE(shown.env.messages->shown.empty());

    frame.updateCommands();
    frame.action(commands::EDIT_UNDO)->trigger();
    EXPECT_EQ(step.getChildCount(), 0u);
}
