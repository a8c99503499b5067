// Building a request from what a browser sent while the tester recorded: fields from the URL,
// Parameter children from the query and a url-encoded body, FormPartItem children from a
// multipart body, and the few header lines that playback sends again.

#include "app/items/http/Request.h"

#include "app/items/http/FormPartItem.h"
#include "app/items/http/Parameter.h"
#include "core/browser/RequestInfo.h"
#include "core/archive/Secrets.h"
#include "core/browser/RequestUtils.h"
#include "base/CodePage.h"
#include "base/Logging.h"

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>
#include <optional>

namespace ostrel {

namespace {

// URLs with this protocol hold script text, so initFromUrl does not look for parameters in them.
constexpr std::wstring_view JAVASCRIPT_PROTOCOL = L"javascript";
constexpr std::wstring_view REFERER = L"Referer";
constexpr std::wstring_view CONTENT_TYPE = L"Content-Type";

// The first header line of that name (letter case ignored), value trimmed; none when absent.
std::optional<std::wstring> headerValue(std::wstring_view raw, std::wstring_view name)
{
    // Walks the lines by index. The step past each line feed ends the loop, also when the last
    // line has no line feed of its own.
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find(L'\n', start);
        if (end == std::wstring_view::npos)
            end = raw.size();
        std::wstring_view line = raw.substr(start, end - start);
        // A lone CR ends a line as well: no value may smuggle a second header line in.
        line = line.substr(0, line.find(L'\r'));
        const std::size_t colon = line.find(L':');
        if (colon != std::wstring_view::npos && boost::iequals(line.substr(0, colon), name)) {
            std::wstring_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == L' ' || value.front() == L'\t'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == L' ' || value.back() == L'\t'))
                value.remove_suffix(1);
            // A header that is present but blank gives an empty string, not nullopt.
            // recordedHeaders tests for both and leaves the header out either way.
            return std::wstring(value);
        }
        start = end + 1;
    }
    return std::nullopt;
}

// The newest captured exchange of a multipart post to the URL with that boundary: the browser's
// own copy of an upload body can be cut short, the capture's cannot.
RequestInfo::Ptr findCapturedMultipart(const std::wstring& url, const std::wstring& boundary)
{
    RequestInfoUrlMatchWithPostData match(url);
    match.headerText = boundary;
    const RequestInfo::List cached = RequestInfo::snapshot();
    // Searches from the back, so that of several uploads to the same URL the one added last is
    // taken.
    const auto found
        = std::find_if(cached.rbegin(), cached.rend(), [&](const RequestInfo::Ptr& r) { return match(r); });
    return found == cached.rend() ? nullptr : *found;
}

// The query or form body with every value masked: a login's body holds its password, and which
// of its names are passwords is not known here.
std::wstring maskedValues(const std::wstring& text)
{
    std::wstring masked;
    std::size_t start = 0;
    // Each round copies one token, and its "&" if one follows, so the separators stay as they
    // were: "user=ann&pw=&x" becomes "user=", the mask, "&pw=&x". An empty value gets no mask,
    // which keeps it visible in the log that nothing was sent for it.
    while (start <= text.size()) {
        std::size_t end = text.find(L'&', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring_view token(text.data() + start, end - start);
        const std::size_t equals = token.find(L'=');
        masked += equals == std::wstring_view::npos ? token : token.substr(0, equals + 1);
        if (equals != std::wstring_view::npos && equals + 1 < token.size())
            masked += MASKED_SECRET;
        if (end < text.size())
            masked += L'&';
        start = end + 1;
    }
    return masked;
}

} // namespace

