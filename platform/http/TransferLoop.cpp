#include "platform/http/TransferLoop.h"

#include "base/UniqueFd.h"
#include "platform/http/HttpError.h"

#include <curl/curl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <mutex>
#include <optional>

namespace ostrel::http {

namespace {

using Clock = std::chrono::steady_clock;

// Idle handles kept beyond one for each exchange under way.
constexpr std::size_t SPARE_HANDLES = 4;
// Sockets taken from one wait; more ready ones wait for the next turn, which comes at once.
constexpr int EVENTS_PER_WAIT = 64;

// What the loop knows of one running exchange; lives in the frame of perform, which outlasts it.
struct Pending {
    TransferLoop::Task* task = nullptr;
    bool ended = false;
    CURLcode code = CURLE_OK;
};

struct MultiDeleter {
    void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
struct EasyDeleter {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};

// What curl waits for on a socket, as epoll's events.
std::uint32_t epollEvents(int what)
{
    std::uint32_t events = 0;
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT)
        events |= EPOLLIN;
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT)
        events |= EPOLLOUT;
    return events;
}

// What epoll saw on a socket, as curl's readiness bits. An error or a hang-up is reported both
// ways, as poll() would: curl then reads or writes and finds the failure itself.
int curlReadiness(std::uint32_t events)
{
    int bits = 0;
    if (events & (EPOLLIN | EPOLLERR | EPOLLHUP))
        bits |= CURL_CSELECT_IN;
    if (events & (EPOLLOUT | EPOLLERR | EPOLLHUP))
        bits |= CURL_CSELECT_OUT;
    return bits;
}

} // namespace

// curl tells the loop which sockets to watch and when its next time-out falls (its socket
// interface): a turn then touches only the exchanges whose sockets are ready or whose time is
// up, where curl_multi_perform would walk every exchange and poll every socket.
struct TransferLoop::Impl {
    // Before the multi handle, which may still report sockets and time-outs as it goes.
    UniqueFd epoll;
    UniqueFd wakeEvent; // in the epoll set: another thread's wake ends a wait
    std::optional<Clock::time_point> timeoutDue; // curl's next time-out, none when it has none
    bool timerSet = false; // curl has reported a time-out since runDueTimeout began
    // Before the multi handle: handles go first.
    std::vector<std::unique_ptr<CURL, EasyDeleter>> idle;
    std::unique_ptr<CURLM, MultiDeleter> multi;

    static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void* watched) noexcept
    {
        auto& impl = *static_cast<Impl*>(self);
        const int epollFd = impl.epoll.get();
        if (what == CURL_POLL_REMOVE) {
            // Fails harmlessly when curl has closed the socket already: closing left the set.
            static_cast<void>(::epoll_ctl(epollFd, EPOLL_CTL_DEL, socket, nullptr));
            return 0;
        }
        epoll_event event {};
        event.events = epollEvents(what);
        event.data.fd = socket;
        // curl keeps the mark (`watched`) until it reports the socket removed: a socket without
        // one is new to the set, saving a failed change per exchange on a kept connection. A
        // closed socket's number may still be in the set, and a marked one may have left it:
        // either way round works.
        const int first = watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
        if (::epoll_ctl(epollFd, first, socket, &event) != 0) {
            const int second = errno == EEXIST ? EPOLL_CTL_MOD : errno == ENOENT ? EPOLL_CTL_ADD : -1;
            // Never an error to curl, which would then end every exchange of the loop without a
            // result: a socket the kernel refused to watch (out of memory) is that exchange's
            // loss alone, ended by its own time-out.
            if (second < 0 || ::epoll_ctl(epollFd, second, socket, &event) != 0)
                return 0;
        }
        if (!watched)
            static_cast<void>(curl_multi_assign(impl.multi.get(), socket, self));
        return 0;
    }

    static int onTimer(CURLM*, long timeoutMs, void* self) noexcept
    {
        auto& impl = *static_cast<Impl*>(self);
        impl.timerSet = true;
        if (timeoutMs < 0)
            impl.timeoutDue.reset();
        else
            impl.timeoutDue = Clock::now() + std::chrono::milliseconds(timeoutMs);
        return 0;
    }

    // How long a wait of at most `timeout` may last before curl's own time-out falls due.
    [[nodiscard]] int waitMs(std::chrono::milliseconds timeout, Clock::time_point now) const
    {
        long long ms = std::max<long long>(timeout.count(), 0);
        if (timeoutDue) {
            // Rounded up: a wait that ends just before the time-out would only wait again.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*timeoutDue - now);
            ms = std::clamp<long long>(left.count(), 0, ms);
        }
        return static_cast<int>(std::min<long long>(ms, INT_MAX));
    }

    // Lets curl act on curl's time-out once it is due.
    void runDueTimeout(Clock::time_point now)
    {
        if (!timeoutDue || *timeoutDue > now)
            return;
        timerSet = false;
        int running = 0;
        static_cast<void>(curl_multi_socket_action(multi.get(), CURL_SOCKET_TIMEOUT, 0, &running));
        // curl reports its next time-out only when it changes, and it rounds the time left down:
        // a time-out not yet due by its own clock stays, unreported. Clearing ours then would
        // leave that exchange waiting for a socket that may never stir.
        if (!timerSet)
            timeoutDue = now + std::chrono::milliseconds(1);
    }

    // Waits up to `ms` for sockets and the wake event, and lets curl act on the ready sockets.
    void waitForSockets(int ms)
    {
        std::array<epoll_event, EVENTS_PER_WAIT> events {};
        const int count = ::epoll_wait(epoll.get(), events.data(), EVENTS_PER_WAIT, ms);
        for (int i = 0; i < count; ++i) {
            const int fd = events[static_cast<std::size_t>(i)].data.fd;
            if (fd == wakeEvent.get()) {
                std::uint64_t wakes = 0;
                static_cast<void>(::read(fd, &wakes, sizeof wakes));
                continue;
            }
            int running = 0;
            static_cast<void>(curl_multi_socket_action(
                multi.get(), fd, curlReadiness(events[static_cast<std::size_t>(i)].events), &running));
        }
    }

    // The tasks whose exchanges curl has ended since the last call, each once.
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
            pending.ended = true;
            pending.code = message->data.result;
            ended.push_back(pending.task);
        }
    }
};

