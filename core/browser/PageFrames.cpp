/*
 * Follows the frames of one page through DevTools events and, on request, rewrites the page's next
 * document request. The constructor subscribes its handlers, switches the Page domain on and reads
 * the frame tree; from then on the handlers keep the loading set and the top frame's id and
 * address current and pass the news to the callbacks. An override is stored first and then used up
 * by the first request that pauses, while later ones pass unchanged until the loading set empties
 * and interception is switched off. Frame lists, sources and screenshots are asked of the browser
 * on each call.
 */
#include "core/browser/PageFrames.h"

#include "core/browser/JsonFields.h"
#include "base/Base64Coder.h"
#include "base/Logging.h"

#include <algorithm>

namespace ostrel {

log4cpp::Category& PageFrames::log = logCategory("PageFrames");

namespace {

using nlohmann::json;
namespace field = jsonfield;

const wchar_t* const NAVIGATING_TEXT = L"Navigating to %s";
const wchar_t* const OVERRIDE_TEXT = L"Request %s %s sent with the navigation's own method, headers and body";
const wchar_t* const VANISHED_TEXT = L"Dropped %s for the frame %s that is no longer known";
const char* const FORM_CONTENT_TYPE = "application/x-www-form-urlencoded";

// Walks the tree in pre-order: a frame is appended before its children, which gives callers the
// depth-first order they rely on.
void addFrames(const json& node, FrameTree& frames)
{
    const json& frame = field::object(node, "frame");
    frames.push_back({ FrameId { field::text(frame, "id") }, FrameId { field::text(frame, "parentId") },
        fromUtf8(field::text(frame, "name")),
        fromUtf8(field::text(frame, "url") + field::text(frame, "urlFragment")) });
    const auto children = node.find("childFrames");
    if (children != node.end() && children->is_array())
        for (const json& child : *children)
            addFrames(child, frames);
}

// Sets a header in a Fetch header list, replacing one of the same name (names without case).
void setHeader(json& headers, const std::string& name, const std::string& value)
{
    // The four-iterator form of equal also compares lengths, so "Content" does not match
    // "Content-Type". The casts matter because tolower is undefined for negative char values.
    const auto sameName = [&](const json& header) {
        const std::string other = field::text(header, "name");
        return std::equal(other.begin(), other.end(), name.begin(), name.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    };
    for (json& header : headers)
        if (sameName(header)) {
            // Replaced in place, so the header keeps its position and the list gains no second
            // entry of that name.
            header["value"] = value;
            return;
        }
    headers.push_back({ { "name", name }, { "value", value } });
}

} // namespace

// The handlers capture this, which is why the class cannot be copied. The subscriptions are the
// last member and so are destroyed before the state the handlers use.
PageFrames::PageFrames(PageChannel channel, Callbacks callbacks)
    : m_channel(std::move(channel))
    , m_callbacks(std::move(callbacks))
{
    devtools::Session& session = *m_channel.session;
    // Subscribed before Page.enable below, so that events sent as soon as the domain is on already
    // find their handlers.
    m_subscriptions.push_back(session.on("Page.frameStartedLoading", [this](const json& params) {
        const FrameId frame { field::text(params, "frameId") };
        m_loading.insert(frame);
        if (m_callbacks.startedLoading)
            m_callbacks.startedLoading(frame);
    }));
    m_subscriptions.push_back(session.on("Page.frameStoppedLoading", [this](const json& params) {
        const FrameId frame { field::text(params, "frameId") };
        // A stop without a recorded start, such as for a frame that was loading before the domain
        // was on, is only logged; the callback still hears of it.
        if (m_loading.erase(frame) == 0)
            logDebug(log, VANISHED_TEXT, "Page.frameStoppedLoading", frame.value);
        if (m_loading.empty())
            endInterception();
        // Only the top frame's stop carries an address; for any other frame the callback gets an
        // empty text.
        if (m_callbacks.stoppedLoading)
            m_callbacks.stoppedLoading(frame, frame == m_topFrame ? m_topUrl : std::wstring());
    }));
    m_subscriptions.push_back(session.on("Page.frameNavigated", [this](const json& params) {
        const json& frame = field::object(params, "frame");
        const FrameId id { field::text(frame, "id") };
        const std::wstring url = fromUtf8(field::text(frame, "url") + field::text(frame, "urlFragment"));
        // A frame without a parent is the top one. Its id and address are stored before the
        // callback runs, so getTopUrl called from there gives the new address.
        if (field::text(frame, "parentId").empty()) {
            m_topFrame = id;
            m_topUrl = url;
        }
        if (m_callbacks.navigated)
            m_callbacks.navigated(id, url);
    }));
    m_subscriptions.push_back(session.on("Page.javascriptDialogOpening", [this](const json& params) {
        if (m_callbacks.dialogOpening)
            m_callbacks.dialogOpening(fromUtf8(field::text(params, "message")));
    }));
    // Without this, a frame removed while loading could stay in the set and keep isLoading true.
    m_subscriptions.push_back(session.on("Page.frameDetached",
        [this](const json& params) { m_loading.erase(FrameId { field::text(params, "frameId") }); }));
    m_subscriptions.push_back(
        session.on("Fetch.requestPaused", [this](const json& params) { onRequestPaused(params); }));
    (void)m_channel.call(enableCommand().method);
    // Events tell only of later changes, so the document already in the page has to be read here.
    const json tree = m_channel.call("Page.getFrameTree");
    const json& top = field::object(field::object(tree, "frameTree"), "frame");
    m_topFrame = FrameId { field::text(top, "id") };
    m_topUrl = fromUtf8(field::text(top, "url"));
}

PageFrames::~PageFrames() = default;

devtools::Connection::Command PageFrames::enableCommand() { return { "Page.enable" }; }

FrameTree PageFrames::getFrames()
{
    FrameTree frames;
    addFrames(field::object(m_channel.call("Page.getFrameTree"), "frameTree"), frames);
    return frames;
}

// The top document is skipped even if its own window name matches, since it has no parent.
std::optional<FrameId> PageFrames::findFrameByName(const std::wstring& name)
{
    for (const FrameInfo& frame : getFrames())
        if (!frame.parent.isNull() && frame.name == name)
            return frame.id;
    return std::nullopt;
}

void PageFrames::navigate(const FrameId& frame, const std::string& url)
{
    json params { { "url", url } };
    // Without a frameId the browser navigates the top frame.
    if (!frame.isNull())
        params["frameId"] = frame.value;
    // The answer comes only once the server has answered: a slow server must not hold us.
    logDebug(log, NAVIGATING_TEXT, url);
    m_channel.session->post("Page.navigate", params);
}

void PageFrames::overrideNextDocumentRequest(const std::wstring& headers, const std::vector<std::uint8_t>& postData)
{
    // Stored before Fetch is enabled, so the first request that pauses finds it. A second call
    // made before that request replaces the earlier change.
    m_override = Override { headers, postData };
    if (m_intercepting)
        return;
    (void)m_channel.call("Fetch.enable",
        { { "patterns",
            json::array(
                { { { "urlPattern", "*" }, { "resourceType", "Document" }, { "requestStage", "Request" } } }) } });
    // Set only once the call has succeeded; after a failure the next override tries to enable
    // Fetch again.
    m_intercepting = true;
}

// A stored override also keeps interception on, because the request it is meant for has not come
// yet.
void PageFrames::endInterception()
{
    // Only once no frame is loading: the changed request may be answered by a redirect,
    // whose request the browser pauses as it pauses the first. Switched off while such a request
    // is being paused, Chromium neither reports nor releases it, and the page waits for ever.
    if (!m_intercepting || m_override)
        return;
    m_intercepting = false;
    m_channel.session->post("Fetch.disable", json::object());
}

// Each paused request has to be answered with Fetch.continueRequest, or its navigation hangs. With
// a change pending, the extra headers are merged into the request's own, the body is added if
// there is one, and the request goes on.
void PageFrames::onRequestPaused(const json& params)
{
    const std::string requestId = field::text(params, "requestId");
    if (!m_override) { // a redirect of the changed request, or a document the page loads itself
        m_channel.session->post("Fetch.continueRequest", { { "requestId", requestId } });
        return;
    }
    // Taken out and cleared before anything is sent, so that a redirect pausing afterwards finds
    // no change and passes as it is.
    const Override change = std::move(*m_override);
    m_override.reset();
    const json& request = field::object(params, "request");
    // The request holds its headers as an object, but continueRequest wants a list, and that list
    // replaces the whole set. The original headers are therefore copied first.
    json headers = json::array();
    for (const auto& [name, value] : field::object(request, "headers").items())
        headers.push_back(
            { { "name", name }, { "value", value.is_string() ? value.get<std::string>() : value.dump() } });
    const std::string extra = toUtf8(change.headers);
    // Splits at line feeds and tolerates "\r\n". For "A: 1\r\nB:2" the first round ends at 5 and
    // yields "A: 1"; the second starts at 6, finds no line feed, ends at 9 and sets start to 10,
    // which stops the loop.
    for (std::size_t start = 0; start < extra.size();) {
        std::size_t end = extra.find('\n', start);
        if (end == std::string::npos)
            end = extra.size();
        std::string line = extra.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (const std::size_t colon = line.find(':'); colon != std::string::npos && colon > 0) {
            const std::size_t valueStart = line.find_first_not_of(" \t", colon + 1);
            setHeader(headers, line.substr(0, colon), valueStart == std::string::npos ? "" : line.substr(valueStart));
        }
        start = end + 1;
    }
    json continued { { "requestId", requestId }, { "headers", headers } };
    // Without a body neither method nor postData is set, and the browser keeps the request's own.
    if (!change.postData.empty()) {
        Base64Coder coder;
        // The protocol carries the body as base64 inside its JSON message.
        coder.Encode(change.postData.data(), change.postData.size());
        continued["method"] = "POST";
        continued["postData"] = std::string(coder.encoded());
        // The list already holds the request's own headers and the extra ones, so a type from
        // either source is respected.
        const bool typed = std::any_of(headers.begin(), headers.end(), [](const json& header) {
            std::string name = field::text(header, "name");
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            return name == "content-type";
        });
        // Written to the copy inside continued, since a change to headers would no longer reach
        // the message.
        if (!typed) // what a form would send; a body without a type is not read as a form
            setHeader(continued["headers"], "Content-Type", FORM_CONTENT_TYPE);
    }
    const std::string method = continued.value("method", field::text(request, "method"));
    logDebug(log, OVERRIDE_TEXT, method, field::text(request, "url"));
    // Reported before the request continues, so the receiver knows the change before the answer to
    // it can arrive. The networkId is the id the Network domain uses; requestId belongs to Fetch
    // alone.
    if (m_callbacks.requestChanged)
        m_callbacks.requestChanged(field::text(params, "networkId"), method, change.postData);
    (void)m_channel.call("Fetch.continueRequest", continued);
}

// The protocol wants the frame's address along with its id, so the frame is looked up in a fresh
// tree first. A refusal to give the content yields an empty result, but a failure to read the tree
// is thrown.
std::vector<std::uint8_t> PageFrames::getSource(const FrameId& frame)
{
    for (const FrameInfo& info : getFrames()) {
        if (info.id != frame)
            continue;
        try {
            const json reply = m_channel.call(
                "Page.getResourceContent", { { "frameId", frame.value }, { "url", toUtf8(info.url) } });
            const std::string content = field::text(reply, "content");
            // Text comes as a plain string whose bytes are copied; content flagged as base64 is
            // decoded.
            return field::flag(reply, "base64Encoded") ? field::base64Bytes(content)
                                                       : std::vector<std::uint8_t>(content.begin(), content.end());
        } catch (const devtools::DevToolsError& error) {
            logDebug(log, L"No source for frame %s: %s", frame.value, error.what());
        }
    }
    return {};
}

std::vector<std::uint8_t> PageFrames::captureScreenshot(ScreenshotArea area)
{
    json params { { "format", "png" } };
    if (area == ScreenshotArea::WholePage) {
        const json metrics = m_channel.call("Page.getLayoutMetrics");
        const json& size = field::object(metrics, "cssContentSize");
        // The clip covers the full content size at scale 1, and the browser must be told to draw
        // beyond the viewport for it. Without a clip only the viewport is captured.
        params["captureBeyondViewport"] = true;
        params["clip"] = { { "x", 0 }, { "y", 0 }, { "width", size.value("width", 0.0) },
            { "height", size.value("height", 0.0) }, { "scale", 1 } };
    }
    return field::base64Bytes(field::text(m_channel.call("Page.captureScreenshot", params), "data"));
}

} // namespace ostrel
