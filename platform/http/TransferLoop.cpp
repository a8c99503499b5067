#include "platform/http/TransferLoop.h"

#include "base/UniqueFd.h"
#include "platform/http/HttpError.h"

#include <curl/curl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace ostrel::http {

namespace {

// Idle handles kept beyond one for each exchange under way.
constexpr std::size_t SPARE_HANDLES = 4;

// Every exchange under way holds a receive buffer (curl makes it as the transfer starts and frees
// it at its end). Users that send together (a load test's start, users pausing alike) hold one
// each, so that curl's 16 KB would set much of what such a burst takes; a smaller one costs a large
// body more reads. The first exchanges of a loop get curl's size, those beyond the small one.
constexpr std::size_t FULL_BUFFERS = 16;
constexpr long SMALL_BUFFER_BYTES = 4096;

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

} // namespace

struct TransferLoop::Impl {
    using Clock = std::chrono::steady_clock;

    // Before the multi handle, which tells of its sockets as it goes.
    UniqueFd epoll;
    UniqueFd wakeFd;
    // The sockets curl watches, with the events each is in the epoll set for. curl says so before
    // it closes one, so each leaves the set while it is still open: a closed socket's registration
    // would otherwise live on in a child process that inherited the socket.
    std::unordered_map<int, std::uint32_t> sockets;
    std::optional<Clock::time_point> due; // curl's own timer (time-outs, starting exchanges)
    std::vector<std::unique_ptr<CURL, EasyDeleter>> idle;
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

    bool watch(int socket, int what)
    {
        const auto at = sockets.find(socket);
        if (what == CURL_POLL_REMOVE) {
            if (at != sockets.end()) {
                static_cast<void>(::epoll_ctl(epoll.get(), EPOLL_CTL_DEL, socket, nullptr));
                sockets.erase(at);
            }
            return true;
        }
        const std::uint32_t events
            = ((what & CURL_POLL_IN) != 0 ? EPOLLIN : 0U) | ((what & CURL_POLL_OUT) != 0 ? EPOLLOUT : 0U);
        if (at != sockets.end() && at->second == events)
            return true;
        epoll_event event {};
        event.events = events;
        event.data.fd = socket;
        if (::epoll_ctl(epoll.get(), at == sockets.end() ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, socket, &event) != 0) {
            if (at != sockets.end())
                sockets.erase(at);
            return false; // curl fails the exchange
        }
        sockets[socket] = events;
        return true;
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
        for (int i = 0; i < count; ++i) {
            const int socket = events[i].data.fd;
            if (socket == wakeFd.get()) {
                std::uint64_t wakes = 0;
                static_cast<void>(::read(socket, &wakes, sizeof wakes));
                continue;
            }
            const auto at = sockets.find(socket);
            if (at == sockets.end())
                continue; // no longer watched: an earlier socket's news in the same wait removed it
            // On an error or a hang-up curl reads or writes, and learns what happened from that.
            const std::uint32_t happened = events[i].events;
            const bool broken = (happened & (EPOLLERR | EPOLLHUP)) != 0;
            const std::uint32_t wanted = at->second;
            int action = 0;
            if ((happened & EPOLLIN) != 0 || (broken && (wanted & EPOLLIN) != 0))
                action |= CURL_CSELECT_IN;
            if ((happened & EPOLLOUT) != 0 || (broken && (wanted & EPOLLOUT) != 0))
                action |= CURL_CSELECT_OUT;
            int running = 0;
            static_cast<void>(curl_multi_socket_action(multi.get(), socket, action, &running));
        }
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
    impl.epoll = UniqueFd(::epoll_create1(EPOLL_CLOEXEC));
    impl.wakeFd = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    epoll_event wakeEvent {};
    wakeEvent.events = EPOLLIN;
    wakeEvent.data.fd = impl.wakeFd.get();
    if (!impl.epoll.isValid() || !impl.wakeFd.isValid()
        || ::epoll_ctl(impl.epoll.get(), EPOLL_CTL_ADD, impl.wakeFd.get(), &wakeEvent) != 0)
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
    Impl& impl = *m_impl;
    impl.runDue();
    impl.collect(ended);
    if (!ended.empty())
        return ended;
    impl.waitAndAct(impl.waitMs(timeout));
    impl.runDue();
    impl.collect(ended);
    return ended;
}

long TransferLoop::receiveBufferBytes() const { return m_active < FULL_BUFFERS ? 0 : SMALL_BUFFER_BYTES; }

void TransferLoop::wake()
{
    const std::uint64_t one = 1;
    static_cast<void>(::write(m_impl->wakeFd.get(), &one, sizeof one));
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
