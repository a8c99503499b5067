/*
 * Carries messages between client transports and one browser connection through two kinds of
 * queue. Clients append operations to one shared list, and the multiplexer's thread takes them in
 * order, passes them through the router and sends the result to the browser or to a client's
 * inbox. Browser messages take the same route back, and each client reads its own inbox under that
 * inbox's own mutex. Once the browser is gone, the thread stays on only to close newly opened
 * clients.
 */
#include "platform/devtools/BrowserMultiplexer.h"

#include "platform/devtools/MultiplexRouter.h"

#include "base/Logging.h"

#include <deque>

namespace ostrel::devtools {

log4cpp::Category& BrowserMultiplexer::log = logCategory("BrowserMultiplexer");

namespace {

// The longest the multiplexer's thread sleeps in the browser's transport at a time; an interrupt
// wakes it sooner.
constexpr std::chrono::hours IDLE_WAIT { 1 };

} // namespace

// What reached one client: filled by the multiplexer's thread, read by the client's.
struct BrowserMultiplexer::Inbox {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::string> messages;
    bool closed = false;
    std::string closeReason;

    void push(std::string message)
    {
        {
            // The lock ends before the notify, so the woken reader does not run straight into a
            // held mutex.
            const std::lock_guard lock(mutex);
            messages.push_back(std::move(message));
        }
        arrived.notify_one();
    }
    void close(const std::string& reason)
    {
        {
            const std::lock_guard lock(mutex);
            // The first reason wins: if a client's closer ran with one reason and the browser
            // fails later, closeReason() still gives the closer's.
            if (closed)
                return;
            closed = true;
            closeReason = reason;
        }
        arrived.notify_one();
    }
};

class BrowserMultiplexer::Client : public Transport {
public:
    Client(std::shared_ptr<BrowserMultiplexer> owner, ClientId id, std::shared_ptr<Inbox> inbox)
        : m_owner(std::move(owner))
        , m_id(id)
        , m_inbox(std::move(inbox))
    {
    }
    // Posts before m_owner is released, so if this was the last owner, Close is already queued
    // when the multiplexer's destructor sets m_stopping.
    ~Client() override { m_owner->post({ Operation::Kind::Close, m_id, {}, nullptr }); }

    void send(std::string_view message) override
    {
        if (!isClosed())
            m_owner->post({ Operation::Kind::Send, m_id, std::string(message), nullptr });
    }
    std::optional<std::string> receive(Deadline until) override
    {
        std::unique_lock lock(m_inbox->mutex);
        const auto ready = [this] { return !m_inbox->messages.empty() || m_inbox->closed; };
        // An unlimited wait takes the untimed call, because wait_until may overflow when
        // converting the largest time point to another clock.
        if (until == Deadline::max())
            m_inbox->arrived.wait(lock, ready);
        else
            (void)m_inbox->arrived.wait_until(lock, until, ready);
        // Messages are handed out before the close shows: with two queued and closed set, two
        // calls return them and the third returns nullopt. An empty result with isClosed() false
        // means the deadline passed.
        if (m_inbox->messages.empty())
            return std::nullopt;
        std::string message = std::move(m_inbox->messages.front());
        m_inbox->messages.pop_front();
        return message;
    }
    bool isClosed() const override
    {
        const std::lock_guard lock(m_inbox->mutex);
        return m_inbox->closed && m_inbox->messages.empty();
    }
    std::string closeReason() const override
    {
        const std::lock_guard lock(m_inbox->mutex);
        return m_inbox->closeReason;
    }
    // The client's end alone: the browser and the other clients go on.
    std::function<void(const std::string&)> closerForAnyThread() override
    {
        // Captures the inbox and not the client, so the function stays valid after the client is
        // destroyed and does not keep the multiplexer alive.
        return [inbox = m_inbox](const std::string& reason) { inbox->close(reason); };
    }

private:
    std::shared_ptr<BrowserMultiplexer> m_owner;
    ClientId m_id;
    std::shared_ptr<Inbox> m_inbox;
};

std::shared_ptr<BrowserMultiplexer> BrowserMultiplexer::start(std::unique_ptr<InterruptibleTransport> browser)
{
    // The object must be owned by a shared_ptr, since openClient calls shared_from_this.
    return std::make_shared<BrowserMultiplexer>(Key {}, std::move(browser));
}

BrowserMultiplexer::BrowserMultiplexer(Key, std::unique_ptr<InterruptibleTransport> browser)
    : m_browser(std::move(browser))
{
    // Started in the body, when every member is already initialised: run() may use them before the
    // constructor returns.
    m_thread = std::thread([this] { run(); });
}

BrowserMultiplexer::~BrowserMultiplexer()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // The thread may be waiting on m_posted (browser gone) or inside the browser's receive (still
    // serving), so both are woken. The join comes before any member is destroyed.
    m_posted.notify_one();
    m_browser->interrupt();
    m_thread.join();
}

