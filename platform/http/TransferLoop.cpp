#include "platform/http/TransferLoop.h"

#include "base/UniqueFd.h"
#include "platform/http/HttpError.h"

#include <curl/curl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace ostrel::http {

namespace {

// Idle handles kept beyond one for each exchange under way at the busiest moment lately.
constexpr std::size_t SPARE_HANDLES = 4;
// How long the most exchanges under way at once sets how many idle handles are kept. Users that
// pause alike send together, a burst a pause apart: without this memory each burst made every
// handle anew (and its cookie engine) and the quiet after it cleaned them all up again.
constexpr std::chrono::seconds BUSIEST_KEPT_FOR { 10 };

// Every exchange under way holds a receive buffer (curl makes it as the transfer starts and frees
// it at its end). Users that send together (a load test's start, users pausing alike) hold one
// each, so that curl's 16 KB would set much of what such a burst takes. The first exchanges of a
// loop get curl's size; those beyond get one that just holds what the session received the last
// time (a page and its headers in one read: 50 busy users on three loops read half their 1 KB
// pages in two reads, with a poll between, through curl's least), or curl's least, a kilobyte,
// for a session's first. The buffers of a burst stay behind as holes in the heap once it is over:
// at 4 KB, 500 users starting together held about 1.7 KB more each for the rest of the run.
constexpr std::size_t FULL_BUFFERS = 16;
constexpr long SMALL_BUFFER_BYTES = 1024;

// What the loop knows of one running exchange; lives in the frame of perform, which outlasts it.
struct Pending {
    TransferLoop::Task* task = nullptr;
    bool ended = false;
    CURLcode code = CURLE_OK;
    // Set by a stop of the exchange, on any thread; the loop ends the exchange as it polls next.
    std::atomic<bool> stopped { false };
    // Among the exchanges a stop can end (loop's thread only).
    Pending* previous = nullptr;
    Pending* next = nullptr;
};

struct MultiDeleter {
    void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
struct EasyDeleter {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};

} // namespace

struct TransferLoop::Impl {
    using Clock = std::chrono::steady_clock;

    // A socket curl told of. One curl no longer watches stays in the epoll set, parked: a kept
    // connection is mostly taken again by the next exchange, which then costs one change of the
    // set instead of a removal and an addition.
    struct Watch {
        std::uint32_t events = 0;
        std::uint32_t generation = 0; // of its entry in the set, in the news the set gives
        bool parked = false;
    };
    // What the news of the wake fd carries (a socket's carries its number and generation).
    static constexpr std::uint64_t WAKE_NEWS = ~std::uint64_t { 0 };

    // Before the multi handle, which tells of its sockets as it goes.
    UniqueFd epoll;
    UniqueFd wakeFd;
    std::unordered_map<int, Watch> sockets;
    std::uint32_t generations = 0;
    std::optional<Clock::time_point> due; // curl's own timer (time-outs, starting exchanges)
    struct Idle {
        std::unique_ptr<CURL, EasyDeleter> handle;
        const void* user = nullptr; // the client that gave it back
        bool ownTlsCache = false; // see giveBack
    };
    std::vector<Idle> idle;
    // The most exchanges under way at once since busiestSince (see BUSIEST_KEPT_FOR).
    std::size_t busiest = 0;
    Clock::time_point busiestSince {};
    // The exchanges under way that a stop can end, and whether one was stopped since the last look.
    Pending* stoppable = nullptr;
    std::atomic<bool> stopsRequested { false };
    std::unique_ptr<CURLM, MultiDeleter> multi;

    static int onSocket(CURL* /*easy*/, curl_socket_t socket, int what, void* self, void* /*data*/)
    {
        return static_cast<Impl*>(self)->watch(socket, what) ? 0 : -1;
    }

    static int onTimer(CURLM* /*multi*/, long timeoutMs, void* self)
    {
        auto& impl = *static_cast<Impl*>(self);
        if (timeoutMs < 0)
            impl.due.reset();
        else
            impl.due = Clock::now() + std::chrono::milliseconds(timeoutMs);
        return 0;
    }

    static std::uint64_t news(int socket, std::uint32_t generation)
    {
        return static_cast<std::uint32_t>(socket) | (std::uint64_t { generation } << 32);
    }

