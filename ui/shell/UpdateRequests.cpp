/*
 * Runs each request on its own thread through start() and posts the outcome back to this object's
 * thread as a queued call. The pending count rises in start() and falls in that queued call, so a
 * request counts until its outcome is handled. The worker list has no lock, so requests must be
 * started from one thread.
 */
#include "ui/shell/UpdateRequests.h"

#include "app/shell/UpdateCheck.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <QMetaObject>
#include <QPointer>

namespace ostrel {

log4cpp::Category& UpdateRequests::log = logCategory("Ping");

UpdateRequests::UpdateRequests(QObject* parent)
    : QObject(parent)
{
}

UpdateRequests::~UpdateRequests() = default; // the workers' threads join here

void UpdateRequests::start(std::function<void()> work)
{
    // Workers that have finished are dropped here; joining them is brief, as the flag is their
    // last step.
    std::erase_if(m_workers, [](const Worker& worker) { return worker.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    ++m_pending;
    m_workers.push_back({ std::jthread([work = std::move(work), done] {
                             work();
                             done->store(true);
                         }),
        done });
}

void UpdateRequests::checkVersion(const std::wstring& server, VersionAnswer answer)
{
    start([this, server, answer = std::move(answer)] {
        std::optional<long long> code;
        std::wstring error;
        try {
            code = updates::fetchLatestVersion(server);
        } catch (const std::exception& e) {
            error = fromUtf8(e.what());
        } catch (...) {
            // An exception leaving a thread's function would end the program, so nothing may
            // escape.
            error = L"unknown error";
        }
        // Queued to this object: dropped when it is gone, which joins this thread first.
        QMetaObject::invokeMethod(
            this,
            [this, answer, code, error] {
                // Lowered first, so the callback sees a count without its own request.
                --m_pending;
                answer(code, error);
            },
            Qt::QueuedConnection);
    });
}

void UpdateRequests::ping(const std::wstring& server)
{
    start([this, server] {
        try {
            logInfo(log, L"Ping result %s", fromUtf8(updates::sendPing(server)));
        } catch (const std::exception& e) {
            logWarn(log, L"Failed to fetch ping url: %s", fromUtf8(e.what()));
        } catch (...) {
            logWarn(log, L"Unknown error occured getting url");
        }
        QMetaObject::invokeMethod(
            this, [this] { --m_pending; }, Qt::QueuedConnection);
    });
}

} // namespace ostrel
