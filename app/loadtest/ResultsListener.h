#pragma once
// The results listener of the interactive program: on its own thread it accepts connections
// from load-test workers and serves each on a thread of its own (one slow or idle client delays
// nobody else): it checks the run's secret, reads one result, hands it to the worker registered
// for the sending process (whose answer is the reply) or to the owner's sink for results of
// processes no worker started, and writes the reply. It never touches a document: the owner
// queues what it is handed for the document's thread.
//
// Every byte from the network is hostile: a connection that does not start with the secret is
// dropped before anything else is read, only the protocol's classes are created, a message is
// capped in size and gets one deadline in all, connections served at once are capped, and a
// connection that fails in any way is dropped with a log line while the listener goes on.
//
// Any local user can connect to 127.0.0.1. So that none can crowd out the user's own workers,
// those on this machine report through a socket in a folder only the user can enter (see
// getLocalPath), whose connections have slots of their own; TCP peers that have not yet given
// the secret get a short deadline and a bound of their own, and refusals are logged at a
// bounded rate (a stranger can cause them at will).

#include "base/LockedFolder.h"
#include "base/RateLimit.h"

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
    // loop-back address; a configured host name means workers report to that name, so the
    // listener takes connections on the address the name resolves to (and no other).
    std::wstring host;
    // Longest result accepted, and how long one connection may take in all once it has given the
    // secret.
    std::size_t maxMessageBytes = 64u * 1024u * 1024u;
    std::chrono::milliseconds ioTimeout { 30000 };
    // How long a new connection may take to give the secret: a worker sends it at once, so idle
    // connections of strangers hold none of the slots below for long.
    std::chrono::milliseconds secretTimeout { 1000 };
    // Connections served at once, on TCP and on the local socket each; one more is closed at once.
    std::size_t maxConnections = 64;
    // Of the TCP connections, those that have not yet given the secret: the rest of the slots
    // stay for peers that have.
    std::size_t maxUnprovenConnections = 16;
};

class ResultsListener {
public:
    static constexpr int DEFAULT_LISTEN_PORT = 16452;
    // Per sending process. The answer of the last slot is the reply; none means the null reply.
    // Slots run on the listener's thread.
    using ResultSignal = boost::signals2::signal<std::shared_ptr<ThreadCommand>(std::shared_ptr<ThreadResult>)>;
    // Takes a result of a process no worker registered for (its reply is the null one). Runs on
    // the listener's thread, with no lock of the listener held; must not block.
    using ForeignResultSink = std::function<void(std::shared_ptr<ThreadResult>)>;

    // A listener, not yet started, with a new secret; without a sink unregistered results are
    // dropped. Throws GenericException when no secret can be made.
    explicit ResultsListener(ResultsListenerSettings settings = {}, ForeignResultSink foreignResults = {});
    ResultsListener(const ResultsListener&) = delete;
    ResultsListener& operator=(const ResultsListener&) = delete;
    // Stops the thread and closes the socket.
    ~ResultsListener();

    // Starts the listener's thread; a second call does nothing.
    void start();
    // Ends accepting (a connection being handled is cut off) and joins the thread. Any thread but
    // the listener's own.
    void stop();
    // Waits until the listener listens (true) or has failed to (false), at most the time-out.
    [[nodiscard]] bool waitUntilStarted(std::chrono::milliseconds timeout);

    // What workers of this run send first (see writeSecret). Any thread.
    [[nodiscard]] const std::string& getSecret() const { return m_secret; }
    // The port actually listened on (the system's choice when the setting was 0); 0 before.
    [[nodiscard]] int getPort() const { return m_port.load(); }
    // The Unix socket workers of this machine report through, in a folder of mode 0700 made for
    // this listener (removed when it stops); empty before the listener runs, or when no such
    // socket could be made (workers then use the port). Any thread once started.
    [[nodiscard]] std::string getLocalPath() const;
    // What the listener was made with.
    [[nodiscard]] const ResultsListenerSettings& getSettings() const { return m_settings; }
    [[nodiscard]] bool isRunning() const { return m_running.load(); }
    // errno of the port's failed start (socket, bind or listen); 0 when none. A listener whose
    // port failed still runs when its local socket could be made: it takes the workers of this
    // machine alone (getPort is then 0).
    [[nodiscard]] std::uint32_t getErrorCode() const { return m_errorCode.load(); }
    // "%s:%d" of the sender's address and process id; the address is left out when it is this
    // machine's primary address or "127.0.0.1", so local workers are ":<pid>".
    [[nodiscard]] std::wstring getDescriptor(std::wstring_view address, unsigned long processId) const;
    // The descriptor's signal, created on first request. Any thread.
    [[nodiscard]] std::shared_ptr<ResultSignal> getResultsSignal(const std::wstring& descriptor);
    void unregister(const std::wstring& descriptor);

    // The IPv4 address a listener with that configured host binds to: the loop-back address, or
    // the first the host name resolves to; nothing when it resolves to none.
    [[nodiscard]] static std::optional<std::string> bindAddressFor(std::wstring_view configuredHost);
    // Removes the socket folders of this user's listeners whose process has gone (killed before
    // it could remove its own).
    static void removeStaleFolders();

    static log4cpp::Category& log;

private:
    // One connection being served, on its own thread.
    struct Connection {
        std::thread thread;
        int fd = -1; // until the handler lets go of it; guarded by m_connectionsLock
        bool local = false; // came through the local socket
        std::atomic<bool> proven { false }; // gave the secret
        std::atomic<bool> finished { false };
    };

    void run();
    // The port; false (logged, its error kept) when it cannot be listened on.
    [[nodiscard]] bool openSocket();
    void closePort(std::uint32_t error);
    // The local socket in its private folder; false (logged) when it cannot be made.
    bool openLocalSocket();
    void closeLocalSocket();
    void fail(std::uint32_t error);
    void acceptLoop();
    void acceptOn(int listenFd, bool local);
    void serve(int fd, const std::string& peer, bool local);
    void handleConnection(Connection& connection, int fd, const std::string& peer);
    // Logs a refused connection, at most a few a second (any thread).
    void logRefusal(const std::wstring& why, const std::string& peer);
    // Joins the connections that have finished (all of them with `all`, after cutting them off).
    void reapConnections(bool all);
    // The reply to a result read from the peer.
    [[nodiscard]] std::shared_ptr<ThreadCommand> dispatch(
        const std::shared_ptr<ThreadResult>& result, const std::string& peer);

    const ResultsListenerSettings m_settings;
    const ForeignResultSink m_foreignResults;
    const std::string m_secret;
    std::wstring m_primaryAddress;

    std::atomic<int> m_port { 0 };
    std::atomic<bool> m_running { false };
    std::atomic<std::uint32_t> m_errorCode { 0 };
    std::atomic<bool> m_stopping { false };
    int m_listenFd = -1; // the listener's thread only
    int m_localFd = -1; // the listener's thread only
    std::optional<LockedFolder> m_localFolder; // the listener's thread only
    std::string m_localPath; // written before the start is announced, under m_startLock
    int m_wakeRead = -1;
    int m_wakeWrite = -1;

    mutable std::mutex m_startLock; // guards the start condition and the local path
    std::condition_variable m_started;
    bool m_startDone = false;

    std::mutex m_connectionsLock; // the list and each connection's fd; never held across a join
    std::list<std::unique_ptr<Connection>> m_connections;

    std::mutex m_refusalsLock;
    RateLimit m_refusals;

    std::mutex m_signalsLock;
    std::map<std::wstring, std::shared_ptr<ResultSignal>> m_resultSignals;

    std::thread m_thread;
};

} // namespace ostrel