    bool control(int operation, int socket, const Watch& entry) const
    {
        epoll_event event {};
        event.events = entry.events;
        event.data.u64 = news(socket, entry.generation);
        return ::epoll_ctl(epoll.get(), operation, socket, &event) == 0;
    }

    bool watch(int socket, int what)
    {
        auto at = sockets.find(socket);
        if (what == CURL_POLL_REMOVE) {
            if (at != sockets.end())
                at->second.parked = true;
            return true;
        }
        const std::uint32_t events
            = ((what & CURL_POLL_IN) != 0 ? EPOLLIN : 0U) | ((what & CURL_POLL_OUT) != 0 ? EPOLLOUT : 0U);
        if (at != sockets.end() && !at->second.parked && at->second.events == events)
            return true;
        // A parked socket may have been closed and its number given to a new one: the change
        // then finds no entry (the set dropped the closed socket's) and the socket is added.
        if (at != sockets.end()) {
            Watch changed { events, at->second.generation, false };
            if (control(EPOLL_CTL_MOD, socket, changed)) {
                at->second = changed;
                return true;
            }
            sockets.erase(at);
        }
        const Watch added { events, ++generations, false };
        if (!control(EPOLL_CTL_ADD, socket, added) && !(errno == EEXIST && control(EPOLL_CTL_MOD, socket, added)))
            return false; // curl fails the exchange
        sockets[socket] = added;
        return true;
    }

    // A new epoll set holding the wake fd alone; invalid when none can be made.
    [[nodiscard]] UniqueFd makeSet() const
    {
        UniqueFd set(::epoll_create1(EPOLL_CLOEXEC));
        epoll_event wakeEvent {};
        wakeEvent.events = EPOLLIN;
        wakeEvent.data.u64 = WAKE_NEWS;
        if (set.isValid() && ::epoll_ctl(set.get(), EPOLL_CTL_ADD, wakeFd.get(), &wakeEvent) != 0)
            set.reset();
        return set;
    }

    // Starts the set again from the sockets curl watches. A parked socket closed while a child
    // process holds a copy stays in the set under its number, which a new socket may have taken
    // meanwhile; its news, of an older generation, calls for this.
    void rebuild()
    {
        UniqueFd fresh = makeSet();
        if (!fresh.isValid())
            return; // the old set goes on
        epoll = std::move(fresh);
        for (auto at = sockets.begin(); at != sockets.end();) {
            if (at->second.parked || !control(EPOLL_CTL_ADD, at->first, at->second))
                at = sockets.erase(at); // a watched socket not added: its exchange ends at its time-out
            else
                ++at;
        }
    }

    // Runs curl's timer when it is due.
    void runDue()
    {
        if (!due || *due > Clock::now())
            return;
        due.reset();
        int running = 0;
        static_cast<void>(curl_multi_socket_action(multi.get(), CURL_SOCKET_TIMEOUT, 0, &running));
    }

    // How long a wait of at most `timeout` may last before curl's timer is due; rounded up, as a
    // wait that ends a little early would only wait again.
    [[nodiscard]] int waitMs(std::chrono::milliseconds timeout) const
    {
        long long ms = timeout.count();
        if (due)
            ms = std::min<long long>(
                ms, std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count()));
        return static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
    }

