/*
 * Sends one result to a listener and brings back the answer, over TCP or over a Unix socket. The
 * two public functions differ only in how they connect; both hand the open stream to one helper,
 * which keeps the order the listener reads in: secret, then result, then the wait for the reply.
 */
#include "app/loadtest/ResultsExchange.h"

#include "app/loadtest/ResultsProtocol.h"
#include "app/loadtest/SocketStream.h"
#include "app/loadtest/ThreadCommand.h"
#include "app/loadtest/ThreadResult.h"

namespace ostrel {

namespace {

std::unique_ptr<ThreadCommand> exchangeOn(SocketStream& stream, std::string_view secret, ThreadResult& result,
    const std::function<void(ThreadResult&)>& beforeWrite, const ExchangeLimits& limits)
{
    if (beforeWrite)
        beforeWrite(result);
    writeSecret(stream, secret);
    writeResult(stream, result);
    // Comes after the write on purpose: set earlier, the default 3 seconds would also have to
    // cover sending a large result.
    stream.shortenDeadline(limits.replyTimeout);
    return readReply(stream);
}

} // namespace

std::unique_ptr<ThreadCommand> exchangeResult(const std::string& host, int port, std::string_view secret,
    ThreadResult& result, const std::function<void(ThreadResult&)>& beforeWrite, const ExchangeLimits& limits)
{
    const std::unique_ptr<SocketStream> stream
        = SocketStream::connect(host, port, limits.maxReplyBytes, limits.timeout);
    return exchangeOn(*stream, secret, result, beforeWrite, limits);
}

std::unique_ptr<ThreadCommand> exchangeResultLocal(const std::string& socketPath, std::string_view secret,
    ThreadResult& result, const std::function<void(ThreadResult&)>& beforeWrite, const ExchangeLimits& limits)
{
    const std::unique_ptr<SocketStream> stream
        = SocketStream::connectLocal(socketPath, limits.maxReplyBytes, limits.timeout);
    return exchangeOn(*stream, secret, result, beforeWrite, limits);
}

} // namespace ostrel
