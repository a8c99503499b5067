/*
 * Keeps the script's default request headers and moves them between three forms: raw recorded
 * text, the stored string and XML. setDefaultHeaders reduces the raw text to a few lines ending in
 * CR LF, and toXml relies on that layout when it splits them again. The archive takes the string
 * as it is, while the name and documentation are stored through the property table without being
 * exported by toXml.
 */
#include "core/engine/Script.h"
#include "core/model/PropertyFields.h"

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
// Files from this version code on hold the default headers; from the second on the name as well.
constexpr int HEADERS_FROM_VERSION = 30026;
constexpr int NAMES_FROM_VERSION = 30108;
} // namespace

Script::Script()
    : Summarizable(this)
{
    propertyTable().declare();
}

Script::Script(ScriptDocument* document)
    : ScriptItem(document)
    , Summarizable(this)
{
    propertyTable().declare();
}

Script::~Script() = default;

const PropertyTable<Script>& Script::propertyTable()
{
    using P = ItemProperty<Script>;
    // The gates compare the document version, not the class schema. A file of version 30050 holds
    // the headers but neither text, since those start at 30108. Rows are read in this order, so it
    // must not change.
    static const P properties[] = {
        P::archived(&Script::serializeDefaultHeaders).since(FormatGate::DocumentVersion, HEADERS_FROM_VERSION),
        P(L"itemName", &Script::textField<&Texts::itemName, Script>, L"")
            .since(FormatGate::DocumentVersion, NAMES_FROM_VERSION),
        P(L"documentation", &Script::textField<&Texts::documentation, Script>, L"")
            .since(FormatGate::DocumentVersion, NAMES_FROM_VERSION),
    };
    static const PropertyTable<Script> table(L"Script", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(Script)

void Script::setDefaultHeaders(std::wstring_view headers)
{
    // The old headers go even if the new text contains none of the wanted ones, which leaves the
    // string empty. The result follows the order of the patterns, not that of the text.
    m_defaultHeaders.clear();
    for (const std::wstring_view pattern : DEFAULT_HEADER_PATTERNS) {
        std::wstring line;
        // Each pattern stops before the line end, so CR LF is put back after every match.
        if (MiscUtils::extract(headers, MiscUtils::compileRegex(pattern), line))
            m_defaultHeaders += line + L"\r\n";
    }
    logInfo(log, L"Set default script headers to %s", m_defaultHeaders);
}

std::wstring Script::toXml() const
{
    std::wstring xml;
    std::size_t start = 0;
    // Splits at LF and lets the trim remove the CR. For "Accept: text/html" with CR LF the size is
    // 19 and the LF is at 18, so the second round starts at 19, gets an empty piece and stops. An
    // empty line in the middle would also end the export there.
    while (start <= m_defaultHeaders.size()) {
        const std::size_t end = m_defaultHeaders.find(L'\n', start);
        const std::wstring piece = boost::algorithm::trim_copy(
            m_defaultHeaders.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (piece.empty())
            break;
        // The first colon separates name and value, so a value may contain colons itself:
        // "User-Agent: x rv:10" gives the value "x rv:10".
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

void Script::serializePayload(CXArchive& archive, unsigned version)
{
    // The store half writes what a file of the written document version holds (the current one
    // unless a test forces an older one).
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

void Script::serializeDefaultHeaders(CXArchive& archive)
{
    if (archive.isStoring())
        archive.out(L"defaultHeaders", m_defaultHeaders);
    else
        archive.in(L"defaultHeaders", m_defaultHeaders);
}

void Script::setModified(long id)
{
    // Marked before the base call, so that whatever that call triggers already finds the script
    // marked as modified.
    markModified();
    ScriptItem::setModified(id);
}

} // namespace ostrel