TransferLoop::TransferLoop()
    : m_impl(std::make_unique<Impl>())
{
    static std::once_flag once;
    std::call_once(once, [] { static_cast<void>(curl_global_init(CURL_GLOBAL_DEFAULT)); });
    Impl& impl = *m_impl;
    impl.epoll.reset(::epoll_create1(EPOLL_CLOEXEC));
    impl.wakeEvent.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    epoll_event wakeable {};
    wakeable.events = EPOLLIN;
    wakeable.data.fd = impl.wakeEvent.get();
    if (!impl.epoll.isValid() || !impl.wakeEvent.isValid()
        || ::epoll_ctl(impl.epoll.get(), EPOLL_CTL_ADD, impl.wakeEvent.get(), &wakeable) != 0)
        throw HttpError(HttpError::Kind::Transport, {}, "no HTTP transfer loop can be created");
    impl.multi.reset(curl_multi_init());
    if (!impl.multi || curl_multi_setopt(impl.multi.get(), CURLMOPT_SOCKETFUNCTION, &Impl::onSocket) != CURLM_OK
        || curl_multi_setopt(impl.multi.get(), CURLMOPT_SOCKETDATA, static_cast<void*>(&impl)) != CURLM_OK
        || curl_multi_setopt(impl.multi.get(), CURLMOPT_TIMERFUNCTION, &Impl::onTimer) != CURLM_OK
        || curl_multi_setopt(impl.multi.get(), CURLMOPT_TIMERDATA, static_cast<void*>(&impl)) != CURLM_OK)
        throw HttpError(HttpError::Kind::Transport, {}, "no HTTP transfer loop can be created");
}

TransferLoop::~TransferLoop() = default;

std::vector<TransferLoop::Task*> TransferLoop::poll(std::chrono::milliseconds timeout)
{
    std::vector<Task*> ended;
    Impl& impl = *m_impl;
    // A time-out due now is acted on before the wait: an exchange just added starts on one.
    const Clock::time_point now = Clock::now();
    impl.runDueTimeout(now);
    impl.collect(ended);
    impl.waitForSockets(ended.empty() ? impl.waitMs(timeout, now) : 0);
    if (impl.timeoutDue)
        impl.runDueTimeout(Clock::now());
    impl.collect(ended);
    return ended;
}

void TransferLoop::wake()
{
    const std::uint64_t one = 1;
    // Fails only when the counter is full: a wake is pending anyway.
    static_cast<void>(::write(m_impl->wakeEvent.get(), &one, sizeof one));
}
int TransferLoop::perform(void* easy, Task& task)
{
    CURL* handle = static_cast<CURL*>(easy);
    Pending pending { &task };
    if (curl_easy_setopt(handle, CURLOPT_PRIVATE, static_cast<void*>(&pending)) != CURLE_OK)
        throw HttpError(HttpError::Kind::Transport, {}, "an exchange cannot join the transfer loop");
    if (const CURLMcode code = curl_multi_add_handle(m_impl->multi.get(), handle); code != CURLM_OK)
        throw HttpError(HttpError::Kind::Transport, {}, curl_multi_strerror(code), code);
    ++m_active;
    // Whichever way the task comes back, the handle leaves the loop before its frame goes.
    struct Leave {
        TransferLoop& loop;
        CURL* handle;
        ~Leave()
        {
            static_cast<void>(curl_multi_remove_handle(loop.m_impl->multi.get(), handle));
            --loop.m_active;
        }
    } leave { *this, handle };
    while (!pending.ended)
        task.suspend();
    return pending.code;
}

void* TransferLoop::lendHandle(bool& made)
{
    made = m_impl->idle.empty();
    if (made) {
        CURL* fresh = curl_easy_init();
        if (!fresh)
            throw HttpError(HttpError::Kind::Transport, {}, "no HTTP session can be created");
        return fresh;
    }
    CURL* lent = m_impl->idle.back().release();
    m_impl->idle.pop_back();
    return lent;
}

void TransferLoop::giveBack(void* easy) noexcept
{
    std::unique_ptr<CURL, EasyDeleter> handle(static_cast<CURL*>(easy));
    // Enough are kept for the exchanges under way to be followed by as many again, and a few
    // more: a burst (every session sending at its start) leaves no pile of handles behind.
    if (m_impl->idle.size() >= m_active + SPARE_HANDLES)
        return;
    try {
        m_impl->idle.push_back(std::move(handle));
    } catch (const std::bad_alloc&) {
        // Not kept: it goes with `handle`.
    }
}

} // namespace ostrel::http
