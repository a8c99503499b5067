#pragma once
// What the toolkit's widget tests share: the one QApplication of the program, a wait for a
// condition with a deadline, log capture and scripted answers to user messages.

#include "base/Logging.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "tests/support/LogCapture.h"

#include <QApplication>
#include <QElapsedTimer>

#include <functional>
#include <string>
#include <vector>

namespace ostrel::test {

// The test program's QApplication, made on first use (offscreen: TestMain sets the platform).
// Deliberately never destroyed: Qt's input-device registry is a static made after it (by the
// first key event) and so gone before it at exit, and the application's destructor would reach
// into it.
inline QApplication& application()
{
    static int argc = 1;
    static char name[] = "test_ui_toolkit";
    static char* argv[] = { name, nullptr };
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the event loop until `done` holds or `ms` passed; answers `done()`.
inline bool waitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Answers every user message with one answer and keeps the texts; installed while it lives.
class ScriptedMessages : public MessagePresenter {
public:
    explicit ScriptedMessages(int answer)
        : m_answer(answer)
    {
    }
    int show(const std::wstring& text, unsigned long) override
    {
        texts.push_back(text);
        return m_answer;
    }
    std::vector<std::wstring> texts;

private:
    int m_answer;
};

class MessageScript {
public:
    explicit MessageScript(int answer)
        : m_presenter(std::make_shared<ScriptedMessages>(answer))
    {
        MiscUtils::isSilent = false;
        MiscUtils::setMessagePresenter(m_presenter);
    }
    MessageScript(const MessageScript&) = delete;
    MessageScript& operator=(const MessageScript&) = delete;
    ~MessageScript() { MiscUtils::setMessagePresenter(nullptr); }
    [[nodiscard]] const std::vector<std::wstring>& texts() const { return m_presenter->texts; }

private:
    std::shared_ptr<ScriptedMessages> m_presenter;
};

} // namespace ostrel::test
