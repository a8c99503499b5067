#pragma once
// One exchange with a results listener, as a load-test worker makes it: connect, write the
// result, read the reply, close. Counting failures, choosing listeners and executing the reply
// are the worker's.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ostrel {

class ThreadCommand;
class ThreadResult;

struct ExchangeLimits {
    // Bounds connecting, each send and each receive.
    std::chrono::milliseconds timeout { 30000 };
    // How long the listener may take to answer once the result is written: it answers as soon as
    // it has read it, so one that takes longer is not answering.
    std::chrono::milliseconds replyTimeout { 3000 };
    // A reply is a null tag or one small command.
    std::size_t maxReplyBytes = 4096;
};

// Blocks the calling thread for the exchange, at most the time-out in all. The run's secret goes
// first (a listener hears nobody else). beforeWrite runs once connected, just before the
// result is written (a worker moves its pending items into the result there; it is not called
// when no connection is made). Returns the reply (null or a StopThreadCommand). Throws
// SocketConnectException when no connection is made; SocketTimeoutException when the listener
// does not answer in time; GenericException (ArchiveException included) when the transfer fails
// or the listener refused the secret.
[[nodiscard]] std::unique_ptr<ThreadCommand> exchangeResult(const std::string& host, int port, std::string_view secret,
    ThreadResult& result, const std::function<void(ThreadResult&)>& beforeWrite = {},
    const ExchangeLimits& limits = {});
// The same through the listener's local socket (ResultsListener::getLocalPath).
[[nodiscard]] std::unique_ptr<ThreadCommand> exchangeResultLocal(const std::string& socketPath, std::string_view secret,
    ThreadResult& result, const std::function<void(ThreadResult&)>& beforeWrite = {},
    const ExchangeLimits& limits = {});

} // namespace ostrel
