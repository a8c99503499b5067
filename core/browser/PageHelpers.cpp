/*
 * Reads, writes and calls members of page objects by name, and finds, clicks and fills elements.
 * The property operations run small in-page functions through the execution contexts, with the
 * object as "this", and turn their answers into text, handles or exceptions. Hit testing, mouse
 * input, text and files go straight to the DevTools channel, joined to the script side by the
 * object id in the element handle. No page state is kept between calls.
 */
#include "core/browser/PageHelpers.h"

#include "core/browser/ExecutionContexts.h"
#include "core/browser/JsonFields.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "platform/devtools/DevToolsError.h"

namespace ostrel {

log4cpp::Category& PageHelpers::log = logCategory("PageHelpers");

namespace {

using nlohmann::json;
namespace field = jsonfield;

const wchar_t* const RETRIEVE_FAILED_TEXT = L"Unable to retrieve property %s";
const wchar_t* const RESOLVE_FAILED_TEXT = L"Unable to resolve dispid for property %s";
const wchar_t* const SET_FAILED_TEXT = L"Unable to set property %s";
const wchar_t* const SET_CODE_FAILED_TEXT = L"Unable to set property %s: 0x%x";
const wchar_t* const INVOKE_FAILED_TEXT = L"Unable to invoke method %s";
const wchar_t* const UNKNOWN_TYPE_TEXT = L"Unknown disp type %d for property %s";
const wchar_t* const FRAME_NOT_FOUND_TEXT = L"Document not found for frame when searching for element at (%d,%d)";
const wchar_t* const NO_BOX_TEXT = L"The element has no box to click on";

// The failure codes of old that callers and logs know: unknown name, unspecified failure.
constexpr std::uint32_t DISP_E_UNKNOWNNAME = 0x80020006;
constexpr std::uint32_t E_FAIL = 0x80004005;
// Variant type numbers of old for values that are neither text nor integer, for the log.
constexpr int VT_EMPTY = 0;
constexpr int VT_R8 = 5;
constexpr int VT_DISPATCH = 9;
constexpr int VT_BOOL = 11;

// Outcome codes of the write and call functions below.
constexpr int DONE = 0;
// These values must match the literal 0, 1 and 2 that WRITE_FUNCTION and INVOKE_FUNCTION return.
constexpr int MISSING = 1;
constexpr int FAILED = 2;

// The "in" test also sees inherited names, which matters because most DOM properties live on
// prototypes. Null gets a type of its own since typeof calls it "object". Objects and functions
// are reported by type only, with null as the value.
const wchar_t* const READ_FUNCTION = LR"(function(name) {
    if (!(name in this)) return { missing: true };
    const v = this[name];
    return { type: v === null ? 'null' : typeof v,
             value: typeof v === 'string' || typeof v === 'number' || typeof v === 'boolean' ? v : null };
})";
// A missing name throws, so that the caller can tell it from a property that holds null or a plain
// value.
const wchar_t* const OBJECT_FUNCTION = LR"(function(name) {
    if (!(name in this)) throw new Error('missing');
    const v = this[name];
    return v !== null && (typeof v === 'object' || typeof v === 'function') ? v : null;
})";
// Without create, a name the object lacks is refused; a plain assignment would quietly add it as a
// new property.
const wchar_t* const WRITE_FUNCTION = LR"(function(name, value, create) {
    if (!create && !(name in this)) return 1;
    try { this[name] = value; } catch (e) { return 2; }
    return 0;
})";
// Called as this[name]() so that the method sees the object as its "this". A property that is no
// function throws here and gives 2.
const wchar_t* const INVOKE_FUNCTION = LR"(function(name) {
    if (!(name in this)) return 1;
    try { this[name](); } catch (e) { return 2; }
    return 0;
})";
const wchar_t* const HAS_FUNCTION = L"function(name) { return name in this; }";
// The hidden test runs on each ancestor too, so a child set to "visible" inside a hidden parent
// counts as hidden. The walk ends at the root of the element's own document and does not look at
// the frame around it.
const wchar_t* const VISIBLE_FUNCTION = LR"(function() {
    for (let e = this; e && e.nodeType === 1; e = e.parentElement) {
        const style = e.ownerDocument.defaultView.getComputedStyle(e);
        if (style.display === 'none' || style.visibility === 'hidden') return false;
    }
    return true;
})";
const wchar_t* const HIGHLIGHT_FUNCTION = LR"(function() {
    this.style.borderStyle = 'dashed';
    this.style.borderColor = 'black';
    this.style.borderWidth = '2px';
    this.style.backgroundColor = '#9DF591';
})";
// An array as the answer marks a frame element and gives its corner in the viewport. With the
// corner at (100,50), a hit at (110,70) is logged by elementFromPoint as (10,20).
const wchar_t* const FRAME_ELEMENT_FUNCTION = LR"(function() {
    if (this.tagName !== 'FRAME' && this.tagName !== 'IFRAME') return null;
    const r = this.getBoundingClientRect();
    return [Math.round(r.left), Math.round(r.top)];
})";