std::unique_ptr<Transport> BrowserMultiplexer::openClient()
{
    auto inbox = std::make_shared<Inbox>();
    ClientId id = 0;
    {
        const std::lock_guard lock(m_mutex);
        id = ++m_lastClient;
    }
    // Queued before the client object exists, so Open precedes any Send or Close with this id.
    post({ Operation::Kind::Open, id, {}, inbox });
    return std::make_unique<Client>(shared_from_this(), id, std::move(inbox));
}

bool BrowserMultiplexer::isClosed() const
{
    const std::lock_guard lock(m_mutex);
    return m_closed;
}

void BrowserMultiplexer::post(Operation operation)
{
    {
        // Queue first, wake second: a thread woken earlier could find the list empty and go back
        // to waiting.
        const std::lock_guard lock(m_mutex);
        m_operations.push_back(std::move(operation));
    }
    m_posted.notify_one();
    m_browser->interrupt();
}

void BrowserMultiplexer::run() noexcept
{
    // Lives outside serve() so that the inboxes can still be closed after it returns false or
    // throws.
    Inboxes inboxes;
    std::string reason;
    try {
        // A true result means the destructor is running. Each client holds an owner, so none is
        // left to notify.
        if (serve(inboxes))
            return;
        reason = m_browser->closeReason();
        logWarn(log, L"The shared browser closed: %s", reason);
    } catch (const std::exception& error) {
        reason = std::string("the shared browser's connection failed: ") + error.what();
        logError(log, L"%s", reason);
    }
    {
        const std::lock_guard lock(m_mutex);
        // Set before the inboxes close, so a client that sees its end because the browser went
        // also finds the multiplexer's isClosed() true.
        m_closed = true;
    }
    for (auto& [id, inbox] : inboxes)
        inbox->close(reason);
    // Clients opened from now on are closed from the start, until the last owner stops us.
    for (;;) {
        std::vector<Operation> operations;
        bool stopping = false;
        {
            std::unique_lock lock(m_mutex);
            m_posted.wait(lock, [this] { return m_stopping || !m_operations.empty(); });
            operations.swap(m_operations);
            stopping = m_stopping;
        }
        // Only Open carries an inbox; Send and Close are dropped here, as there is no browser left
        // to route them to.
        for (Operation& operation : operations)
            if (operation.inbox)
                operation.inbox->close(reason);
        if (stopping)
            return;
    }
}

// Routes until the owner stops us (true) or the browser's transport closes (false).
bool BrowserMultiplexer::serve(Inboxes& inboxes)
{
    MultiplexRouter router;
    const auto deliver = [&](MultiplexRouter::Deliveries deliveries) {
        for (MultiplexRouter::Delivery& delivery : deliveries) {
            if (delivery.to == MultiplexRouter::BROWSER) {
                // An exception from here leaves serve() and becomes the close reason in run().
                m_browser->send(delivery.message);
            } else if (const auto inbox = inboxes.find(delivery.to); inbox != inboxes.end()) {
                inbox->second->push(std::move(delivery.message));
            }
        }
    };
    for (;;) {
        std::vector<Operation> operations;
        bool stopping = false;
        {
            const std::lock_guard lock(m_mutex);
            // Operations and the stop flag are read under one lock, so whatever was queued before
            // the stop is in this batch.
            operations.swap(m_operations);
            stopping = m_stopping;
        }
        for (Operation& operation : operations) {
            switch (operation.kind) {
            case Operation::Kind::Open:
                inboxes[operation.client] = operation.inbox;
                router.addClient(operation.client);
                break;
            case Operation::Kind::Send:
                deliver(router.fromClient(operation.client, operation.message));
                break;
            case Operation::Kind::Close:
                deliver(router.removeClient(operation.client));
                inboxes.erase(operation.client);
                break;
            }
        }
        // Checked after the batch, so a last client's final Send and Close are still routed.
        if (stopping)
            return true;
        // A client's post interrupts this wait, so its command goes out at once.
        for (auto message = m_browser->receive(Clock::now() + IDLE_WAIT); message;
             message = m_browser->receive(Deadline()))
            deliver(router.fromBrowser(*message));
        // An empty receive can also mean an interrupt or the idle limit, and then the loop goes
        // round for new operations.
        if (m_browser->isClosed())
            return false;
    }
}

} // namespace ostrel::devtools
