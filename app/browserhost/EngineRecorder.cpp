#include "app/browserhost/EngineRecorder.h"

#include "app/browserhost/LoadedFormStates.h"
#include "app/browserhost/RecordingHost.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/ChromiumBrowserEngine.h"
#include "core/model/ScriptDocument.h"
#include "base/GenericException.h"
#include "base/Logging.h"

#include <boost/algorithm/string/predicate.hpp>

namespace ostrel {

namespace {

log4cpp::Category& log = logCategory("EngineRecorder");

bool isXhr(const std::string& type) { return type == "XHR" || type == "Fetch"; }

// The value of the request's Referer line (any letter case), or empty.
std::wstring refererOf(const std::wstring& headers)
{
    std::size_t start = 0;
    while (start < headers.size()) {
        std::size_t end = headers.find(L'\n', start);
        if (end == std::wstring::npos)
            end = headers.size();
        std::wstring line = headers.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (boost::algorithm::istarts_with(line, L"Referer:")) {
            std::wstring value = line.substr(8);
            value.erase(0, value.find_first_not_of(L" \t"));
            return value;
        }
        start = end + 1;
    }
    return {};
}

RecordingHost& hostOf(ScriptDocument& document)
{
    auto* host = dynamic_cast<RecordingHost*>(&document);
    if (!host)
        throw GenericException(L"The document cannot record");
    return *host;
}

} // namespace

EngineRecorder::EngineRecorder(ScriptDocument& document, ChromiumBrowserEngine& engine)
    : m_document(document)
    , m_host(hostOf(document))
    , m_engine(engine)
{
    m_started = engine.requestStartedSignal.connect(
        [this](const FrameId& frame, const std::string& type, const RequestInfo::Ptr& record) {
            onRequestStarted(frame, type, record);
        });
    m_finished = engine.requestFinishedSignal.connect(
        [this](const FrameId&, const std::string& type, const RequestInfo::Ptr& record) {
            onRequestFinished(type, record);
        });
    m_complete = engine.browseCompleteSignal.connect(
        [this](std::shared_ptr<BrowseContext> context) { onBrowseComplete(context); });
}

EngineRecorder::~EngineRecorder() = default;

void EngineRecorder::onRequestStarted(const FrameId& frame, const std::string& type, const RequestInfo::Ptr& record)
{
    const std::shared_ptr<BrowseContext> context = m_engine.getBrowseContext();
    if (!record || !context)
        return;
    const std::string body(record->postData.begin(), record->postData.end());
    if (isXhr(type)) {
        if (m_browseOpen)
            context->getXMLHttpRequests().push_back(BrowserNavigation(record->url, L"", body));
        m_document.xhrRequestSignal(context, record->url);
        return;
    }
    if (type != "Document")
        return;
    BrowserNavigation navigation(record->url, L"", body);
    navigation.setReferer(refererOf(record->requestHeaders));
    if (frame != m_engine.getTopFrameId() || m_browseOpen) {
        // A frame's document (or a second document of the top frame) belongs to the open browse.
        if (!context->containsNavigation(record->url))
            context->getNavigations().push_back(navigation);
        return;
    }
    // A navigate call has already noted its navigation; one the page starts has not.
    if (!context->containsNavigation(record->url))
        context->push(navigation);
    context->setInitialNavigation(navigation);
    context->setHeaders(record->requestHeaders);
    context->setPostData(body);
    logDebug(log, L"New browse to %s", record->url);
    m_browseOpen = true;
    m_host.getNewBrowseSignal()(context);
}

void EngineRecorder::onRequestFinished(const std::string& type, const RequestInfo::Ptr& record)
{
    if (!record || !isXhr(type))
        return;
    const std::shared_ptr<BrowseContext> context = m_engine.getBrowseContext();
    context->completeXHR(record->url, record);
    m_document.xhrResponseSignal(context, record, record->url);
}

void EngineRecorder::onBrowseComplete(const std::shared_ptr<BrowseContext>& context)
{
    m_browseOpen = false;
    // The forms as the page loaded them: what the tester changes later is compared with this.
    m_host.getLoadedFormStates().capture(&m_document, m_engine);
    m_document.navigationCompleteSignal(context);
}

} // namespace ostrel
