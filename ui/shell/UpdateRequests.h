#pragma once
// The update server's requests, each on a worker thread of its own so that the window never
// waits for the network; the answer comes back on the thread that owns this object.

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class UpdateRequests : public QObject {
    Q_OBJECT
public:
    // The version code, or nothing and the reason.
    using VersionAnswer = std::function<void(std::optional<long long> code, const std::wstring& error)>;

    explicit UpdateRequests(QObject* parent = nullptr);
    // Waits for the requests still running (each ends within the update check's time-out).
    ~UpdateRequests() override;

    // Fetches the version page; `answer` runs later on this object's thread, unless it is gone.
    void checkVersion(const std::wstring& server, VersionAnswer answer);
    // Sends the first-start notification and logs what came back.
    void ping(const std::wstring& server);
    // Requests not yet answered.
    [[nodiscard]] int pending() const { return m_pending.load(); }

    static log4cpp::Category& log;

private:
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void start(std::function<void()> work);

    std::vector<Worker> m_workers;
    std::atomic<int> m_pending { 0 };
};

} // namespace ostrel
