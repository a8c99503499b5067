#pragma once
// The results listener of the interactive program: on its own thread it accepts connections
// from load-test workers one after the other, reads one result from each, hands it to the
// worker registered for the sending process (whose answer is the reply) or to the owner's sink
// for results of processes no worker started, and writes the reply. It never touches a
// document: the owner queues what it is handed for the document's thread.
//
// Every byte from the network is hostile: only the protocol's classes are created, a message
// is capped in size and time, and a connection that fails in any way is dropped with a log
// line while the listener goes on.

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace log4cpp {
class Category;
}

namespace ostrel {

class ThreadCommand;
class ThreadResult;

// Names of the program settings (section "Settings") the listener's owner reads.
inline constexpr std::wstring_view RESULTS_LISTENER_PORT_SETTING = L"Results Listener Port";
inline constexpr std::wstring_view RESULTS_LISTENER_HOST_SETTING = L"Results Listener Host";
inline constexpr std::wstring_view MAX_PENDING_CONNECTIONS_SETTING = L"Max Pending Socket Connections";

struct ResultsListenerSettings {
    // "Results Listener Port"; 0 lets the system choose (getPort tells which).
    int port = 16452;
    // "Max Pending Socket Connections": the accept backlog.
    int maxPendingConnections = 50;
    // "Results Listener Host": empty, "localhost" or "127.0.0.1" keep the listener on the
    // loop-back address; a configured host name means workers on other machines report here,
    // so the listener then takes connections on every address.
    std::wstring host;
    // Longest result accepted, and how long a connection may stall.
    std::size_t maxMessageBytes = 64u * 1024u * 1024u;
    std::chrono::milliseconds ioTimeout { 30000 };
};

class CResultsSocket {
public:
    static constexpr int DEFAULT_LISTEN_PORT = 16452;
    // Per sending process. The answer of the last slot is the reply; none means the null reply.
    // Slots run on the listener's thread.
    using ResultSignal = boost::signals2::signal<std::shared_ptr<ThreadCommand>(std::shared_ptr<ThreadResult>)>;
    // Takes a result of a process no worker registered for (its reply is the null one). Runs on
    // the listener's thread, with no lock of the listener held; must not block.
    using ForeignResultSink = std::function<void(std::shared_ptr<ThreadResult>)>;

    // A listener, not yet started; without a sink unregistered results are dropped.
    explicit CResultsSocket(ResultsListenerSettings settings = {}, ForeignResultSink foreignResults = {});
    CResultsSocket(const CResultsSocket&) = delete;
    CResultsSocket& operator=(const CResultsSocket&) = delete;
    // Stops the thread and closes the socket.
    ~CResultsSocket();

    // Starts the listener's thread; a second call does nothing.
    void start();
    // Ends accepting (a connection being handled is cut off) and joins the thread. Any thread but
    // the listener's own.
    void stop();
    // Waits until the listener listens (true) or has failed to (false), at most the time-out.
    [[nodiscard]] bool waitUntilStarted(std::chrono::milliseconds timeout);

    // The port actually listened on (the system's choice when the setting was 0); 0 before.
    [[nodiscard]] int getPort() const { return m_port.load(); }
    [[nodiscard]] bool isRunning() const { return m_running.load(); }
    // errno of a failed start (socket, bind or listen); 0 when none.
    [[nodiscard]] std::uint32_t getErrorCode() const { return m_errorCode.load(); }
    // "%s:%d" of the sender's address and process id; the address is left out when it is this
    // machine's primary address or "127.0.0.1", so local workers are ":<pid>".
    [[nodiscard]] std::wstring getDescriptor(std::wstring_view address, unsigned long processId) const;
    // The descriptor's signal, created on first request. Any thread.
    [[nodiscard]] std::shared_ptr<ResultSignal> getResultsSignal(const std::wstring& descriptor);
    void unregister(const std::wstring& descriptor);

    // The IPv4 address a listener with that configured host binds to.
    [[nodiscard]] static std::string bindAddressFor(std::wstring_view configuredHost);

    static log4cpp::Category& log;

private:
    void run();
    [[nodiscard]] bool openSocket();
    void fail(std::uint32_t error);
    void acceptLoop();
    void handleConnection(int fd, const std::string& peer);
    // The reply to a result read from the peer.
    [[nodiscard]] std::shared_ptr<ThreadCommand> dispatch(
        const std::shared_ptr<ThreadResult>& result, const std::string& peer);

    const ResultsListenerSettings m_settings;
    const ForeignResultSink m_foreignResults;
    std::wstring m_primaryAddress;

    std::atomic<int> m_port { 0 };
    std::atomic<bool> m_running { false };
    std::atomic<std::uint32_t> m_errorCode { 0 };
    std::atomic<bool> m_stopping { false };
    int m_listenFd = -1; // the listener's thread only
    int m_wakeRead = -1;
    int m_wakeWrite = -1;

    std::mutex m_startLock; // guards the start condition and the connection being handled
    std::condition_variable m_started;
    bool m_startDone = false;
    int m_connectionFd = -1;

    std::mutex m_signalsLock;
    std::map<std::wstring, std::shared_ptr<ResultSignal>> m_resultSignals;

    std::thread m_thread;
};

} // namespace ostrel
