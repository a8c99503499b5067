/*
 * Builds the record in two halves and publishes it once. Construction writes the request half and
 * finish adds the response half; an object destroyed without finish marks what it has as
 * terminated. Both ends go through store, which alone puts the record into the cache. A null
 * m_record means that capture was skipped, and m_finished keeps the destructor from storing after
 * finish.
 */
#include "core/browser/RawExchangeRecord.h"

#include "base/CodePage.h"
#include "core/browser/HeaderText.h"

#include <algorithm>

namespace ostrel {

RawExchangeRecord::Capture RawExchangeRecord::captureOfThisThread()
{
    return RequestInfo::isEnabled() ? Capture::Record : Capture::Skip;
}

RawExchangeRecord::RawExchangeRecord(const std::wstring& url, const http::HttpRequest& request, Capture capture)
{
    RequestInfo::touch();
    if (capture == Capture::Skip)
        return;
    begin(url, request);
}

void RawExchangeRecord::begin(const std::wstring& url, const http::HttpRequest& request)
{
    m_record = std::make_shared<RequestInfo>();
    m_record->url = url;
    m_record->requestHeaders
        = decodeWindows1252(request.method + ' ' + request.url + " HTTP/1.1\r\n") + headerBlock(request.headers);
    // The transport sends this header itself: the record still shows it, as it went out.
    if (request.acceptEncoding && !request.acceptEncoding->empty())
        m_record->requestHeaders += decodeWindows1252("Accept-Encoding: " + *request.acceptEncoding + "\r\n");
    m_record->requestSent = true;
    m_record->postData.assign(request.body.begin(), request.body.end());
}

RawExchangeRecord::~RawExchangeRecord()
{
    // Not finished: the exchange failed (its exception is on its way out). It is kept as such.
    if (m_finished)
        return;
    RequestInfo::touch();
    if (!m_record)
        return;
    // A destructor is noexcept by default, so an exception leaving it would end the program.
    try {
        m_record->terminated = true;
        store();
    } catch (...) {
        // Only the record is lost: the failure itself goes on to the caller.
    }
}

std::wstring RawExchangeRecord::headerBlock(const http::Headers& headers)
{
    std::wstring block;
    for (const http::Header& header : headers)
        block += decodeWindows1252(header.name + ": " + header.value + "\r\n");
    return block;
}

void RawExchangeRecord::finish(const http::HttpResponse& response)
{
    // Set before the response is copied: should that copying throw, the destructor does not store
    // a half-filled record as terminated.
    m_finished = true;
    RequestInfo::touch();
    if (m_record)
        finishRecord(response);
}

void RawExchangeRecord::finishRecord(const http::HttpResponse& response)
{
    m_record->responseCode = static_cast<std::uint32_t>(response.status);
    m_record->responseHeaders = L"Response: " + m_record->url + L"\r\n" + headerBlock(response.headers);
    // Reads the header text built just above, so it must come after it.
    m_record->contentType = HeaderText::contentTypeOf(m_record->responseHeaders);
    // With a limit of 1572863, a body of 2000000 bytes keeps its first 1572863; a negative limit
    // counts as 0 and keeps none.
    const std::size_t kept
        = std::min<std::size_t>(response.body.size(), static_cast<std::size_t>(std::max(0, m_record->maxCaptureSize)));
    m_record->content.assign(response.body.begin(), response.body.begin() + static_cast<std::ptrdiff_t>(kept));
    store();
}

void RawExchangeRecord::store()
{
    // Everything is written before the record enters the cache, because other threads may read it
    // from then on.
    m_record->complete = true;
    m_record->endTimeMs = static_cast<std::int32_t>(RequestInfo::now());
    RequestInfo::cache(m_record);
    m_record.reset();
}

} // namespace ostrel
