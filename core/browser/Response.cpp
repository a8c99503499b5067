#include "core/browser/Response.h"
#include "core/model/WrittenFormat.h"

#include "core/browser/BrowseContext.h"
#include "core/browser/Browser.h"
#include "core/browser/BrowserElements.h"
#include "core/engine/Playable.h"
#include "core/engine/ResponseError.h"
#include "core/archive/CXArchive.h"
#include "base/CodePage.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/ScriptDocument.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <typeinfo>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(Response, "Response", Response::SCHEMA | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

log4cpp::Category& Response::log = logCategory("Response");

namespace {
constexpr std::wstring_view RECORDING_PASSIVE = L"Recording response for passive navigation with %d XHRs";
constexpr std::wstring_view FOUND_MAIN_URL = L"Found match for main url in request cache: 0x%x";
constexpr std::wstring_view RECORDING_NON_PASSIVE = L"Recording non-Passive response";
constexpr std::wstring_view NO_RESPONSE_DATA = L"Unable to get response data: %s";

constexpr std::wstring_view P_TIME_MS = L"timeMs";
constexpr std::wstring_view P_SIZE = L"size";
constexpr std::wstring_view P_TOTAL_SIZE = L"totalSize";
constexpr std::wstring_view P_ERROR_FLAG = L"errorFlag";
constexpr std::wstring_view P_ERROR_CODE = L"errorCode";
constexpr std::wstring_view P_TIME_STAMP = L"timeStamp";
constexpr std::wstring_view P_LOG_CONTENT = L"logContent";
constexpr std::wstring_view P_ENCODED_CONTENT = L"encodedContent";
constexpr std::wstring_view P_CONTENT = L"content";

constexpr std::wstring_view X_TIME_STAMP = L"TimeStamp";
constexpr std::wstring_view X_ERROR_FLAG = L"ErrorFlag";
constexpr std::wstring_view X_ERROR_CODE = L"ErrorCode";
constexpr std::wstring_view X_SIZE = L"Size";
constexpr std::wstring_view X_TOTAL_SIZE = L"TotalSize";
constexpr std::wstring_view X_CONTENT = L"Content";
constexpr std::wstring_view X_LOG_SECTION = L"LogSection";

// Error codes from here on are written in hexadecimal (they are system codes, not HTTP statuses).
constexpr std::uint32_t HEX_ERROR_CODE_FROM = 1000;

std::once_flag s_declared;

std::int32_t sizeOf(std::size_t bytes) { return static_cast<std::int32_t>(std::min<std::size_t>(bytes, INT32_MAX)); }

// The response's own copy of an error of the browse. Errors are copied member by member: a copy
// through the archive held the URL (megabytes when a generated address failed) three times over
// at once, four bytes a character, and read a play context back in the form of the file the
// document came from, not the one it was written in. Any other item is cloned.
std::unique_ptr<ScriptItem> copyOf(const ScriptItem& item, ScriptDocument* document)
{
    if (typeid(item) != typeid(ResponseError))
        return item.clone(document);
    auto copy = std::make_unique<ResponseError>(
        document ? document : item.getDocument(), static_cast<const ResponseError&>(item));
    for (const auto& child : item.getSubItems())
        if (auto childCopy = copyOf(*child, document))
            copy->addItem(std::move(childCopy));
    return copy;
}
} // namespace

Response::Response()
    : Summarizable(this)
{
    declareProperties();
}

Response::Response(ScriptDocument* document, BrowseContext& context)
    : ScriptItem(document)
    , Summarizable(this)
    , m_size(-1)
    , m_totalSize(-1)
    , m_timeStamp(std::time(nullptr))
{
    declareProperties();
    if (context.isPassive())
        recordPassive(context);
    else
        recordPage(context);
    m_errorFlag = context.getErrorFlag() ? -1 : 0;
    m_errorCode = context.getErrorCode();
    m_timeMs = static_cast<std::int32_t>(context.getDurationMs());
    resetSummary();
    adoptItems(context);
    m_logContent = context.getLogContent();
}

Response::Response(ScriptDocument* document, std::string content, std::int32_t timeMs)
    : ScriptItem(document)
    , Summarizable(this)
    , m_size(sizeOf(content.size()))
    , m_content(std::make_shared<const std::string>(std::move(content)))
    , m_timeMs(timeMs)
    , m_totalSize(-1)
    , m_timeStamp(std::time(nullptr))
{
    declareProperties();
}

Response::Response(ScriptDocument* document, const Response& other)
    : ScriptItem(document)
    , Summarizable(this)
    , m_size(other.m_size)
    , m_errorFlag(other.m_errorFlag)
    , m_content(other.m_content)
    , m_timeMs(other.m_timeMs)
    , m_totalSize(other.m_totalSize)
    , m_encodedContent(other.m_encodedContent)
    , m_logContent(other.m_logContent)
    , m_errorCode(other.m_errorCode)
    , m_timeStamp(other.m_timeStamp)
{
    declareProperties();
    getSummary() = other.getSummary();
}

