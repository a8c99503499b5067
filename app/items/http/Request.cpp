/*
 * Keeps a request's address, form settings and play settings, and turns them into a URL, an
 * encoded parameter list, XML for the export and a record in the archive. One property table
 * drives the archive and most of the exported fields; serializePayload runs it after the playable
 * payload, and its custom rows call back into the serialize and skip methods below. The text
 * getters pass through variable expansion, on which the URL, port and parameter list build. Rarely
 * set fields live in a separate part reached through rare() and setRare. Whether a request counts
 * as GET or POST is worked out from its headers, default method and direct child parameters.
 */
#include "app/items/http/Request.h"
#include "core/model/PropertyFields.h"

#include "app/items/http/HttpItemFormat.h"
#include "app/items/http/Parameter.h"
#include "core/browser/FrameStack.h"
#include "core/browser/RequestUtils.h"
#include "core/archive/CXArchive.h"
#include "base/CodePage.h"
#include "base/Logging.h"
#include "core/model/ExactCast.h"
#include "core/model/ScriptDocument.h"
#include "core/model/Variable.h"
#include "core/model/WrittenFormat.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/trim.hpp>

namespace ostrel {

using namespace std::string_view_literals;

// SCHEMA is the number the table's schema gates are compared with, so a newly archived field needs
// a higher SCHEMA and a gate of that number; otherwise older files would be read as if they held
// it.
OSTREL_IMPLEMENT_SERIAL(Request, "Request", Request::SCHEMA | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

log4cpp::Category& Request::log = logCategory("Request");

namespace {
// Files after these versions hold the expected navigation count and the label.
constexpr int NAVIGATION_COUNT_VERSION = 20102;
constexpr int LABEL_VERSION = 20400;
constexpr std::wstring_view JAVASCRIPT = L"javascript";
// Indexed by ExecutionMode, so the order here must match the enum values 0, 1 and 2.
const wchar_t* const MODE_NAMES[] = { L"window", L"xhr", L"redirect" };
// Room in a built URL beyond its parts: the separator and a variable's value longer than its reference.
constexpr std::size_t REQUEST_URL_ROOM = 32;
} // namespace

Request::Request() { propertyTable().declare(); }

Request::Request(ScriptDocument* document)
    : Playable(document)
{
    propertyTable().declare();
}

Request::~Request() = default;

void Request::setTargetFrame(const std::wstring& frame) { setRare<&Rare::targetFrame>(frame); }

void Request::setResource(const std::wstring& resource) { setRare<&Rare::resource>(resource); }

void Request::setLabel(const std::wstring& label) { setRare<&Rare::label>(label); }

void Request::setMultipartBoundary(const std::wstring& boundary) { setRare<&Rare::multipartBoundary>(boundary); }

void Request::setFormCharset(const std::wstring& charset) { setRare<&Rare::formCharset>(charset); }

void Request::setLenientSubrequestCount(bool lenient) { setRare<&Rare::lenientSubrequestCount>(lenient); }

// A size of 0 by 0 equals the defaults and so does not by itself cause the rare part to be made.
void Request::setNewWindowSize(std::int32_t width, std::int32_t height)
{
    setRare<&Rare::newWindowWidth>(width);
    setRare<&Rare::newWindowHeight>(height);
}

void Request::setOpener(std::shared_ptr<FrameStack> opener) { setRare<&Rare::opener>(std::move(opener)); }

const PropertyTable<Request>& Request::propertyTable()
{
    using P = ItemProperty<Request>;
    // The order of the rows is the order of the data in the archive, so rows must not be moved and
    // a new archived row needs a gate. For example, a file of schema 3 holds the headers and the
    // multipart boundary, but reading skips the window sizes, gated at 4. Rows made with
    // archived() keep the place of data that is not a plain field.
    static const P properties[] = {
        P(L"host", &Request::m_host, L"host"),
        P(L"path", &Request::m_path, L"").xml(L"Path", XmlWrite::Always, 1),
        P::archived(&Request::serializePostData),
        P(L"protocol", &Request::m_protocol, L"http").xml(L"Protocol", XmlWrite::Always, 0),
        P::archived(&Request::skipQueryString),
        P(L"resource", &Request::rareField<&Rare::resource>, L""),
        P(L"targetFrame", &Request::rareField<&Rare::targetFrame>, L""),
        P::archived(&Request::serializeActive),
        P::archived(&Request::skipNavigationCount).since(FormatGate::DocumentVersion, NAVIGATION_COUNT_VERSION),
        P(L"label", &Request::rareField<&Rare::label>, L"")
            .since(FormatGate::DocumentVersion, LABEL_VERSION)
            .xml(L"Label", XmlWrite::Always, 2),
        P(L"headers", &Request::m_headers, L"").since(FormatGate::Schema, 2),
        P(L"multipartBoundary", &Request::rareField<&Rare::multipartBoundary>, L"").since(FormatGate::Schema, 3),
        P(L"newWindowWidth", &Request::rareField<&Rare::newWindowWidth>, 0).since(FormatGate::Schema, 4),
        P(L"newWindowHeight", &Request::rareField<&Rare::newWindowHeight>, 0).since(FormatGate::Schema, 4),
        P::archived(&Request::serializeOpener),
        P::archived(&Request::serializeLenientSubrequestCount).since(FormatGate::Schema, 6),
        P(L"formCharset", &Request::rareField<&Rare::formCharset>, L"").since(FormatGate::Schema, 7),
        // Stored as "method" by serializeMethod; older files hold it as post data, read before.
        P(L"defaultMethod", &Request::m_defaultMethod, METHOD_GET).notArchived(),
        P::archived(&Request::serializeMethod).since(FormatGate::Schema, 8),
        // Requests of older files waited for their sub-requests.
        P(L"waitForSubRequests", &Request::m_waitForSubRequests, false)
            .since(FormatGate::Schema, 9)
            .olderFilesMean(true),
        P(L"executionMode", &Request::m_executionMode, MODE_WINDOW).since(FormatGate::Schema, 10),
        P(L"tag", &Request::rareField<&Rare::tag>, L"").notArchived(),
    };
    // Function-local statics are built once, on the first call, so the table is ready even for a
    // request made during static initialisation.
    static const PropertyTable<Request> table(L"Request", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(Request)

std::wstring Request::expand(const std::wstring& text, Substitute substitute) const
{
    // A request without a document has no variables to look up and gives its text back unexpanded.
    ScriptDocument* document = getDocument();
    return substitute == Substitute::Yes && document ? document->expandVariables(text) : text;
}

std::wstring Request::getHost(Substitute substitute) const { return expand(m_host, substitute); }
std::wstring Request::getPath(Substitute substitute) const { return expand(m_path, substitute); }
std::wstring Request::getProtocol(Substitute substitute) const { return expand(m_protocol, substitute); }
std::wstring Request::getLabel(Substitute substitute) const { return expand(rare().label, substitute); }

// Expansion comes first, so a port that is part of a variable's value is already in the text when
// the port is cut off.
std::wstring Request::getHostNoPort(Substitute substitute) const
{
    return RequestUtils::getHostNoPort(getHost(substitute));
}

bool Request::isMultipart() const
{
    // Splits the headers at line ends and semicolons, so "Content-Type: multipart/form-data;
    // boundary=x" gives the token "CONTENT-TYPE: MULTIPART/FORM-DATA", which matches, and a
    // separate one for the boundary. Upper case makes the test independent of the spelling.
    std::size_t start = 0;
    // The bound includes the size itself: substr accepts that position and returns an empty token,
    // after which start lies beyond the end and the loop stops. Empty headers thus take one
    // harmless turn.
    while (start <= m_headers.size()) {
        std::size_t end = m_headers.find_first_of(L"\r\n;"sv, start);
        if (end == std::wstring::npos)
            end = m_headers.size();
        const std::wstring token = boost::to_upper_copy(m_headers.substr(start, end - start));
        if (token.starts_with(L"CONTENT-TYPE:"sv) && token.find(L"MULTIPART"sv) != std::wstring::npos)
            return true;
        start = end + 1;
    }
    return false;
}

bool Request::hasPostParameters() const
{
    if (m_defaultMethod == METHOD_POST)
        return true;
    // Reached when the default method is not POST, so a child with METHOD_DEFAULT cannot mean the
    // body here and needs no test of its own.
    for (const auto& child : getSubItems())
        if (const auto* parameter = exactCast<Parameter>(child.get());
            parameter && parameter->getMethod() == METHOD_POST)
            return true;
    return false;
}

std::wstring Request::getMethodName() const { return isMultipart() || hasPostParameters() ? L"POST" : L"GET"; }

int Request::getPort() const
{
    // Protocol and host are both read expanded, so the answer reflects the variables' current
    // values. With https, "shop:8080" gives 8080 and "shop" gives 443.
    const int defaultPort = boost::to_upper_copy(getProtocol()) == L"HTTPS" ? 443 : 80;
    const std::wstring host = getHost();
    const std::size_t colon = host.find(L':');
    if (colon == std::wstring::npos)
        return defaultPort;
    const std::wstring text = host.substr(colon + 1);
    // stoi throws when the text does not start with a number, as with nothing after the colon, and
    // when the number does not fit an int. Both end in the warning and the protocol's default
    // port.
    try {
        std::size_t used = 0;
        const int port = std::stoi(text, &used, 10);
        if (used > 0)
            return port;
    } catch (const std::exception&) {
        // not a number: as below
    }
    logWarn(log, L"Ouch! could not decode port %s", text);
    return defaultPort;
}

std::string Request::getParameterString(std::int32_t method) const
{
    // A browser encodes a form's fields in the form's charset whichever way the form is sent,
    // names as well as values (none given: the ANSI code page).
    const std::wstring& charset = getFormCharset();
    if (method != METHOD_POST && method != METHOD_GET)
        logWarn(log, L"Unknown method %d requested in playback.  Defaulting to GET", static_cast<long>(method));
    ScriptDocument* document = getDocument();
    const auto expanded
        = [document](const std::wstring& text) { return document ? document->expandVariables(text) : text; };
    std::string result;
    bool first = true;
    for (const auto& child : getSubItems()) {
        const auto* parameter = exactCast<Parameter>(child.get());
        if (!parameter)
            continue;
        // A parameter with method 0 follows the request: with a default method of POST it goes
        // into the body and stays out of the query string.
        const std::int32_t own = parameter->getMethod();
        if (own != method && !(own == 0 && m_defaultMethod == method))
            continue;
        if (!first)
            result += '&';
        // A flag rather than a test for an empty result: a parameter with an empty name, no value
        // and no "=" adds nothing, yet the next one still needs its "&".
        first = false;
        const std::string value = RequestUtils::URLencode(expanded(parameter->getValue()), charset);
        result += RequestUtils::URLencode(expanded(parameter->getName()), charset);
        // The value is tested after expansion, so a reference that expands to nothing counts as
        // empty. Parameters a with value 1 and b with an empty value and the flag off give
        // "a=1&b"; with the flag on they give "a=1&b=".
        if (parameter->isSendEquals() || !value.empty())
            result += '=' + value;
    }
    return result;
}

void Request::appendExpanded(std::wstring& out, const std::wstring& text, Substitute substitute) const
{
    // Text without a reference expands to itself: it goes in as it is, without a copy.
    if (substitute == Substitute::Yes && text.find(L"${"sv) != std::wstring::npos)
        out += expand(text, substitute);
    else
        out += text;
}

void Request::appendHostAndPath(std::wstring& out, Substitute substitute) const
{
    // Counts the unexpanded lengths, which is exact when neither part holds a reference.
    out.reserve(out.size() + m_host.size() + m_path.size());
    appendExpanded(out, m_host, substitute);
    appendExpanded(out, m_path, substitute);
}

std::wstring Request::getUrl(Substitute substitute) const
{
    // Built in one string: played for every request, the parts' copies cost more than the rest.
    std::wstring url;
    url.reserve(m_protocol.size() + m_host.size() + m_path.size() + REQUEST_URL_ROOM);
    appendExpanded(url, m_protocol, substitute);
    // A script address takes a bare colon, giving "javascript:" followed by host and path; other
    // protocols take "://". With an empty protocol the URL starts directly at the host.
    if (m_protocol == JAVASCRIPT)
        url += L':';
    else if (!m_protocol.empty())
        url += L"://";
    appendExpanded(url, m_host, substitute);
    appendExpanded(url, m_path, substitute);
    if (const std::string query = getQueryString(); !query.empty()) {
        url += L'?';
        url += ansiToWide(query);
    }
    return url;
}

bool Request::linkTo(Variable& variable)
{
    // Stops at the first field that reports a link, so host goes before protocol and protocol
    // before path, and the later fields are left untouched in that call.
    return variable.link(m_host) || variable.link(m_protocol) || variable.linkIn(m_path);
}

std::wstring Request::headersToXml() const
{
    std::wstring xml;
    std::size_t start = 0;
    while (start < m_headers.size()) {
        // The last line may lack a line feed; find then returns npos, and the minimum turns it
        // into the end of the text.
        const std::size_t end = std::min(m_headers.find(L'\n', start), m_headers.size());
        if (end == start) { // runs of line feeds give no empty pieces
            ++start;
            continue;
        }
        const std::wstring piece = boost::trim_copy(m_headers.substr(start, end - start));
        start = end + 1;
        if (piece.empty())
            break; // a line of blanks ends the headers
        const std::size_t colon = piece.find(L':');
        if (colon == std::wstring::npos) {
            logWarn(log, L"No colon found in header %s - skipping export", piece);
            continue;
        }
        std::wstring name = boost::trim_copy(piece.substr(0, colon));
        std::wstring value = boost::trim_copy(piece.substr(colon + 1));
        // Replaced after splitting and trimming, since both parts are put straight into markup,
        // the name inside a quoted attribute.
        RequestUtils::replaceXmlEntities(name);
        RequestUtils::replaceXmlEntities(value);
        xml += format(L"<Header name='%s'>%s</Header>\n", name, value);
    }
    return xml;
}

std::wstring Request::toXml() const
{
    // The mode can come from a file or a setter as a plain integer, so it is checked before it
    // indexes the names; a value outside the range exports an empty mode.
    const std::wstring mode = m_executionMode >= MODE_WINDOW && m_executionMode <= MODE_REDIRECT
        ? std::wstring(MODE_NAMES[m_executionMode])
        : std::wstring();
    // A port given by a variable is exported as the reference itself: "shop:${port}" yields
    // "${port}". In other cases getPort supplies a number, from the expanded host or the
    // protocol's default.
    const std::size_t variablePort = m_host.find(L":${");
    const std::wstring port
        = variablePort != std::wstring::npos ? m_host.substr(m_host.find(L':') + 1) : std::to_wstring(getPort());
    return Playable::toXml() + propertyTable().toXml(*this) + toXmlElement(L"Method", getMethodName())
        + toXmlElement(L"Host", getHostNoPort(Substitute::No)) + toXmlElement(L"Mode", mode)
        + toXmlElement(L"Port", port) + headersToXml();
}

void Request::serializePayload(CXArchive& archive, unsigned version)
{
    // Taken before the playable payload: the execution records it reads leave their own schema.
    ArchivedFormat format = archivedFormat(archive, version, s_runtimeClass);
    if (archive.isLoading())
        format.documentVersion = loadedDocumentVersion(getDocument());
    // The playable payload precedes the table's data in the archive, so loading and storing must
    // keep this order.
    Playable::serializePayload(archive, version);
    propertyTable().archive(*this, archive, format);
    if (archive.isLoading())
        setModified(getId());
}

void Request::serializePostData(CXArchive& archive, const ArchivedFormat& archived)
{
    // The post data has a place in the archive only below schema 7. All that matters there is
    // whether it is empty: storing writes a marker for POST, and loading turns any text into
    // METHOD_POST and drops the text.
    if (archived.schema >= 7)
        return;
    const bool storing = archive.isStoring();
    std::wstring postData = storing && m_defaultMethod == METHOD_POST ? L"posted" : L"";
    archiveValue(archive, L"postData", postData);
    if (!storing)
        m_defaultMethod = postData.empty() ? METHOD_GET : METHOD_POST;
}

void Request::skipQueryString(CXArchive& archive, const ArchivedFormat& archived)
{
    if (archived.schema >= 7)
        return;
    // Read and dropped, because the value still occupies its place in older files and the fields
    // after it would otherwise be read from the wrong position. Storing in such a schema writes an
    // empty string.
    std::wstring queryString;
    archiveValue(archive, L"queryString", queryString);
}

void Request::serializeActive(CXArchive& archive)
{
    // The XML form leaves out a zero: a missing element is a sub-request.
    std::uint32_t active = archive.isStoring() && m_active ? 1 : 0;
    archiveValue(archive, L"isActive", active);
    // A loaded value other than 1 means inactive; when storing, this assigns the flag the value it
    // already had.
    m_active = active == 1;
}

void Request::skipNavigationCount(CXArchive& archive)
{
    // The count is no longer kept: loading discards it and storing writes zero to hold its place.
    std::int32_t expectedNavigationCount = 0;
    archiveValue(archive, L"expectedNavigationCount", expectedNavigationCount);
}

void Request::serializeOpener(CXArchive& archive, const ArchivedFormat& archived)
{
    if (archived.schema < 5) {
        // Files without the opener mean a lenient sub-request count.
        if (archive.isLoading())
            setLenientSubrequestCount(true);
        return;
    }
    if (archive.isStoring()) {
        archive.out(rare().opener);
        return;
    }
    // The archive hands over sole ownership, which setOpener turns into the shared ownership the
    // field uses.
    std::unique_ptr<FrameStack> opener;
    archive.in(opener);
    setOpener(std::move(opener));
}

void Request::serializeLenientSubrequestCount(CXArchive& archive)
{
    // The getter returns a copy from the rare part, so the archive works on a local and only
    // loading writes it back.
    bool lenient = getLenientSubrequestCount();
    archiveValue(archive, L"lenientSubrequestCount", lenient);
    if (archive.isLoading())
        setLenientSubrequestCount(lenient);
}

// Writes the same field as the table's defaultMethod row, which is marked as not archived so that
// the value is not stored twice.
void Request::serializeMethod(CXArchive& archive) { archiveValue(archive, L"method", m_defaultMethod); }

} // namespace ostrel
