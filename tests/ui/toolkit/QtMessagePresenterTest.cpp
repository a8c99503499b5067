#include "tests/ui/support/OnPrivateX.h"
#include "ui/toolkit/QtMessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "tests/support/PrivateXServer.h"
#include "tests/ui/toolkit/ToolkitTestSupport.h"
#include "ui/toolkit/CSplashWnd.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace ostrel;

namespace {

using test::application;

// Presses `button` on the first message box that opens; polls the event loop, no sleeps.
void pressWhenShown(QMessageBox::StandardButton button, QString* seenText)
{
    auto* timer = new QTimer(&application());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, seenText] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible()) {
                *seenText = box->text();
                box->button(button)->click();
                timer->deleteLater();
                return;
            }
        }
    });
    timer->start(5);
}

} // namespace

TEST(QtMessagePresenter, MapsStylesToButtonsIconsAndAnswers)
{
    EXPECT_EQ(QtMessagePresenter::buttonsFor(MessageStyle::YES_NO | MessageStyle::ICON_QUESTION),
        QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(QtMessagePresenter::buttonsFor(MessageStyle::OK_CANCEL), QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(QtMessagePresenter::buttonsFor(MessageStyle::OK), QMessageBox::Ok);
    EXPECT_EQ(QtMessagePresenter::iconFor(MessageStyle::OK_CANCEL | MessageStyle::ICON_ERROR), QMessageBox::Critical);
    EXPECT_EQ(QtMessagePresenter::iconFor(MessageStyle::YES_NO | MessageStyle::ICON_WARNING), QMessageBox::Warning);
    EXPECT_EQ(QtMessagePresenter::answerFor(QMessageBox::Yes, MessageStyle::YES_NO), IDYES);
    EXPECT_EQ(QtMessagePresenter::answerFor(QMessageBox::No, MessageStyle::YES_NO), IDNO);
    EXPECT_EQ(QtMessagePresenter::answerFor(QMessageBox::NoButton, MessageStyle::YES_NO), IDNO);
    EXPECT_EQ(QtMessagePresenter::answerFor(QMessageBox::NoButton, MessageStyle::OK_CANCEL), IDCANCEL);
}

TEST(QtMessagePresenter, ShowsMessagesFromWorkerThreadsOnTheGuiThread)
{
    application();
    MiscUtils::isSilent = false;
    MiscUtils::setMessagePresenter(std::make_shared<QtMessagePresenter>());
    QString seen;
    pressWhenShown(QMessageBox::No, &seen);
    int answer = 0;
    bool done = false;
    std::thread worker([&] {
        answer = MiscUtils::showStoredMessage(
            1228, MessageStyle::YES_NO | MessageStyle::ICON_QUESTION, L"http://127.0.0.1/p.opz");
        QMetaObject::invokeMethod(&application(), [&done] { done = true; });
    });
    QElapsedTimer deadline;
    deadline.start();
    while (!done && deadline.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    MiscUtils::setMessagePresenter(nullptr);
    EXPECT_TRUE(done);
    EXPECT_EQ(answer, IDNO);
    EXPECT_TRUE(
        seen.startsWith(QStringLiteral("You are downloading a Ostrel Plugin from:\r\n\r\nhttp://127.0.0.1/p.opz")))
        << seen.toStdString();
}

namespace {

struct SplashBox {
    bool boxShown = false;
    bool splashGoneFirst = false; // the splash was no longer shown when the box was answered
    bool overMainWindow = false; // the box's window was the main window
    int answer = 0;
};

// A message raised at start-up while the splash is up and is the active window (as the program's
// start shows it), answered once the splash has gone.
SplashBox raiseABoxDuringTheSplash()
{
    application();
    MiscUtils::isSilent = false;
    MiscUtils::setMessagePresenter(std::make_shared<QtMessagePresenter>());
    QMainWindow main;
    main.resize(400, 300);
    main.show();
    EXPECT_TRUE(test::waitFor([&] { return main.windowHandle() && main.windowHandle()->isExposed(); }));
    QPixmap picture(120, 80);
    picture.fill(Qt::darkBlue);
    CSplashWnd::enableSplashScreen(true);
    CSplashWnd::showSplashScreen(&main, picture, std::chrono::milliseconds(150));
    const QPointer<CSplashWnd> splash = CSplashWnd::current();
    EXPECT_NE(splash, nullptr);
    if (splash) {
        splash->activateWindow();
        EXPECT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == splash; }))
            << "the splash never became the active window";
    }
    SplashBox seen;
    QElapsedTimer clock;
    clock.start();
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, &presser, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            seen.boxShown = true;
            // Past the splash's own time, so that its timer has run.
            const bool splashShown = splash && splash->isVisible();
            if ((splashShown && clock.elapsed() < 10000) || clock.elapsed() < 400)
                return;
            seen.splashGoneFirst = !splashShown && !CSplashWnd::current();
            seen.overMainWindow = box->parentWidget() == &main;
            box->button(QMessageBox::Ok)->click();
            presser.stop();
            return;
        }
    });
    presser.start(10);
    seen.answer = MiscUtils::showMessage(
        L"One or more plugins experienced problems", MessageStyle::OK | MessageStyle::ICON_ERROR);
    presser.stop();
    MiscUtils::setMessagePresenter(nullptr);
    CSplashWnd::hideSplashScreen();
    return seen;
}

} // namespace

// A box raised while the splash is up goes over the main window and outlives the splash: the
// splash's end used to delete the box it had become the window of, a box of the caller's stack.
// Run on the offscreen platform and again on an X server of its own.
TEST(QtMessagePresenter, ABoxRaisedDuringTheSplashOutlivesIt)
{
    const SplashBox seen = raiseABoxDuringTheSplash();
    EXPECT_TRUE(seen.boxShown);
    EXPECT_TRUE(seen.splashGoneFirst);
    EXPECT_TRUE(seen.overMainWindow);
    EXPECT_EQ(seen.answer, IDOK);

    constexpr const char* ON_X = "OSTREL_MESSAGE_BOX_ON_X";
    if (test::isRunOnPrivateX(ON_X)) {
        EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        return;
    }
    test::runThisTestOnPrivateX(ON_X, std::chrono::minutes(1));
}