Response::~Response() = default;

void Response::declareProperties()
{
    std::call_once(s_declared, [this] {
        registerItemType(CLASS_NAME);
        registerProperty(CLASS_NAME, P_TIME_MS, PropertyType::Long, &Response::m_timeMs);
        registerProperty(CLASS_NAME, P_SIZE, PropertyType::Long, &Response::m_size);
        registerProperty(CLASS_NAME, P_TOTAL_SIZE, PropertyType::Long, &Response::m_totalSize);
        registerProperty(CLASS_NAME, P_ERROR_FLAG, &Response::m_errorFlag);
        registerProperty(CLASS_NAME, P_ERROR_CODE, &Response::m_errorCode);
        registerProperty(CLASS_NAME, P_TIME_STAMP, &Response::m_timeStamp);
        registerProperty(CLASS_NAME, P_LOG_CONTENT, &Response::m_logContent);
        registerProperty(CLASS_NAME, P_ENCODED_CONTENT, &Response::m_encodedContent);
    });
}

void Response::recordPassive(BrowseContext& context)
{
    const auto& xhrs = context.getXMLHttpRequests();
    logDebug(log, RECORDING_PASSIVE, xhrs.size());
    std::optional<RequestInfoUrlMatch> match;
    if (!xhrs.empty())
        match.emplace(xhrs.front().getUrl());
    bool found = false;
    std::int64_t total = 0;
    for (const RequestInfo::Ptr& record : *context.getRequests()) {
        if (!record)
            continue;
        if (!found && match && (*match)(record)) {
            found = true;
            logDebug(log, FOUND_MAIN_URL, static_cast<const void*>(record.get()));
            setContent(record->getContentAsString());
            m_size = sizeOf(record->content.size());
        }
        total += static_cast<std::int64_t>(record->content.size());
    }
    m_totalSize = static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
}

void Response::recordPage(BrowseContext& context)
{
    logDebug(log, RECORDING_NON_PASSIVE);
    Browser* browser = context.getBrowser();
    if (!browser)
        return;
    try {
        const std::shared_ptr<BrowserElements> elements = browser->getBrowserElements();
        if (!elements)
            return;
        const BrowserElements* node = elements.get();
        if (const std::wstring& target = context.getInitialNavigation().getTargetFrame(); !target.empty())
            if (const BrowserElements* frame = elements->findChildFrame(target))
                node = frame;
        setContent(node->getSharedContent());
        m_size = node->getSize();
        // FIXME: add the last download size of each download handler item in
        // context.getDownloads() once those items exist.
        m_totalSize = node->getTotalSize();
    } catch (const GenericException& e) {
        logWarn(log, NO_RESPONSE_DATA, e.getMessage());
    }
}

void Response::adoptItems(BrowseContext& context)
{
    for (const auto& error : context.getErrors()) {
        if (auto copy = copyOf(*error, getDocument())) {
            const long id = copy->getId();
            addItem(std::move(copy));
            getSummary().warning(id);
        }
    }
    // A message box answered during the browse counts as played: its copy gets a record that is
    // up (when tracing makes records at all).
    for (const auto& message : context.getMessages()) {
        auto copy = message->clone(getDocument());
        if (!copy)
            continue;
        if (auto* playable = dynamic_cast<Playable*>(addItem(std::move(copy))))
            if (ExecutionContext* record = playable->createExecutionRecord())
                record->setStatus(ExecutionContext::UP);
    }
}

void Response::setContent(std::string content)
{
    m_content = std::make_shared<const std::string>(std::move(content));
    updateEncodedContentFlag();
}

void Response::setContent(std::shared_ptr<const std::string> content)
{
    m_content = content ? std::move(content) : std::make_shared<const std::string>();
    updateEncodedContentFlag();
}

void Response::setTimeMs(std::int32_t timeMs)
{
    m_timeMs = timeMs;
    resetSummary();
}

void Response::setErrorFlag(bool error)
{
    m_errorFlag = error ? -1 : 0;
    resetSummary();
}

void Response::resetSummary()
{
    Summary& summary = getSummary();
    summary.clear();
    summary.played(m_timeMs, m_errorFlag == 0);
}

bool Response::isEncoded(std::string_view content)
{
    // Every byte is looked at: a body whose first zero byte comes before its first other control
    // byte (a JPEG: FF D8 FF E0 00 10) is binary all the same, and text form could not carry it.
    const auto control = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 31 && byte != 9 && byte != 10 && byte != 13;
    };
    // Every response of a load test passes here: eight bytes at a time, a word without a byte
    // below 31 (most words of a text page) is passed over at once. (word - 31 in each byte) has a
    // byte's high bit on where that byte is below 31 and not itself 0x80 or above; a borrow can
    // only mark bytes above a marked one, so "none marked" is exact.
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= content.size(); at += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, content.data() + at, sizeof word);
        if (((word - ONES * 31) & ~word & HIGH_BITS) == 0)
            continue;
        if (std::any_of(content.begin() + static_cast<std::ptrdiff_t>(at),
                content.begin() + static_cast<std::ptrdiff_t>(at + sizeof word), control))
            return true;
    }
    return std::any_of(content.begin() + static_cast<std::ptrdiff_t>(at), content.end(), control);
}