    // Waits for the sockets at most `ms` and hands curl those that are ready.
    void waitAndAct(int ms)
    {
        std::array<epoll_event, 64> events {};
        const int count = ::epoll_wait(epoll.get(), events.data(), static_cast<int>(events.size()), ms);
        bool stale = false;
        for (int i = 0; i < count; ++i) {
            const std::uint64_t what = events[i].data.u64;
            if (what == WAKE_NEWS) {
                std::uint64_t wakes = 0;
                static_cast<void>(::read(wakeFd.get(), &wakes, sizeof wakes));
                continue;
            }
            const int socket = static_cast<int>(static_cast<std::uint32_t>(what));
            const auto at = sockets.find(socket);
            if (at == sockets.end() || news(socket, at->second.generation) != what) {
                stale = true; // an entry the set should no longer hold
                continue;
            }
            if (at->second.parked) {
                // A kept connection stirred (mostly: its server closed it); curl finds out when it
                // next takes the connection.
                if (::epoll_ctl(epoll.get(), EPOLL_CTL_DEL, socket, nullptr) != 0)
                    stale = true;
                sockets.erase(at);
                continue;
            }
            // On an error or a hang-up curl reads or writes, and learns what happened from that.
            const std::uint32_t happened = events[i].events;
            const bool broken = (happened & (EPOLLERR | EPOLLHUP)) != 0;
            const std::uint32_t wanted = at->second.events;
            int action = 0;
            if ((happened & EPOLLIN) != 0 || (broken && (wanted & EPOLLIN) != 0))
                action |= CURL_CSELECT_IN;
            if ((happened & EPOLLOUT) != 0 || (broken && (wanted & EPOLLOUT) != 0))
                action |= CURL_CSELECT_OUT;
            int running = 0;
            static_cast<void>(curl_multi_socket_action(multi.get(), socket, action, &running));
        }
        if (stale)
            rebuild();
    }

    // Collects the exchanges that ended.
    void collect(std::vector<Task*>& ended) const
    {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            char* data = nullptr;
            if (curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &data) != CURLE_OK || !data)
                continue;
            auto& pending = *reinterpret_cast<Pending*>(data);
            if (pending.ended)
                continue; // ended by a stop in the same poll
            pending.ended = true;
            pending.code = message->data.result;
            ended.push_back(pending.task);
        }
    }

    // Ends the exchanges stopped since the last look: their tasks go on at once, and curl lets go
    // of the handles as they leave the loop.
    void endStopped(std::vector<Task*>& ended)
    {
        if (!stopsRequested.exchange(false))
            return;
        for (Pending* pending = stoppable; pending; pending = pending->next) {
            if (pending->stopped.load() && !pending->ended) {
                pending->ended = true;
                pending->code = CURLE_ABORTED_BY_CALLBACK;
                ended.push_back(pending->task);
            }
        }
    }
};

TransferLoop::TransferLoop()
    : m_impl(std::make_unique<Impl>())
{
    static std::once_flag once;
    std::call_once(once, [] { static_cast<void>(curl_global_init(CURL_GLOBAL_DEFAULT)); });
    Impl& impl = *m_impl;
    impl.wakeFd = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (impl.wakeFd.isValid())
        impl.epoll = impl.makeSet();
    if (!impl.epoll.isValid())
        throw HttpError(HttpError::Kind::Transport, {}, "no HTTP transfer loop can be created");
    impl.multi.reset(curl_multi_init());
    if (!impl.multi || curl_multi_setopt(impl.multi.get(), CURLMOPT_SOCKETFUNCTION, &Impl::onSocket) != CURLM_OK
        || curl_multi_setopt(impl.multi.get(), CURLMOPT_SOCKETDATA, &impl) != CURLM_OK
        || curl_multi_setopt(impl.multi.get(), CURLMOPT_TIMERFUNCTION, &Impl::onTimer) != CURLM_OK
        || curl_multi_setopt(impl.multi.get(), CURLMOPT_TIMERDATA, &impl) != CURLM_OK)
        throw HttpError(HttpError::Kind::Transport, {}, "no HTTP transfer loop can be created");
}

TransferLoop::~TransferLoop() = default;

std::vector<TransferLoop::Task*> TransferLoop::poll(std::chrono::milliseconds timeout)
{
    std::vector<Task*> ended;
    poll(timeout, ended);
    return ended;
}

void TransferLoop::poll(std::chrono::milliseconds timeout, std::vector<Task*>& ended)
{
    ended.clear();
    Impl& impl = *m_impl;
    impl.runDue();
    impl.collect(ended);
    impl.endStopped(ended);
    if (!ended.empty())
        return;
    impl.waitAndAct(impl.waitMs(timeout));
    impl.runDue();
    impl.collect(ended);
    impl.endStopped(ended);
}

long TransferLoop::receiveBufferBytes(std::size_t expectedBytes) const
{
    if (m_active < FULL_BUFFERS)
        return 0;
    // Whole kilobytes, from curl's least (one) to curl's own size.
    constexpr std::size_t LEAST = SMALL_BUFFER_BYTES;
    constexpr std::size_t FULL = CURL_MAX_WRITE_SIZE;
    const std::size_t wanted = std::min(expectedBytes, FULL);
    return static_cast<long>(std::max((wanted + LEAST - 1) / LEAST * LEAST, LEAST));
}

