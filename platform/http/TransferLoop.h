#pragma once
// Runs the exchanges of many HttpClients of one thread side by side (curl's multi interface). A
// client given a loop and a task hands each exchange to the loop and suspends the task until the
// exchange has ended; whoever owns the loop polls it and resumes the tasks whose exchanges ended.
// Each exchange keeps its client's cookie jar and connections: only the waiting is shared, and
// the curl handles an exchange runs on, which the loop lends its clients while they send (a
// client that waits between its exchanges then holds none). curl is told which sockets are ready
// (an epoll set) and moves only the exchanges on them: what a wake costs does not grow with the
// exchanges under way.
//
// Threads: everything on the thread that owns the loop (its tasks are fibers of that thread),
// except wake. Tasks must not be destroyed while one of their exchanges runs.

#include <chrono>
#include <cstddef>
#include <memory>
#include <stop_token>
#include <vector>

namespace ostrel::http {

class HttpClient;

class TransferLoop {
public:
    // A unit of work that can give its thread back while its exchange runs (a fiber).
    class Task {
    public:
        // Returns once the loop's owner has resumed the task.
        virtual void suspend() = 0;

    protected:
        ~Task() = default;
    };

    TransferLoop();
    TransferLoop(const TransferLoop&) = delete;
    TransferLoop& operator=(const TransferLoop&) = delete;
    ~TransferLoop();

    // Moves every exchange as far as it can go, waiting for the network at most `timeout` (zero:
    // not at all) or until wake when none has ended; the tasks whose exchanges ended, each once.
    [[nodiscard]] std::vector<Task*> poll(std::chrono::milliseconds timeout);
    // The same into `ended` (emptied first): a caller that polls all the time keeps one list.
    void poll(std::chrono::milliseconds timeout, std::vector<Task*>& ended);
    // Ends the current or next wait of poll at once. Any thread.
    void wake();
    // Exchanges handed in and not yet ended.
    [[nodiscard]] std::size_t activeExchanges() const { return m_active; }
    // The receive buffer for an exchange about to join the loop, in bytes: curl's own size (0)
    // while few run; once many do, the least that holds `expectedBytes` (what the session received
    // the last time, headers and body: 0 when not known), at least curl's least and at most its size.
    [[nodiscard]] long receiveBufferBytes(std::size_t expectedBytes = 0) const;

private:
    friend class HttpClient;
    // Runs the exchange of `easy` (the client's curl handle) in the loop, suspending `task` until
    // it has ended; curl's result code. On the task's own fiber. A stop requested on `stop` (from
    // any thread) ends the exchange at once with CURLE_ABORTED_BY_CALLBACK.
    [[nodiscard]] int perform(void* easy, Task& task, const std::stop_token& stop);
    // An idle curl handle without a share, made when none is left (`made` then set); throws
    // HttpError when none can be made. It comes back through giveBack, detached from any share,
    // from the client `user`; `lastUser` tells who gave it back last (null for a new one). A
    // client's options stay in a handle it gives back (they may point into that client, never
    // into a gone frame; curl reads them only as the handle sends): a handle last given back by
    // another client must be reset before it sends. The handle given back
    // last goes out first, so a session mostly sends on the handle of its own last exchange.
    // `ownTlsCache`: the giver's word that the handle may hold a TLS session cache of its own
    // (it sent with a share that keeps none), handed to the next borrower.
    [[nodiscard]] void* lendHandle(bool& made, const void*& lastUser, bool& ownTlsCache);
    void giveBack(void* easy, const void* user, bool ownTlsCache) noexcept;

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::size_t m_active = 0;
};

} // namespace ostrel::http
