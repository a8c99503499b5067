/*
 * Appends the HTML of the page on show to the caller's output. The live browser is asked first,
 * and a named frame narrows the result to that frame's content. If the browser cannot supply a
 * page, control passes to a direct HTTP download that stands in for it. Failures inside the
 * browser step are absorbed there, while those of the download travel to the caller as
 * GenericException.
 */
#include "app/items/save/BrowserContentWriter.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"
#include "core/browser/Browser.h"
#include "core/browser/BrowserElements.h"
#include "core/model/ExportSource.h"
#include "core/model/ScriptDocument.h"
#include "core/report/DocumentWriters.h"
#include "core/browser/BrowserDocument.h"
#include "core/engine/PlayDocument.h"
#include "platform/http/HttpClient.h"

#include <chrono>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(BrowserContentWriter, "BrowserContentWriter", 1)
OSTREL_REGISTER_WRITER(BrowserContentWriter)

log4cpp::Category& BrowserContentWriter::log = logCategory("BrowserContentWriter");

namespace {
constexpr std::chrono::seconds DOWNLOAD_TIMEOUT { 60 };
} // namespace

void BrowserContentWriter::write(ExportSource& source, std::string& output)
{
    // Checked before the try block: the fallback needs the document too, so a source without one
    // has to fail outright.
    ScriptDocument* document = source.getDocument();
    if (!document)
        throw GenericException(std::wstring(L"Can't save browser contents:  the source is no script document."));
    std::shared_ptr<BrowserElements> page;
    // A missing browser and a missing page are thrown here so that they take the same path to the
    // download as a GenericException raised by the calls themselves.
    try {
        Browser* browser = playDocumentOf(*document).getActiveBrowser();
        if (!browser)
            throw GenericException(std::wstring(L"There is no active browser"));
        page = browser->getBrowserElements();
        if (!page)
            throw GenericException(std::wstring(L"The browser shows no page"));
    } catch (const GenericException& e) {
        logWarn(log, L"Unable to fetch browser content - attempting direct download");
        logDebug(log, L"Browser content unavailable: %s", fromUtf8(e.what()));
        download(*document, output);
        return;
    }
    // Points into the object that page holds, so page must stay in scope until the content is
    // read.
    const BrowserElements* frame = page.get();
    if (!m_frameName.empty()) {
        frame = page->findChildFrame(m_frameName);
        if (!frame) {
            logWarn(log, L"Unable to find child frame %s to write content", m_frameName);
            return;
        }
    }
    output += frame->getContent();
}

void BrowserContentWriter::download(ScriptDocument& document, std::string& output)
{
    Browser* primary = document.get<BrowserDocument>().getPrimaryBrowser();
    // No primary browser gives an empty location, so the single check below covers both cases and
    // lets the cookie loop use primary without a test of its own.
    const std::wstring location = primary ? primary->getCurrentLocation() : std::wstring();
    if (location.empty())
        throw GenericException(std::wstring(L"Can't save browser contents:  no current browser location."));
    logInfo(log, L"Attempting download from url %s", location);
    http::HttpRequest request;
    request.url = toUtf8(location);
    // A redirect answer such as 302 is below 400 and would pass the status check, leaving its own
    // body as the saved page.
    request.redirects = http::Redirects::Follow;
    request.timeout = DOWNLOAD_TIMEOUT;
    request.acceptEncoding = "";
    // A page behind a login downloads as the login page without the browser's cookies.
    std::string cookies;
    // Joins the pairs into one header value: a=1 and b=2 become "a=1; b=2". Failing to read them
    // only warns, as a public page downloads without cookies.
    try {
        for (const BrowserCookie& cookie : primary->getCookies(location))
            cookies += (cookies.empty() ? "" : "; ") + toUtf8(cookie.name) + "=" + toUtf8(cookie.value);
    } catch (const GenericException& e) {
        logWarn(log, L"Unable to read the browser's cookies for %s: %s", location, fromUtf8(e.what()));
    }
    if (!cookies.empty())
        request.headers.push_back({ "Cookie", cookies });
    http::HttpResponse response;
    try {
        response = http::HttpClient().send(request);
    } catch (const std::exception& e) {
        throw GenericException(L"Can't save browser contents:  %s", fromUtf8(e.what()));
    }
    // An error page is not the page the browser showed.
    if (response.status >= 400)
        throw GenericException(
            L"Can't save browser contents:  received error code %d", static_cast<long>(response.status));
    output += response.body;
}

} // namespace ostrel