// The order of the calls matters. The charset must be set before initFromUrl, which decodes
// parameters with it, and so must the headers and the boundary, which buildParameters uses to
// split a multipart body and to find its captured copy.
Request::Request(ScriptDocument* document, const Recorded& recorded)
    : Playable(document)
    , m_active(recorded.active)
{
    propertyTable().declare();
    setNewWindowSize(recorded.newWindowWidth, recorded.newWindowHeight);
    setFormCharset(recorded.formCharset);
    setTargetFrame(recorded.targetFrame);
    m_headers = recordedHeaders(recorded.headers);
    // The boundary comes from the headers as sent, whatever recordedHeaders keeps.
    setMultipartBoundary(ansiToWide(RequestUtils::parseBoundary(wideToAnsi(recorded.headers))));
    initFromUrl(recorded.url, recorded.postData);
    // Runs after initFromUrl because the children do not exist before. Names are compared exactly
    // and in their unescaped form, and every direct Parameter child of a listed name is marked,
    // whether it came from the query or from the body.
    for (const auto& child : getSubItems())
        if (auto* parameter = dynamic_cast<Parameter*>(child.get()))
            parameter->setPassword(
                std::find(recorded.passwordFields.begin(), recorded.passwordFields.end(), parameter->getName())
                != recorded.passwordFields.end());
}

Request::Request(ScriptDocument* document, const RequestInfo& record)
    : Playable(document)
{
    propertyTable().declare();
    // The posted bytes are copied by range, so zero bytes inside a body do not cut it short.
    initFromUrl(record.url, std::string(record.postData.begin(), record.postData.end()));
}

// Sets protocol, host and path for every URL, but makes children only when the URL is not script.
// In "javascript:a?b:c" the question mark is an operator, and splitting there would invent a
// parameter.
void Request::initFromUrl(const std::wstring& url, const std::string& postData)
{
    logInfo(log, L"Creating request with %d bytes of post data", static_cast<long>(postData.size()));
    m_protocol = RequestUtils::getRequestProtocol(url);
    m_host = RequestUtils::getRequestHost(url);
    m_path = RequestUtils::getRequestPath(url);
    if (m_protocol != JAVASCRIPT_PROTOCOL)
        buildParameters(url, postData);
}

// Query parameters are gathered in items first and added to the request last. That puts them
// behind the parts of a multipart body but ahead of the parameters of a url-encoded one, which are
// appended to the same list.
void Request::buildParameters(const std::wstring& url, const std::string& postData)
{
    std::vector<std::unique_ptr<ScriptItem>> items;
    const std::size_t question = url.find(L'?');
    // A URL that ends in a bare "?" has no query and gives no parameters.
    if (question != std::wstring::npos && question + 1 < url.size())
        parseParameters(getDocument(), wideToAnsi(url.substr(question + 1)), items, METHOD_GET, getFormCharset());
    if (isMultipart()) {
        std::vector<std::unique_ptr<ScriptItem>> parts;
        // The captured record stays in scope for the whole branch, because parseFormParts gets
        // only a view of its bytes.
        if (const RequestInfo::Ptr captured = findCapturedMultipart(url, getMultipartBoundary())) {
            logInfo(log, L"Parsing %d bytes of post data for form parts", static_cast<long>(captured->postData.size()));
            parseFormParts(getDocument(), m_headers,
                std::string_view(reinterpret_cast<const char*>(captured->postData.data()), captured->postData.size()),
                parts);
        } else {
            logInfo(log,
                L"Unable to retrieve raw post data from stream interception:  relying on manually patched up data "
                L"(possibly incorrect / truncated)");
            parseFormParts(getDocument(), m_headers, postData, parts);
        }
        // A multipart request lists its parts before its query parameters.
        for (auto& part : parts)
            addItem(std::move(part));
    } else {
        parseParameters(getDocument(), postData, items, METHOD_POST, getFormCharset());
    }
    for (auto& item : items)
        addItem(std::move(item));
}