std::wstring Response::getProperty(std::wstring_view name) const
{
    if (name == P_CONTENT)
        return ansiToWide(*m_content);
    return ScriptItem::getProperty(name);
}

void Response::Serialize(CXArchive& archive)
{
    // Taken before the payload: objects read inside it (the summary) may leave their own schema.
    const std::uint32_t schema = archive.isLoading() ? archive.getObjectSchema() : SCHEMA;
    ScriptItem::Serialize(archive);
    // A store writes the current layout (or the one a test forces), whatever file the document
    // was read from: the header it goes under is the current one.
    ScriptDocument* document = getDocument();
    int version = writtenDocumentVersion();
    if (archive.isLoading())
        version = document && document->getVersion() > 0 ? document->getVersion() : VERSION_CURRENT;
    serializeFields(archive, schema == CXArchive::NO_SCHEMA ? SCHEMA : schema, version);
}

void Response::serializeFields(CXArchive& archive, std::uint32_t schema, int version)
{
    if (archive.isStoring()) {
        // The same version gates as reading, so files of a forced older version read back.
        archive.out(P_TIME_MS, m_timeMs).out(P_SIZE, m_size).out(P_ENCODED_CONTENT, m_encodedContent);
        if (version > VERSION_CONTENT) {
            if (m_encodedContent)
                archive.out(P_CONTENT, std::vector<std::uint8_t>(m_content->begin(), m_content->end()));
            else
                archive.out(P_CONTENT, ansiToWide(*m_content));
        }
        archive.out(P_TOTAL_SIZE, m_totalSize);
        if (version > VERSION_ERROR)
            archive.out(P_ERROR_FLAG, m_errorFlag).out(P_ERROR_CODE, m_errorCode);
        if (version > VERSION_TIME_STAMP)
            archive.out(P_TIME_STAMP, CTime::fromTimeT(m_timeStamp));
        archive.out(P_LOG_CONTENT, m_logContent);
        return;
    }
    archive.in(P_TIME_MS, m_timeMs).in(P_SIZE, m_size);
    if (schema > 2)
        archive.in(P_ENCODED_CONTENT, m_encodedContent);
    if (version > VERSION_CONTENT) {
        if (m_encodedContent) {
            std::vector<std::uint8_t> bytes;
            archive.in(P_CONTENT, bytes);
            m_content = std::make_shared<const std::string>(bytes.begin(), bytes.end());
        } else {
            std::wstring text;
            archive.in(P_CONTENT, text);
            m_content = std::make_shared<const std::string>(wideToAnsi(text));
        }
        if (schema < 3)
            updateEncodedContentFlag();
    }
    archive.in(P_TOTAL_SIZE, m_totalSize);
    if (version > VERSION_ERROR)
        archive.in(P_ERROR_FLAG, m_errorFlag).in(P_ERROR_CODE, m_errorCode);
    if (version > VERSION_TIME_STAMP) {
        CTime stamp;
        archive.in(P_TIME_STAMP, stamp);
        m_timeStamp = stamp.toTimeT();
    }
    if (schema > 1)
        archive.in(P_LOG_CONTENT, m_logContent);
    resetSummary();
}

std::wstring Response::contentForXml(std::string_view content)
{
    std::wstring text;
    text.reserve(content.size());
    for (const char c : content) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x20 && byte <= 0x7F) || byte == 9 || byte == 10 || byte == 13)
            text += static_cast<wchar_t>(byte);
        else
            text += format(L"&#x%02x;", byte);
    }
    return text;
}

std::wstring Response::toXml() const
{
    std::wstring xml = ScriptItem::toXml();
    xml += toXmlTimeElement(X_TIME_STAMP, m_timeStamp);
    xml += toXmlElement(X_ERROR_FLAG, static_cast<long>(m_errorFlag));
    xml += toXmlElement(
        X_ERROR_CODE, m_errorCode < HEX_ERROR_CODE_FROM ? format(L"%u", m_errorCode) : format(L"0x%x", m_errorCode));
    xml += toXmlElement(X_SIZE, static_cast<long>(m_size));
    xml += toXmlElement(X_TOTAL_SIZE, static_cast<long>(m_totalSize));
    // The markers are escaped like any other text ("&amp;#x1f;"): a character reference to a
    // control character would make the export malformed XML, and the reports show the marker.
    xml += toXmlElement(X_CONTENT, contentForXml(*m_content));
    xml += toXmlElement(X_LOG_SECTION, m_logContent);
    return xml;
}

} // namespace ostrel
