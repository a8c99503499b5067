#pragma once
// One browser shared by several threads, each with a Connection of its own: the multiplexer owns
// the browser's transport on a thread of its own and hands each client a Transport that looks
// like a browser of its own (see MultiplexRouter for what each client sees and may do). When the
// browser goes (a crash, a closed pipe), every client's transport closes with the browser's
// reason; a client opened afterwards is closed from the start.
//
// Threads: openClient and isClosed from any thread; each client transport belongs to one thread
// (its Connection's), as every transport does. The multiplexer's thread alone touches the
// browser's transport and the routing tables. The last owner (a client transport keeps its
// multiplexer alive) ends the thread and then the browser's transport (and so its process).

#include "platform/devtools/Transport.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel::devtools {

class BrowserMultiplexer : public std::enable_shared_from_this<BrowserMultiplexer> {
public:
    // Takes ownership of the browser's transport and starts the thread that alone uses it.
    [[nodiscard]] static std::shared_ptr<BrowserMultiplexer> start(std::unique_ptr<InterruptibleTransport> browser);
    BrowserMultiplexer(const BrowserMultiplexer&) = delete;
    BrowserMultiplexer& operator=(const BrowserMultiplexer&) = delete;
    ~BrowserMultiplexer();

    // A transport of the caller's own to the browser; it keeps the multiplexer alive. Its root is
    // the browser target, as on the browser's own transport. Never blocks.
    [[nodiscard]] std::unique_ptr<Transport> openClient();
    // Whether the browser's transport has closed.
    [[nodiscard]] bool isClosed() const;

    static log4cpp::Category& log;

private:
    class Client;
    struct Inbox;
    using ClientId = std::uint32_t;
    struct Operation {
        enum class Kind { Open, Send, Close } kind;
        ClientId client;
        std::string message;
        std::shared_ptr<Inbox> inbox; // for Open
    };
    struct Key { };

public:
    BrowserMultiplexer(Key, std::unique_ptr<InterruptibleTransport> browser);

private:
    void post(Operation operation);
    using Inboxes = std::map<ClientId, std::shared_ptr<Inbox>>;
    void run() noexcept;
    [[nodiscard]] bool serve(Inboxes& inboxes);

    std::unique_ptr<InterruptibleTransport> m_browser;
    mutable std::mutex m_mutex; // guards the fields below up to m_thread
    std::condition_variable m_posted;
    std::vector<Operation> m_operations;
    ClientId m_lastClient = 0;
    bool m_stopping = false;
    bool m_closed = false;
    std::thread m_thread;
};

} // namespace ostrel::devtools
