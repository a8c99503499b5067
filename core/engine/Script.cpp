#include "core/engine/Script.h"

#include "core/archive/CXArchive.h"
#include "base/Logging.h"
#include "core/model/RegexUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/model/WrittenFormat.h"
#include "core/model/XmlText.h"

#include <boost/algorithm/string/trim.hpp>

#include <array>
#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(Script, "Script", 3 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

log4cpp::Category& Script::log = logCategory("Script");

namespace {
// The recorded request headers a script keeps, in this order.
constexpr std::array<std::wstring_view, 3> DEFAULT_HEADER_PATTERNS { L"(User-Agent:[ \t]*[^\r\n]*)",
    L"(Accept:[ \t]*[^\r\n]*)", L"(Accept-Language:[ \t]*[^\r\n]*)" };
// Files after this version code hold the default headers; from the second on the name as well.
constexpr int HEADERS_AFTER_VERSION = 30025;
constexpr int NAMES_FROM_VERSION = 30108;
} // namespace

Script::Script()
    : Summarizable(this)
{
    declareProperties();
}

Script::Script(ScriptDocument* document)
    : ScriptItem(document)
    , Summarizable(this)
{
    declareProperties();
}

Script::~Script() = default;

void Script::declareProperties()
{
    static std::once_flag once;
    std::call_once(once, [this] {
        registerItemType(L"Script");
        registerProperty(L"Script", L"itemName", static_cast<std::wstring Script::*>(&Script::m_itemName));
        registerProperty(L"Script", L"documentation", static_cast<std::wstring Script::*>(&Script::m_documentation));
    });
}

void Script::setDefaultHeaders(std::wstring_view headers)
{
    m_defaultHeaders.clear();
    for (const std::wstring_view pattern : DEFAULT_HEADER_PATTERNS) {
        std::wstring line;
        if (MiscUtils::extract(headers, MiscUtils::compileRegex(pattern), line))
            m_defaultHeaders += line + L"\r\n";
    }
    logInfo(log, L"Set default script headers to %s", m_defaultHeaders);
}

std::wstring Script::toXml() const
{
    std::wstring xml;
    std::size_t start = 0;
    while (start <= m_defaultHeaders.size()) {
        const std::size_t end = m_defaultHeaders.find(L'\n', start);
        const std::wstring piece = boost::algorithm::trim_copy(
            m_defaultHeaders.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (piece.empty())
            break;
        const std::size_t colon = piece.find(L':');
        if (colon == std::wstring::npos) {
            logWarn(log, L"No colon found in header %s - skipping export", piece);
        } else {
            const std::wstring name = boost::algorithm::trim_copy(piece.substr(0, colon));
            const std::wstring value = boost::algorithm::trim_copy(piece.substr(colon + 1));
            xml += format(L"<Header name='%s'>%s</Header>\n", replaceXmlEntities(name), replaceXmlEntities(value));
        }
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    return xml;
}

void Script::serializePayload(CXArchive& archive, unsigned /*version*/)
{
    // The store half writes what a file of the written document version holds (the current one
    // unless a test forces an older one).
    const int version = archive.isStoring() ? writtenDocumentVersion()
        : getDocument()                     ? getDocument()->getVersion()
                                            : WrittenFormat::CURRENT_DOCUMENT_VERSION;
    if (version > HEADERS_AFTER_VERSION) {
        if (archive.isStoring())
            archive.out(L"defaultHeaders", m_defaultHeaders);
        else
            archive.in(L"defaultHeaders", m_defaultHeaders);
    }
    if (version >= NAMES_FROM_VERSION) {
        archive.isStoring() ? out(archive, L"itemName") : in(archive, L"itemName");
        archive.isStoring() ? out(archive, L"documentation") : in(archive, L"documentation");
    }
}

} // namespace ostrel
