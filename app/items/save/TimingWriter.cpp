/*
 * Turns the captured HTTP exchanges into an HTML page in three steps. write fetches the exchanges
 * and picks a time limit, requestsXml cuts the list down to its last burst and renders that as
 * XML, and the stylesheet turns the XML into HTML. The output is appended to only as the last
 * step, so an exception on the way leaves it as it was.
 */
#include "app/items/save/TimingWriter.h"

#include "core/browser/BrowseContext.h"
#include "core/browser/ChromiumBrowserEngine.h"
#include "core/browser/RequestUtils.h"
#include "core/model/ExportSource.h"
#include "core/model/ScriptDocument.h"
#include "core/report/DocumentWriters.h"
#include "core/report/XslUtils.h"
#include "core/browser/BrowserDocument.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/MsTimer.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(TimingWriter, "TimingWriter", 1, &ReportWriter::s_runtimeClass)
OSTREL_REGISTER_WRITER(TimingWriter)

log4cpp::Category& TimingWriter::log = logCategory("TimingWriter");

namespace {
constexpr std::wstring_view TIMING_REPORT = L"xsl/timing-report.xsl";
constexpr std::wstring_view TRANSFORM_FAILED = L"An error occurred while transforming your XML Document:";
constexpr std::wstring_view UTF16_DECLARATION = L"content=\"text/html; charset=UTF-16\"";
constexpr std::wstring_view UTF8_DECLARATION = L"content=\"text/html; charset=UTF-8\"";

// The begin time of the browse the primary browser is in, when that browser keeps one. Only the
// raw engine does; any other browser (or none, in a background session) gives 0.
long browseBeginTimeMs(ExportSource& source)
{
    ScriptDocument* document = source.getDocument();
    auto* engine = document ? dynamic_cast<ChromiumBrowserEngine*>(document->get<BrowserDocument>().getPrimaryBrowser())
                            : nullptr;
    // The shared pointer keeps the context alive while its time is read. A 0 from here means
    // "unknown", and write then falls back to the current time.
    const std::shared_ptr<BrowseContext> context = engine ? engine->getBrowseContext() : nullptr;
    return context ? context->getBrowseBeginTimeMs() : 0;
}
} // namespace

TimingWriter::TimingWriter()
    : ReportWriter(std::wstring(TIMING_REPORT))
{
}

// Walks back from the newest record to find where the last burst starts, then renders forward from
// there with times relative to that start. With exchanges 1000-1200, 9000-9300 and 9100-9500 and a
// limit of 9000, the pause 9000 - 1200 = 7800 splits before the second one. The total is then 9500
// - 9000 = 500, and the begins are 0 and 100.
std::wstring TimingWriter::requestsXml(const RequestInfo::List& records, long limitMs)
{
    // The code below reads records.back() and records[burstStart], which an empty list does not
    // have.
    if (records.empty())
        return L"<Requests totalTimeMs='0'>\n</Requests>";
    // Stays 0 when no pause splits the list, so that all records form one burst.
    std::size_t burstStart = 0;
    long latestEnd = 0;
    std::optional<long> laterBegin;
    // The test comes before the decrement, so the unsigned index runs from size - 1 down to 0
    // without wrapping.
    for (std::size_t i = records.size(); i-- > 0;) {
        const RequestInfo& r = *records[i];
        if (!r.complete)
            continue;
        if (laterBegin) {
            latestEnd = std::max(latestEnd, static_cast<long>(r.endTimeMs));
            // Negative when the two exchanges overlap, which never counts as a pause.
            const long pause = *laterBegin - r.endTimeMs;
            logDebug(log, L"Url %s (RI=0x%x) - delta ms = %d", r.url, reinterpret_cast<std::uintptr_t>(&r), pause);
            // Both conditions are needed: a long pause after an exchange that began at or after
            // the limit lies within the current browse and must not cut off its beginning.
            if (pause > BURST_PAUSE_MS && r.timeMs < limitMs) {
                burstStart = i + 1;
                break;
            }
        }
        laterBegin = r.timeMs;
    }
    latestEnd = std::max(latestEnd, static_cast<long>(records.back()->endTimeMs));
    const long start = records[burstStart]->timeMs;
    std::wstring xml = format(L"<Requests totalTimeMs='%d'>", latestEnd - start);
    for (std::size_t i = burstStart; i < records.size(); ++i) {
        RequestInfo& r = *records[i];
        if (!r.complete)
            continue;
        // Escapes a copy, because the record is shared through the list and the host below is
        // still taken from the raw URL.
        std::wstring url = r.url;
        RequestUtils::replaceXmlEntities(url);
        std::wstring host = RequestUtils::getRequestHost(r.url);
        RequestUtils::replaceXmlEntities(host);
        // A 200 answered from the cache is shown as 304 if its request headers were captured;
        // every other code is passed on unchanged.
        const long code = (r.responseCode == 200 && r.fromCache && r.requestHeadersCaptured()) ? 304 : r.responseCode;
        xml += format(L"\n  <RequestInfo><host>%s</host><url>%s</url><begin>%d</begin><end>%d</end><size>%d</size>"
                      L"<responseCode>%d</responseCode><fromCache>%s</fromCache></RequestInfo>",
            host, url, static_cast<long>(r.timeMs - start), static_cast<long>(r.endTimeMs - start),
            static_cast<long>(r.content.size()), code, std::wstring(r.fromCache ? L"true" : L"false"));
    }
    return xml + L"\n</Requests>";
}

void TimingWriter::write(ExportSource& document, std::string& output)
{
    const long now = MsTimer().absoluteMs();
    RequestInfo::List records;
    RequestInfo::since(records, 0);
    const long begin = browseBeginTimeMs(document);
    // With the current time as limit, practically every captured exchange began before it, so the
    // length of the pause alone decides the split.
    const std::wstring xml = requestsXml(records, begin > 0 ? begin : now);
    logDebug(log, L"Created timing report: %s", xml);

    const std::filesystem::path stylesheetPath = document.getInstallDirectory() / getStylesheet();
    std::wstring html;
    try {
        logDebug(log, L"Filtering output through stylesheet %s", fromUtf8(stylesheetPath.string()));
        const xslt::Stylesheet stylesheet = XslUtils::LoadXsl(stylesheetPath);
        html = XslUtils::Transform(stylesheet, xml);
    } catch (const std::exception& e) {
        const std::wstring message = fromUtf8(e.what());
        logWarn(log, L"Error occurred while transforming XML using stylesheet %s: %s",
            fromUtf8(stylesheetPath.string()), message);
        throw GenericException(std::wstring(TRANSFORM_FAILED) + L"\r\n\r\n\t" + message);
    }
    // The text leaves here as UTF-8, so a UTF-16 declaration in the page would make a browser
    // misread it.
    if (const std::size_t at = html.find(UTF16_DECLARATION); at != std::wstring::npos)
        html.replace(at, UTF16_DECLARATION.size(), UTF8_DECLARATION);
    output += toUtf8(html);
}

} // namespace ostrel