void TransferLoop::wake()
{
    const std::uint64_t one = 1;
    static_cast<void>(::write(m_impl->wakeFd.get(), &one, sizeof one));
}

int TransferLoop::perform(void* easy, Task& task, const std::stop_token& stop)
{
    CURL* handle = static_cast<CURL*>(easy);
    Pending pending { &task };
    if (curl_easy_setopt(handle, CURLOPT_PRIVATE, static_cast<void*>(&pending)) != CURLE_OK)
        throw HttpError(HttpError::Kind::Transport, {}, "an exchange cannot join the transfer loop");
    if (const CURLMcode code = curl_multi_add_handle(m_impl->multi.get(), handle); code != CURLM_OK)
        throw HttpError(HttpError::Kind::Transport, {}, curl_multi_strerror(code), code);
    ++m_active;
    m_impl->busiest = std::max(m_impl->busiest, m_active);
    // Whichever way the task comes back, the handle leaves the loop before its frame goes.
    struct Leave {
        TransferLoop& loop;
        CURL* handle;
        Pending& pending;
        ~Leave()
        {
            static_cast<void>(curl_multi_remove_handle(loop.m_impl->multi.get(), handle));
            static_cast<void>(curl_easy_setopt(handle, CURLOPT_PRIVATE, nullptr));
            --loop.m_active;
            Pending*& first = loop.m_impl->stoppable;
            if (pending.previous)
                pending.previous->next = pending.next;
            else if (first == &pending)
                first = pending.next;
            if (pending.next)
                pending.next->previous = pending.previous;
        }
    } leave { *this, handle, pending };
    // A stop ends the exchange at once, where curl would look at it only as its socket or timer
    // calls (it has no call of its own per exchange in a loop).
    struct StopNews {
        TransferLoop* loop;
        Pending* pending;
        void operator()() const noexcept
        {
            pending->stopped.store(true);
            loop->m_impl->stopsRequested.store(true);
            loop->wake();
        }
    };
    std::optional<std::stop_callback<StopNews>> onStop; // goes before leave: no news once it has left
    if (stop.stop_possible()) {
        Pending*& first = m_impl->stoppable;
        pending.next = first;
        if (first)
            first->previous = &pending;
        first = &pending;
        onStop.emplace(stop, StopNews { this, &pending });
    }
    while (!pending.ended)
        task.suspend();
    return pending.code;
}

void* TransferLoop::lendHandle(bool& made, const void*& lastUser, bool& ownTlsCache)
{
    made = m_impl->idle.empty();
    lastUser = nullptr;
    ownTlsCache = false;
    if (made) {
        CURL* fresh = curl_easy_init();
        if (!fresh)
            throw HttpError(HttpError::Kind::Transport, {}, "no HTTP session can be created");
        return fresh;
    }
    Impl::Idle& last = m_impl->idle.back();
    CURL* lent = last.handle.release();
    lastUser = last.user;
    ownTlsCache = last.ownTlsCache;
    m_impl->idle.pop_back();
    return lent;
}

void TransferLoop::giveBack(void* easy, const void* user, bool ownTlsCache) noexcept
{
    std::unique_ptr<CURL, EasyDeleter> handle(static_cast<CURL*>(easy));
    // Enough are kept for the exchanges under way to be followed by as many again, and a few
    // more: a burst (every session sending at its start) leaves no pile of handles behind.
    if (m_impl->idle.size() >= m_active + SPARE_HANDLES) {
        const auto now = Impl::Clock::now();
        if (now - m_impl->busiestSince >= BUSIEST_KEPT_FOR) {
            m_impl->busiestSince = now;
            m_impl->busiest = m_active;
        }
        if (m_impl->idle.size() + m_active >= m_impl->busiest + SPARE_HANDLES)
            return;
    }
    try {
        m_impl->idle.push_back({ std::move(handle), user, ownTlsCache });
    } catch (const std::bad_alloc&) {
        // Not kept: it goes with `handle`.
    }
}

} // namespace ostrel::http