// Used for the log line of getProperty only. Types without a number of their own, such as
// "symbol", end as VT_EMPTY.
int variantTypeOf(const std::string& type)
{
    if (type == "boolean")
        return VT_BOOL;
    if (type == "number")
        return VT_R8;
    if (type == "object" || type == "function")
        return VT_DISPATCH;
    return VT_EMPTY;
}

} // namespace

PageHelpers::PageHelpers(PageChannel channel, ExecutionContexts& contexts)
    : m_channel(std::move(channel))
    , m_contexts(contexts)
{
}

std::wstring PageHelpers::getProperty(const ElementHandle& object, const std::wstring& name, bool mustExist)
{
    json read;
    try {
        read = m_contexts.callOn(object, READ_FUNCTION, json::array({ toUtf8(name) }));
    } catch (const GenericException& error) {
        // An element that is gone is passed on unchanged whatever mustExist says. Any other
        // failure, such as a getter that throws, is treated like a missing name.
        if (error.getMessage() == ExecutionContexts::ELEMENT_GONE_TEXT)
            throw;
        read = { { "missing", true } };
    }
    if (field::flag(read, "missing")) {
        if (mustExist)
            throw GenericException(RETRIEVE_FAILED_TEXT, name);
        return {};
    }
    const std::string type = field::text(read, "type");
    const json& value = read["value"];
    if (type == "string")
        return fromUtf8(value.get<std::string>());
    // 42 gives "42", while 1.5 and 2147483648 fall through to the log line and an empty text. The
    // integer test comes first because get would throw on a value that is no number.
    if (type == "number" && value.is_number_integer() && value.get<long long>() >= INT32_MIN
        && value.get<long long>() <= INT32_MAX) {
        const long long number = value.get<long long>();
        // Callers cannot tell 0 from an absent value: both read as empty.
        return number == 0 ? std::wstring() : format(L"%d", number);
    }
    if (type == "null" || type == "undefined")
        return {};
    logDebug(log, UNKNOWN_TYPE_TEXT, variantTypeOf(type), name);
    return {};
}

std::optional<ElementHandle> PageHelpers::getObject(const ElementHandle& object, const std::wstring& name)
{
    try {
        return m_contexts.callOnForObject(object, OBJECT_FUNCTION, json::array({ toUtf8(name) }));
    } catch (const GenericException& error) {
        if (error.getMessage() == ExecutionContexts::ELEMENT_GONE_TEXT)
            throw;
        // A name the object lacks and a getter that throws both end here with the same text.
        throw GenericException(RESOLVE_FAILED_TEXT, name);
    }
}

void PageHelpers::setProperty(const ElementHandle& object, const std::wstring& name, const std::wstring& text)
{
    const json outcome = m_contexts.callOn(object, WRITE_FUNCTION, json::array({ toUtf8(name), toUtf8(text), false }));
    if (outcome == MISSING)
        throw GenericException(RETRIEVE_FAILED_TEXT, name);
    // Compared with DONE rather than FAILED, so an unexpected answer counts as a failed write too.
    if (outcome != DONE)
        throw GenericException(SET_FAILED_TEXT, name);
}

void PageHelpers::setProperty(const ElementHandle& object, const std::wstring& name, long value)
{
    const json outcome = m_contexts.callOn(object, WRITE_FUNCTION, json::array({ toUtf8(name), value, false }));
    // Both causes share one text and differ in the code: 0x80020006 when the name is missing,
    // 0x80004005 otherwise.
    if (outcome != DONE)
        throw GenericException(SET_CODE_FAILED_TEXT, name, outcome == MISSING ? DISP_E_UNKNOWNNAME : E_FAIL);
}

void PageHelpers::invokeMethod(const ElementHandle& object, const std::wstring& name)
{
    const json outcome = m_contexts.callOn(object, INVOKE_FUNCTION, json::array({ toUtf8(name) }));
    if (outcome == MISSING)
        throw GenericException(RETRIEVE_FAILED_TEXT, name);
    if (outcome == FAILED)
        throw GenericException(INVOKE_FAILED_TEXT, name);
}

// True for any property of that name, not just a callable one; invokeMethod may still fail on it.
bool PageHelpers::hasMethod(const ElementHandle& object, const std::wstring& name) noexcept
{
    if (object.isNull())
        return false;
    try {
        // Comparing the JSON value with true cannot throw: an answer of another type simply counts
        // as no. As the method is noexcept, an exception that left it would end the program.
        return m_contexts.callOn(object, HAS_FUNCTION, json::array({ toUtf8(name) })) == true;
    } catch (const std::exception&) {
        return false;
    }
}

