#include "app/loadtest/ResultsExchange.h"

#include "app/loadtest/ResultsProtocol.h"
#include "app/loadtest/SocketStream.h"
#include "app/loadtest/ThreadCommand.h"
#include "app/loadtest/ThreadResult.h"

namespace ostrel {

std::unique_ptr<ThreadCommand> exchangeResult(const std::string& host, int port, std::string_view secret,
    ThreadResult& result, const std::function<void(ThreadResult&)>& beforeWrite, const ExchangeLimits& limits)
{
    const std::unique_ptr<SocketStream> stream
        = SocketStream::connect(host, port, limits.maxReplyBytes, limits.timeout);
    if (beforeWrite)
        beforeWrite(result);
    writeSecret(*stream, secret);
    writeResult(*stream, result);
    return readReply(*stream);
}

} // namespace ostrel