// Appends one Parameter for each non-empty token between "&" signs, in the order of the text, and
// leaves what is already in items alone. The method is stored with each one, so that query and
// body parameters can be told apart later. Empty text adds nothing.
void Request::parseParameters(ScriptDocument* document, std::string_view text,
    std::vector<std::unique_ptr<ScriptItem>>& items, std::int32_t method, std::wstring_view charset)
{
    std::wstring wide = ansiToWide(text);
    if (log.isDebugEnabled())
        logDebug(log, L"Parsing query string for parameters: [%s]", maskedValues(wide));
    if (!wide.empty() && wide.front() == L'?')
        wide.erase(0, 1);
    std::size_t start = 0;
    while (start < wide.size()) {
        std::size_t end = wide.find(L'&', start);
        if (end == std::wstring::npos)
            end = wide.size();
        // Skips the empty tokens of doubled, leading or trailing separators: "a=1&&b=2" gives two
        // parameters, not three.
        if (end > start) {
            const std::wstring token = wide.substr(start, end - start);
            const std::size_t equals = token.find(L'=');
            if (equals == std::wstring::npos) {
                // The false flag records that no "=" was sent. It is what tells "a" from "a=",
                // since both have an empty value.
                items.push_back(std::make_unique<Parameter>(document, token, L"", false, method));
            } else {
                std::wstring name = token.substr(0, equals);
                // Splits at the first "=" only, so "t=ab==" keeps "ab==" as its value.
                std::wstring value = token.substr(equals + 1);
                // Unescaping has to come after the splitting. In "q=a%26b" the escaped "&" belongs
                // to the value and would otherwise start a new parameter.
                RequestUtils::unescape(name, charset);
                RequestUtils::unescape(value, charset);
                items.push_back(std::make_unique<Parameter>(document, name, value, true, method));
            }
        }
        start = end + 1;
    }
}

// Makes one FormPartItem from the bytes between each two neighbouring delimiters. With B as
// boundary, the body "--B", CR LF, "X", CR LF, "--B--" gives one part: the CR LF after the first
// delimiter, then "X". The boundary is read from the headers passed in, not from the request's own
// field.
void Request::parseFormParts(ScriptDocument* document, std::wstring_view headers, std::string_view data,
    std::vector<std::unique_ptr<ScriptItem>>& items)
{
    const std::string boundary = RequestUtils::parseBoundary(wideToAnsi(headers));
    if (log.isDebugEnabled())
        logDebug(log, L"Parsing form parts from %d bytes of post data", static_cast<long>(data.size()));
    if (boundary.empty()) {
        logWarn(log, L"Unable to parse multipart form:  no boundary specified.");
        return;
    }
    const std::string delimiter = "--" + boundary;
    // Besides ending early, this keeps the subtraction of the delimiter's length from end, further
    // down, inside the buffer.
    if (data.size() < delimiter.size())
        return;
    const char* const begin = data.data();
    const char* const end = begin + data.size();
    const char* first = RequestUtils::find(begin, delimiter, end);
    if (!first)
        return;
    // Whatever precedes the first delimiter is dropped.
    const char* position = first + delimiter.size();
    while (position < end) {
        const char* next = RequestUtils::find(position, delimiter, end);
        if (!next)
            break;
        if (log.isDebugEnabled())
            logDebug(log, L"Found part boundary at %d", static_cast<long>(next - begin));
        // The CR LF before a delimiter belongs to it, not to the part.
        const char* partEnd = next - position >= 2 ? next - 2 : position;
        items.push_back(std::make_unique<FormPartItem>(
            document, std::string_view(position, static_cast<std::size_t>(partEnd - position))));
        position = next + delimiter.size();
        // Too little is left here to hold another delimiter with content before it. A longer tail,
        // such as "--" and CR LF behind a short delimiter, leaves through the failed search above
        // instead.
        if (position >= end - delimiter.size())
            break;
    }
}

// Rebuilds at most two lines, Referer before Content-Type, with the names spelled as in the
// constants however the browser wrote them. A line feed stands between the two but not at the end;
// the result is empty when neither header has a value.
std::wstring Request::recordedHeaders(std::wstring_view raw)
{
    std::wstring headers;
    if (const auto referer = headerValue(raw, REFERER); referer && !referer->empty())
        headers = std::wstring(REFERER) + L": " + *referer;
    if (const auto type = headerValue(raw, CONTENT_TYPE); type && !type->empty()) {
        if (!headers.empty())
            headers += L"\n";
        headers += std::wstring(CONTENT_TYPE) + L": " + *type;
    }
    return headers;
}

} // namespace ostrel
