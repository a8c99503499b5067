#include "platform/http/TransferLoop.h"

#include "platform/http/HttpError.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <mutex>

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
    // Before the multi handle: handles go first.
    std::vector<std::unique_ptr<CURL, EasyDeleter>> idle;
    std::unique_ptr<CURLM, MultiDeleter> multi;

    // Lets curl move every exchange, then collects those that ended.
    void drive(std::vector<Task*>& ended) const
    {
        int running = 0;
        static_cast<void>(curl_multi_perform(multi.get(), &running));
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
    m_impl->multi.reset(curl_multi_init());
    if (!m_impl->multi)
        throw HttpError(HttpError::Kind::Transport, {}, "no HTTP transfer loop can be created");
}

TransferLoop::~TransferLoop() = default;

std::vector<TransferLoop::Task*> TransferLoop::poll(std::chrono::milliseconds timeout)
{
    std::vector<Task*> ended;
    m_impl->drive(ended);
    if (!ended.empty() || timeout.count() <= 0)
        return ended;
    const int waitMs = static_cast<int>(std::min<long long>(timeout.count(), INT_MAX));
    static_cast<void>(curl_multi_poll(m_impl->multi.get(), nullptr, 0, waitMs, nullptr));
    m_impl->drive(ended);
    return ended;
}

long TransferLoop::receiveBufferBytes() const { return m_active < FULL_BUFFERS ? 0 : SMALL_BUFFER_BYTES; }

void TransferLoop::wake() { static_cast<void>(curl_multi_wakeup(m_impl->multi.get())); }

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
