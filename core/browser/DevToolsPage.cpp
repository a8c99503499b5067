#include "core/browser/DevToolsPage.h"

#include "core/browser/BrowserElements.h"
#include "core/browser/PageFrames.h"
#include "core/browser/PageHelpers.h"
#include "base/GenericException.h"
#include "base/Text.h"

#include <map>

namespace ostrel {

const wchar_t* const DevToolsPage::NO_FRAME_TEXT = L"No frame named %s in the page of the browser";

namespace {

using nlohmann::json;

// Every frame's document has finished loading; frames of another origin count as loaded (their
// own load holds up their parent's load event).
const wchar_t* const READY_SCRIPT = LR"((function walk(w) {
    try { if (w.document.readyState !== 'complete') return false; } catch (e) { return true; }
    for (let i = 0; i < w.frames.length; ++i) if (!walk(w.frames[i])) return false;
    return true;
})(window))";

const NetworkCapture::DocumentResponse* receivedDocument(const NetworkCapture& capture, const FrameInfo& frame)
{
    const NetworkCapture::DocumentResponse* received = capture.getDocumentResponse(frame.id);
    // A frame that has moved on (to a fragment, to a page of its own making) has none.
    return received && received->url == frame.url ? received : nullptr;
}

// The body of the frame's document as it came over the network is its source. Chromium is asked
// only for a document the capture has no body of: to answer, it loads the page's resources once
// more (the document from its cache, the stylesheets from the server when they may not be
// cached), requests the page never made.
std::vector<std::uint8_t> frameSource(PageFrames& frames, const NetworkCapture& capture, const FrameInfo& frame)
{
    if (const NetworkCapture::DocumentResponse* received = receivedDocument(capture, frame);
        received && !received->body.empty())
        return received->body;
    return frames.getSource(frame.id);
}

// A document the browser shows that is no page (a PDF) is searched through the text extracted
// from it: its content is the body of its completed exchange, whatever the viewer made of it.
void markFilteredDocument(BrowserElements& node, const RequestInfo::List& records, const std::wstring& url)
{
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        const RequestInfo& info = **record;
        if (info.url != url || !info.complete)
            continue;
        const std::wstring& type = info.contentType;
        const bool page = type.empty() || type.find(L"html") != std::wstring::npos || type.starts_with(L"text/")
            || type.find(L"xml") != std::wstring::npos;
        if (!page) {
            node.setContent(std::string(info.content.begin(), info.content.end()));
            node.setSize(static_cast<std::int32_t>(info.content.size()));
            node.setMimeType(type);
            node.setSearchFiltered(true);
        }
        return;
    }
}

} // namespace

DevToolsPage::DevToolsPage(PageChannel channel, Callbacks callbacks)
    : m_channel(std::move(channel))
{
    m_frames = std::make_unique<PageFrames>(m_channel,
        PageFrames::Callbacks { std::move(callbacks.startedLoading), std::move(callbacks.documentComplete),
            std::move(callbacks.navigated),
            [this](const std::string& requestId, const std::string& method, const std::vector<std::uint8_t>& postData) {
                if (m_capture)
                    m_capture->noteRequestChange(requestId, { method, postData });
            },
            std::move(callbacks.dialogOpening) });
    m_contexts = std::make_unique<ExecutionContexts>(m_channel, std::move(callbacks.scriptError));
    m_capture = std::make_unique<NetworkCapture>(m_channel,
        NetworkCapture::Callbacks { std::move(callbacks.activity), std::move(callbacks.documentFailed),
            std::move(callbacks.requestStarted), std::move(callbacks.requestFinished) });
    m_helpers = std::make_unique<PageHelpers>(m_channel, *m_contexts);
}

DevToolsPage::~DevToolsPage() = default;

FrameId DevToolsPage::frameOrTop(const FrameId& frame) const
{
    return frame.isNull() ? m_frames->getTopFrame() : frame;
}

void DevToolsPage::navigate(const NavigationRequest& request)
{
    FrameId frame = m_frames->getTopFrame();
    if (!request.targetFrame.empty()) {
        const auto named = m_frames->findFrameByName(request.targetFrame);
        if (!named)
            throw GenericException(NO_FRAME_TEXT, request.targetFrame);
        frame = *named;
    }
    if (request.headers.empty() && request.postData.empty()) {
        m_frames->navigate(frame, toUtf8(request.url));
        return;
    }
    // The page starts this navigation itself: one the browser starts is not answered while its
    // request waits in the interception.
    m_frames->overrideNextDocumentRequest(request.headers, request.postData);
    m_contexts->execute(frame, format(L"window.location.href = %s;", fromUtf8(json(toUtf8(request.url)).dump())));
}

bool DevToolsPage::isComplete()
{
    if (m_frames->isLoading())
        return false;
    return m_contexts->evaluate(FrameId {}, READY_SCRIPT) == true;
}

std::shared_ptr<BrowserElements> DevToolsPage::getBrowserElements()
{
    const FrameTree frames = m_frames->getFrames();
    std::shared_ptr<BrowserElements> top;
    std::map<FrameId, BrowserElements*> nodes;
    for (const FrameInfo& frame : frames) {
        auto node = std::make_unique<BrowserElements>(frame.url);
        const std::vector<std::uint8_t> source = frameSource(*m_frames, *m_capture, frame);
        const NetworkCapture::DocumentResponse* received = receivedDocument(*m_capture, frame);
        node->setContent(std::string(source.begin(), source.end()));
        node->setSize(static_cast<std::int32_t>(source.size()));
        node->setFrameName(frame.name);
        // The status of the newest captured exchange for the document's address.
        const RequestInfo::List& records = m_capture->getRecords();
        for (auto record = records.rbegin(); record != records.rend(); ++record)
            if ((*record)->url == frame.url
                || (!(*record)->redirects.empty() && (*record)->redirects.back() == frame.url)) {
                node->setReturnCode(static_cast<int>((*record)->responseCode));
                break;
            }
        // Sessions capture no records: the document's own status is known all the same.
        if (node->getReturnCode() < 0 && received)
            node->setReturnCode(received->status);
        markFilteredDocument(*node, records, frame.url);
        BrowserElements* raw = node.get();
        const auto parent = nodes.find(frame.parent);
        if (!top)
            top = std::shared_ptr<BrowserElements>(std::move(node));
        else if (parent != nodes.end())
            parent->second->addChildFrame(std::move(node));
        else
            continue; // a frame whose parent went meanwhile
        nodes[frame.id] = raw;
    }
    if (!top)
        return std::make_shared<BrowserElements>(L"about:blank");
    top->calculateTotalSize();
    return top;
}

std::vector<std::uint8_t> DevToolsPage::getFrameSource(const FrameId& frame)
{
    const FrameId id = frameOrTop(frame);
    for (const FrameInfo& info : m_frames->getFrames())
        if (info.id == id)
            return frameSource(*m_frames, *m_capture, info);
    return {};
}

std::string DevToolsPage::callOnElement(
    const ElementHandle& element, const std::wstring& function, const std::string& argumentsJson)
{
    json arguments = json::parse(argumentsJson, nullptr, false);
    if (!arguments.is_array())
        arguments = json::array();
    return m_contexts->callOn(element, function, arguments).dump();
}

std::wstring DevToolsPage::getWindowName()
{
    const json windowName = m_contexts->evaluate(FrameId {}, L"window.name");
    return windowName.is_string() ? fromUtf8(windowName.get<std::string>()) : std::wstring();
}

} // namespace ostrel
