#include "app/browserhost/PageRecorder.h"
#include "core/browser/PageCapability.h"

#include "app/browserhost/LoadedFormStates.h"
#include "app/browserhost/RecordingHost.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/Browser.h"
#include "core/browser/RequestUtils.h"
#include "core/model/PreferenceSource.h"
#include "core/model/ScriptDocument.h"
#include "core/browser/BrowserDocument.h"
#include "core/engine/PlayDocument.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>

namespace ostrel {

namespace {

log4cpp::Category& pageRecorderLog = logCategory("PageRecorder");

bool isXhr(const std::string& type) { return type == "XHR" || type == "Fetch"; }

// The value of the request's header line `name` (any letter case, with its colon), or empty.
std::wstring headerOf(const std::wstring& headers, std::wstring_view name)
{
    std::size_t start = 0;
    while (start < headers.size()) {
        std::size_t end = headers.find(L'\n', start);
        if (end == std::wstring::npos)
            end = headers.size();
        std::wstring line = headers.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (boost::algorithm::istarts_with(line, name)) {
            std::wstring value = line.substr(name.size());
            value.erase(0, value.find_first_not_of(L" \t"));
            return value;
        }
        start = end + 1;
    }
    return {};
}

RecordingHost& hostOf(ScriptDocument& document)
{
    auto* host = document.find<RecordingHost>();
    if (!host)
        throw GenericException(L"The document cannot record");
    return *host;
}

bool hasOpenXhr(BrowseContext& context, const std::wstring& url)
{
    const auto& requests = context.getXMLHttpRequests();
    return std::any_of(requests.begin(), requests.end(), [&url](const BrowserNavigation& request) {
        return !request.getNavigationComplete() && request.getUrl() == url;
    });
}

} // namespace

PageRecorder::PageRecorder(PlayDocument& document, Page page, XhrEntries entries)
    : m_document(document)
    , m_host(hostOf(document))
    , m_page(std::move(page))
    , m_entries(entries)
{
}

PageRecorder::~PageRecorder()
{
    // The forms are kept by browser: a browser made later at the same address must not find them.
    m_host.getLoadedFormStates().forget(m_page.browser);
}

std::string PageRecorder::bodyOf(const RequestInfo& record) const
{
    std::string body(record.postData.begin(), record.postData.end());
    if (body.empty() || !m_page.chosenFiles
        || !boost::algorithm::icontains(headerOf(record.requestHeaders, L"Content-Type:"), L"multipart/form-data"))
        return body;
    const ChosenFiles chosen = m_page.chosenFiles();
    if (chosen.empty())
        return body;
    try {
        return fillChosenFileParts(toUtf8(record.requestHeaders), body, chosen);
    } catch (const GenericException& error) {
        logWarn(pageRecorderLog, L"The upload to %s is recorded as reported: %s", record.url, error.getMessage());
        return body;
    }
}

void PageRecorder::onRequestStarted(const FrameId& frame, const std::string& type, const RequestInfo::Ptr& record)
{
    const std::shared_ptr<BrowseContext> context = m_page.context();
    if (!record || !context)
        return;
    // The browse announced last was ended without the browser completing it (the recording
    // state forced its completion, or recording stopped and started again): the browser's
    // context has started over, and what the page asks for next is a browse of its own.
    if (m_browseOpen && context->getInitialNavigation().getUrl().empty())
        m_browseOpen = false;
    if (isXhr(type)) {
        const bool known = m_entries == XhrEntries::SharedWithPageHook && hasOpenXhr(*context, record->url);
        if (m_browseOpen && !known)
            context->getXMLHttpRequests().push_back(BrowserNavigation(record->url, L"", bodyOf(*record)));
        m_document.get<BrowserDocument>().xhrRequestSignal(context, record->url);
        return;
    }
    if (type != "Document")
        return;
    const std::string body = bodyOf(*record);
    BrowserNavigation navigation(record->url, L"", body);
    navigation.setReferer(headerOf(record->requestHeaders, L"Referer:"));
    if (frame != m_page.topFrame() || m_browseOpen) {
        // A frame's document (or a second document of the top frame) belongs to the open browse.
        if (!context->containsNavigation(record->url))
            context->getNavigations().push_back(navigation);
        return;
    }
    beginBrowse(*context, navigation, record->requestHeaders, body);
    const std::wstring contentType = headerOf(record->requestHeaders, L"Content-Type:");
    const bool formBody = boost::algorithm::icontains(contentType, L"application/x-www-form-urlencoded")
        || boost::algorithm::icontains(contentType, L"multipart/form-data");
    context->setFormEncoding(formBody ? m_pageCharset : std::wstring());
    if (body.empty() && boost::algorithm::icontains(contentType, L"multipart/form-data")) {
        m_uploadContext = context;
        m_uploadBoundary = RequestUtils::parseBoundary(toUtf8(contentType));
        completeUpload();
    }
    announceBrowse(context);
}

void PageRecorder::beginBrowse(
    BrowseContext& context, BrowserNavigation navigation, const std::wstring& headers, const std::string& body)
{
    // A new window's first page is what opened the window: its request names the window.
    if (m_firstBrowse && m_page.windowTarget)
        navigation.setTargetFrame(m_page.windowTarget());
    m_firstBrowse = false;
    // The page being left takes its XMLHttpRequests with it: none of them is the new browse's.
    context.getXMLHttpRequests().clear();
    // A navigate call has already noted its navigation; one the page starts has not.
    if (!context.containsNavigation(navigation.getUrl()))
        context.push(navigation);
    context.setInitialNavigation(navigation);
    context.setHeaders(headers);
    context.setPostData(body);
}

void PageRecorder::announceBrowse(const std::shared_ptr<BrowseContext>& context)
{
    logDebug(pageRecorderLog, L"New browse to %s", context->getInitialNavigation().getUrl());
    m_browseOpen = true;
    m_host.getNewBrowseSignal()(context);
}

void PageRecorder::onFirstPageUnseen(const std::wstring& url, const std::wstring& referer)
{
    const std::shared_ptr<BrowseContext> context = m_page.context();
    if (!m_firstBrowse || m_browseOpen || !context || url.empty() || url == L"about:blank")
        return;
    BrowserNavigation navigation(url, L"", "");
    navigation.setReferer(referer);
    beginBrowse(*context, navigation, referer.empty() ? L"" : L"Referer: " + referer + L"\r\n", "");
    announceBrowse(context);
}

void PageRecorder::onRequestFinished(const std::string& type, const RequestInfo::Ptr& record)
{
    if (!record || !isXhr(type))
        return;
    const std::shared_ptr<BrowseContext> context = m_page.context();
    if (!context)
        return;
    context->completeXHR(record->url, record);
    m_document.get<BrowserDocument>().xhrResponseSignal(context, record, record->url);
}

void PageRecorder::onUploadSubmitted(std::string entriesJson)
{
    m_submittedEntries = std::move(entriesJson);
    completeUpload();
}

void PageRecorder::completeUpload()
{
    // The form's entries and the request that posted them may be reported in either order.
    if (!m_uploadContext || m_submittedEntries.empty())
        return;
    try {
        m_uploadContext->setPostData(multipartBodyOfEntries(
            m_submittedEntries, m_uploadBoundary, m_page.chosenFiles ? m_page.chosenFiles() : ChosenFiles {}));
    } catch (const GenericException& error) {
        logWarn(pageRecorderLog, L"The upload is recorded without its body: %s", error.getMessage());
    }
    m_uploadContext.reset();
    m_submittedEntries.clear();
}

void PageRecorder::onBrowseComplete(const std::shared_ptr<BrowseContext>& context)
{
    m_browseOpen = false;
    m_uploadContext.reset();
    m_submittedEntries.clear();
    // The forms as the page loaded them: what the tester changes later is compared with this.
    m_reportedForms.clear();
    try {
        m_loadedForms = captureFrameForms(*m_page.browser);
        m_host.getLoadedFormStates().store(m_page.browser, formStatesOf(&m_document, m_loadedForms));
    } catch (const GenericException& error) {
        m_loadedForms.clear();
        m_host.getLoadedFormStates().forget(m_page.browser);
        logWarn(pageRecorderLog, L"Unable to capture form state: %s", error.getMessage());
    }
    m_pageCharset = pageCharset();
    m_document.navigationCompleteSignal(context);
}

std::wstring PageRecorder::pageCharset() const
{
    const FrameId top = m_page.topFrame ? m_page.topFrame() : FrameId {};
    try {
        if (auto charset = m_page.browser->require<PageCapability>(BrowserCapability::Scripts)
                               .evaluateText(top, L"document.characterSet"))
            return std::move(*charset);
    } catch (const GenericException& error) {
        logDebug(pageRecorderLog, L"The page's charset was not read: %s", error.getMessage());
    }
    return {};
}

void PageRecorder::onFormsReported(const FrameId& frame, std::string json) { m_reportedForms[frame] = std::move(json); }

void PageRecorder::onTesterEvent()
{
    if (m_reportedForms.empty())
        return; // nothing changed since the page loaded, as far as its frames told
    std::vector<FrameForms> frames;
    for (const FrameForms& loaded : m_loadedForms) {
        const auto reported = m_reportedForms.find(loaded.frame);
        frames.push_back(reported == m_reportedForms.end() ? loaded : FrameForms { loaded.frame, reported->second });
    }
    // A frame that came after the page loaded counts after those that were there.
    for (const auto& reported : m_reportedForms) {
        const FrameId& frame = reported.first;
        if (std::none_of(m_loadedForms.begin(), m_loadedForms.end(),
                [&frame](const FrameForms& loaded) { return loaded.frame == frame; }))
            frames.push_back({ frame, reported.second });
    }
    m_host.getLoadedFormStates().storeAtEvent(m_page.browser, formStatesOf(&m_document, frames));
}

void PageRecorder::onPassiveNavigation(const std::shared_ptr<BrowseContext>& context)
{
    m_host.getPassiveNavigationSignal()(context);
}

void PageRecorder::onJavascriptLink(const std::wstring& url)
{
    PreferenceSource* preferences = m_document.getPreferences();
    const int record
        = preferences ? preferences->getInt(RECORD_JAVASCRIPT, RECORD_JAVASCRIPT_DEFAULT) : RECORD_JAVASCRIPT_DEFAULT;
    const std::shared_ptr<BrowseContext> context = m_page.context();
    if (record == 0 || !context || m_browseOpen) {
        logDebug(pageRecorderLog, L"Not recording the JavaScript link %s", url);
        return;
    }
    // Nothing loads for it: the placeholder's own timer completes it.
    const BrowserNavigation navigation(url, L"", "");
    context->push(navigation);
    context->setInitialNavigation(navigation);
    context->setHeaders(L"");
    context->setPostData("");
    logDebug(pageRecorderLog, L"New browse to %s", url);
    m_host.getNewBrowseSignal()(context);
}

} // namespace ostrel
