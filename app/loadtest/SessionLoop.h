#pragma once
// One driver thread that plays many load-test sessions, each on a fiber of its own: a session
// runs until it waits (an exchange, a timer, its start delay) and then gives the thread to the
// next. Exchanges run side by side through one http::TransferLoop (a round that starts many sends
// them and takes the answers already in as it goes); waits are timers of the loop, ended when due
// or when their session is asked to stop, so a waiting session costs neither a thread nor a
// wake-up; a long sleep also gives back the stack pages deep below its frames. A
// session keeps everything else of its own (document, engine, cookies, connections, statistics):
// only the thread is shared, and the curl handles the loop lends an exchange while it runs, which
// carry nothing of the session. A call a session would make in a deep frame for a moment (curl's
// parsing of a URL, reading the script, a regular expression) is made on the loop's own stack
// between two steps of the session (runWithStackRoom, base/StackSpace.h): a session's stack then
// stays as shallow as its own frames, and that is what a waiting session keeps resident.
//
// A session must not block its fiber for long (a blocking socket, a browser of its own): that
// stops every session of the loop. Those play on threads of their own.
//
// A session that waits for another thread (a script host's engine) waits on a Signal that
// thread raises: its fiber is suspended meanwhile, and the loop's other sessions go on.
//
// Threads: add, wake, Signal::raise and the destructor on any thread but the loop's; sleepUntil,
// waitFor, current and the transfer task only on a session's fiber. The destructor asks the sessions still held to
// stop and waits until they have ended.

#include "base/UniqueFd.h"
#include "platform/http/TransferLoop.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/uio.h>

namespace log4cpp {
class Category;
}

namespace ostrel {

class SessionLoop {
public:
    // What the loop plays.
    class Session {
    public:
        virtual ~Session() = default;
        // The whole of the session's play, on its fiber; must not throw.
        virtual void runOnLoop() noexcept = 0;
        // Read on the loop's thread after a wake: a waiting session with a stop asked for resumes.
        [[nodiscard]] virtual bool stopRequested() const = 0;
        // Asks the session to stop (the loop is going). Any thread.
        virtual void requestStop() = 0;
        // The loop cannot play the session (no fiber could be made for it): it must play
        // elsewhere or end. On the loop's thread.
        virtual void abandon() noexcept = 0;
    };

    // What another thread raises to wake a session of the loop that waits on it (waitFor). A
    // raise that comes while the session is not waiting is kept for its next wait.
    class Signal {
    public:
        explicit Signal(SessionLoop& loop)
            : m_loop(loop)
        {
        }
        Signal(const Signal&) = delete;
        Signal& operator=(const Signal&) = delete;
        // Any thread.
        void raise();

    private:
        friend class SessionLoop;
        SessionLoop& m_loop;
        std::atomic<bool> m_raised { false };
    };

    SessionLoop();
    SessionLoop(const SessionLoop&) = delete;
    SessionLoop& operator=(const SessionLoop&) = delete;
    ~SessionLoop();

    // Holds the session and starts its fiber on the loop's thread (started on first use); false
    // (logged) when that thread cannot be started.
    [[nodiscard]] bool add(std::shared_ptr<Session> session);
    // Makes the loop look at the stop requests of its waiting sessions now.
    void wake();
    // Asks every session held to stop and the loop to end once they have, without waiting for
    // it: loops told together end together, and the destructor then only joins.
    void quit();
    // Sessions added and not yet ended.
    [[nodiscard]] std::size_t sessionCount() const;

    // The loop whose session runs on the calling fiber, or null (not on a session's fiber).
    [[nodiscard]] static SessionLoop* current();
    // Suspends the calling session until the time or until a stop is asked for it; true when
    // the stop ended it. On a session's fiber only.
    bool sleepUntil(std::chrono::steady_clock::time_point due);
    // Suspends the calling session until the signal, one of this loop's, is raised (at once when
    // it was raised since its last wait). A stop does not end this wait: what raises the signal
    // sees to that. On a session's fiber only.
    void waitFor(Signal& signal);
    // The loop's exchanges, and the task of the calling session that waits on them.
    [[nodiscard]] http::TransferLoop& transfers() { return m_transfers; }
    [[nodiscard]] http::TransferLoop::Task& currentTask();

    static log4cpp::Category& log;

    struct Fiber; // public for the stack allocator of the implementation
    class StackPool; // the fibers' stacks; public for the same

private:
    using Clock = std::chrono::steady_clock;

    void run();
    void takeNew();
    // Makes the session's fiber and queues it to run (throws when no fiber can be made).
    void start(const std::shared_ptr<Session>& session);
    // Runs the fiber until it suspends or ends, making on the loop's stack the calls it asks for.
    void resume(Fiber& fiber);
    void switchTo(Fiber& fiber);
    // Has the loop make the call on its own stack and resumes the fiber after it (the fiber's StackRoom).
    void callOnLoopStack(Fiber& fiber, const std::function<void()>& work);
    void yield(Fiber& fiber);
    // Notes the stack pages below a long-sleeping fiber's frames, given back at the end of the
    // round with the others' (releaseUnusedStacks), unless nothing has touched them since the
    // fiber's last such sleep.
    void noteUnusedStack(Fiber& fiber);
    // Gives back the ranges noted this round, then lets the stacks of ended fibers be used again.
    void releaseUnusedStacks() noexcept;
    void wakeStopped();
    // Makes ready the sessions whose signal has been raised.
    void wakeSignalled();
    // Sends the exchanges started so far this round and resumes the sessions whose answers are
    // in, without waiting.
    void resumeAnswered();
    [[nodiscard]] std::chrono::milliseconds nextWait() const;

    http::TransferLoop m_transfers; // the loop's thread only, but wake
    mutable std::mutex m_lock; // guards what other threads hand in and the count
    std::vector<std::shared_ptr<Session>> m_incoming;
    std::size_t m_sessions = 0;
    bool m_quit = false;
    std::atomic<bool> m_woken { false };
    std::thread m_thread;
    // The loop's thread only. The stacks outlive the fibers that run on them.
    std::unique_ptr<StackPool> m_stacks;
    std::vector<std::unique_ptr<Fiber>> m_fibers;
    bool m_fiberEnded = false; // this round: the ended fibers then leave m_fibers
    std::deque<Fiber*> m_ready;
    std::multimap<Clock::time_point, Fiber*> m_timers;
    std::vector<Fiber*> m_signalWaits; // sessions waiting for their signal
    // Stack ranges of fibers gone to a long sleep this round: none of them runs again before
    // the round ends, where they go back in one call.
    std::vector<iovec> m_unusedStacks;
    // The exchanges the last poll found ended: one list for every poll, emptied by each.
    std::vector<http::TransferLoop::Task*> m_answered;
    UniqueFd m_self; // this process, for process_madvise; invalid when batches cannot be given
    bool m_batchRelease = true; // until the kernel refuses a batch
    [[maybe_unused]] void* m_loopTsanFiber = nullptr; // the loop's own, for the thread sanitizer
};

} // namespace ostrel
