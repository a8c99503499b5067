#include "ui/toolkit/QtMessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "tests/ui/toolkit/ToolkitTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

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
