/*
 * Sends one result to a host and returns the command read from the reply, over a connection opened
 * for this exchange alone.
 */
#include "core/engine/ResultsExchange.h"

#include "core/engine/ResultsProtocol.h"
#include "core/engine/SocketStream.h"
#include "core/engine/ThreadCommand.h"
#include "core/engine/ThreadResult.h"

namespace ostrel {

std::unique_ptr<ThreadCommand> exchangeResult(const std::string& host, int port, ThreadResult& result,
    const std::function<void(ThreadResult&)>& beforeWrite, const ExchangeLimits& limits)
{
    const std::unique_ptr<SocketStream> stream
        = SocketStream::connect(host, port, limits.maxReplyBytes, limits.timeout);
    // Runs after connecting and before writing, so changes the callback makes to the result are
    // sent.
    if (beforeWrite)
        beforeWrite(result);
    writeResult(*stream, result);
    return readReply(*stream);
}

} // namespace ostrel