bool PageHelpers::checkVisibility(const ElementHandle& element)
{
    return m_contexts.callOn(element, VISIBLE_FUNCTION, json::array()) == true;
}

std::wstring_view PageHelpers::highlightFunction() { return HIGHLIGHT_FUNCTION; }

void PageHelpers::highlightElement(const ElementHandle& element)
{
    (void)m_contexts.callOn(element, HIGHLIGHT_FUNCTION, json::array());
}

// Goes from the point to a backend node id, from there to a script object, and then to a handle
// the other methods accept.
std::optional<ElementHandle> PageHelpers::elementFromPoint(int x, int y)
{
    // Hit testing descends into the frames of the page's own process by itself.
    json node;
    try {
        node = m_channel.call("DOM.getNodeForLocation",
            { { "x", x }, { "y", y }, { "includeUserAgentShadowDOM", false }, { "ignorePointerEventsNone", true } });
    } catch (const devtools::DevToolsError& error) {
        // Only the browser's refusal of the command means that nothing was hit; other kinds of
        // failure, such as a lost connection, must not look like an empty spot.
        if (error.getKind() != devtools::DevToolsError::Kind::Protocol)
            throw;
        return std::nullopt; // "No node found at given location"
    }
    const FrameId frame { field::text(node, "frameId") };
    json params { { "backendNodeId", field::integer(node, "backendNodeId") } };
    // Resolves the node in the script context known for its frame, so that later calls on the
    // handle run there. When none is known, the browser chooses.
    if (const auto context = m_contexts.contextOf(frame))
        params["executionContextId"] = *context;
    const std::string objectId
        = field::text(field::object(m_channel.call("DOM.resolveNode", params), "object"), "objectId");
    if (objectId.empty())
        return std::nullopt;
    ElementHandle element = m_contexts.adopt(frame, objectId);
    // A frame of another process is a box here; its document is out of reach.
    if (const json offset = m_contexts.callOn(element, FRAME_ELEMENT_FUNCTION, json::array()); offset.is_array())
        logWarn(log, FRAME_NOT_FOUND_TEXT, x - offset[0].get<int>(), y - offset[1].get<int>());
    // After the warning the frame element itself is still returned, so the caller gets the box
    // rather than nothing.
    return element;
}

// Scrolling must come first: the quads and the mouse events both use viewport coordinates, which
// scrolling changes.
void PageHelpers::click(const ElementHandle& element)
{
    (void)m_contexts.callOn(
        element, L"function() { this.scrollIntoView({block: 'center', inline: 'center'}); }", json::array());
    const json quads = m_channel.call("DOM.getContentQuads", { { "objectId", element.value } });
    const auto list = quads.find("quads");
    // An element that is not rendered has no quads. The check for 8 numbers, x and y of four
    // corners, protects the indexing below. Of several quads, as for a link wrapped over two
    // lines, the first is used.
    if (list == quads.end() || !list->is_array() || list->empty() || (*list)[0].size() < 8)
        throw GenericException(NO_BOX_TEXT);
    const json& quad = (*list)[0];
    // The mean of the corners is the middle, for a rotated box too. Corners (10,20), (110,20),
    // (110,60) and (10,60) give x = 60 and y = 40.
    double x = 0;
    double y = 0;
    for (int corner = 0; corner < 4; ++corner) {
        x += quad[2 * corner].get<double>() / 4;
        y += quad[2 * corner + 1].get<double>() / 4;
    }
    (void)m_channel.call("Input.dispatchMouseEvent", { { "type", "mouseMoved" }, { "x", x }, { "y", y } });
    // Press and release need the same point, button and count for the browser to make a click of
    // them.
    for (const char* type : { "mousePressed", "mouseReleased" })
        (void)m_channel.call("Input.dispatchMouseEvent",
            { { "type", type }, { "x", x }, { "y", y }, { "button", "left" }, { "clickCount", 1 } });
}

// No key events are sent, so page handlers that wait for keydown or keyup do not run.
void PageHelpers::insertText(const std::wstring& text)
{
    (void)m_channel.call("Input.insertText", { { "text", toUtf8(text) } });
}

// The paths are opened by the browser, so they must be valid on the machine it runs on.
void PageHelpers::setInputFiles(const ElementHandle& element, const std::vector<std::string>& paths)
{
    (void)m_channel.call("DOM.setFileInputFiles", { { "files", paths }, { "objectId", element.value } });
}

} // namespace ostrel
