/*
 * Keeps the interface thread handling events while the engine waits: runFetch() moves blocking
 * work to a worker thread, sleep() waits for a timer, and both spin a local event loop with
 * m_callDepth raised meanwhile.
 */
#include "ui/shell/PumpedRawBrowser.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <mutex>
#include <thread>

namespace ostrel {

PumpedRawBrowser::PumpedRawBrowser(const std::wstring& userAgent)
    : BrowserEngine(userAgent)
{
}

PumpedRawBrowser::~PumpedRawBrowser() = default;

void PumpedRawBrowser::runFetch(const std::function<void()>& work)
{
    struct Outcome {
        std::mutex lock;
        bool done = false;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    ++m_callDepth;
    std::thread worker([&work, outcome, target = &loop] {
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is carried
            // over and rethrown on the calling thread.
            error = std::current_exception();
        }
        {
            std::lock_guard guard(outcome->lock);
            outcome->error = error;
            outcome->done = true;
        }
        // Queued: the loop object lives until the interface thread has seen `done`.
        QMetaObject::invokeMethod(target, "quit", Qt::QueuedConnection);
    });
    // `done` decides, not the end of exec(), which another quit may cause early. Work that
    // finishes before exec() starts is noticed here too, or by its queued quit.
    for (;;) {
        {
            std::lock_guard guard(outcome->lock);
            if (outcome->done)
                break;
        }
        static_cast<void>(loop.exec());
    }
    // The worker uses `work` and `loop` by address, so it must have ended before this function
    // returns.
    worker.join();
    --m_callDepth;
    // The queued quit may still be pending for this loop: it goes with the loop object, unsent.
    QCoreApplication::removePostedEvents(&loop);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
}

void PumpedRawBrowser::sleep(long milliseconds)
{
    if (milliseconds <= 0)
        return;
    QEventLoop loop;
    ++m_callDepth;
    QTimer::singleShot(static_cast<int>(milliseconds), &loop, &QEventLoop::quit);
    static_cast<void>(loop.exec());
    --m_callDepth;
}

} // namespace ostrel
