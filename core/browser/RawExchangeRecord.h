#pragma once
// The capture of one exchange of the raw engine as a RequestInfo record, as the browsers'
// own capture records theirs: made when the request goes out, completed with the response (or
// marked terminated), then put into the shared request cache, from which the browse that is
// running collects it when it completes. Where capture is switched off (background sessions'
// threads) nothing is recorded; the network quiet clock is touched either way.

#include "core/browser/RequestInfo.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/HttpResponse.h"

#include <string>

namespace ostrel {

class RawExchangeRecord {
public:
    // Capture is decided on the engine's own thread (it is switched per thread) and may be carried
    // to the thread that runs the exchange.
    enum class Capture { Record, Skip };
    [[nodiscard]] static Capture captureOfThisThread();

    RawExchangeRecord(const std::wstring& url, const http::HttpRequest& request, Capture capture);
    RawExchangeRecord(const RawExchangeRecord&) = delete;
    RawExchangeRecord& operator=(const RawExchangeRecord&) = delete;
    // Destroyed unfinished (the exchange threw), the record is kept as terminated.
    ~RawExchangeRecord();

    void finish(const http::HttpResponse& response);

    // The raw request header block as recorded: "Name: value" lines ending in CR LF.
    [[nodiscard]] static std::wstring headerBlock(const http::Headers& headers);

private:
    // The recording itself, apart from the constructor and finish: those run in the frame that
    // waits for the exchange, which a session keeps on its stack meanwhile.
    [[gnu::noinline]] void begin(const std::wstring& url, const http::HttpRequest& request);
    [[gnu::noinline]] void finishRecord(const http::HttpResponse& response);
    void store();

    RequestInfo::Ptr m_record; // null while capture is off
    bool m_finished = false;
};

} // namespace ostrel
