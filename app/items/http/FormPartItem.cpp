/*
 * Holds one part of a multipart body as header text plus raw content bytes, and converts it from a
 * raw part, to XML, and to and from the archive. The constructor splits the raw bytes at the first
 * blank line. The field name and file name are not stored but searched for in the headers on each
 * call, so editing the headers changes both. Archiving runs through the property table, which
 * calls archiveContent for the content because its layout depends on the schema number.
 */
#include "app/items/http/FormPartItem.h"
#include "core/model/PropertyFields.h"

#include "app/items/http/HttpItemFormat.h"
#include "core/browser/RequestUtils.h"
#include "base/CodePage.h"
#include "core/model/MiscUtils.h"
#include "core/model/RegexUtils.h"

#include <boost/regex.hpp>

#include <vector>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(
    FormPartItem, "FormPartItem", FormPartItem::SCHEMA | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

namespace {
constexpr std::string_view BLANK_LINE = "\r\n\r\n";
constexpr std::wstring_view FILENAME = L"filename=";

// CDATA cannot hold its own end marker: split it over two sections.
std::wstring cdata(std::wstring_view text)
{
    std::wstring out = L"<![CDATA[";
    std::size_t start = 0;
    // The first section takes the two brackets and the next one starts with the > sign, so the
    // marker never stands whole inside a section: for a]]>b the first holds a]] and the second >b.
    for (std::size_t end = text.find(L"]]>"); end != std::wstring_view::npos; end = text.find(L"]]>", start)) {
        out.append(text.substr(start, end - start)).append(L"]]]]><![CDATA[>");
        start = end + 3;
    }
    out.append(text.substr(start));
    return out + L"]]>";
}
} // namespace

FormPartItem::FormPartItem() { propertyTable().declare(); }

FormPartItem::FormPartItem(ScriptDocument* document, std::string_view rawPart)
    : ScriptItem(document)
{
    propertyTable().declare();
    // Only the first blank line separates, so further blank lines belong to the content: "A: 1", a
    // blank line and "xy" give the headers "A: 1" and the content "xy".
    const std::size_t blank = rawPart.find(BLANK_LINE);
    if (blank == std::string_view::npos) {
        m_headers = ansiToWide(rawPart);
    } else {
        m_headers = ansiToWide(rawPart.substr(0, blank));
        m_content = std::string(rawPart.substr(blank + BLANK_LINE.size()));
    }
    // Headers made up of line breaks alone are erased whole; otherwise the text starts at its
    // first other character.
    m_headers.erase(0,
        m_headers.find_first_not_of(L"\r\n") == std::wstring::npos ? m_headers.size()
                                                                   : m_headers.find_first_not_of(L"\r\n"));
}

FormPartItem::~FormPartItem() = default;

const PropertyTable<FormPartItem>& FormPartItem::propertyTable()
{
    using P = ItemProperty<FormPartItem>;
    static const P properties[] = {
        // Any bytes, so no property; its stored form changed twice (see archiveContent).
        P::archived(&FormPartItem::archiveContent),
        P(L"headers", &FormPartItem::m_headers, L"").xml(L"Headers"),
        P(L"substituteVariables", &FormPartItem::m_substituteVariables, false).since(FormatGate::Schema, 2),
        P(L"sourceType", &FormPartItem::m_sourceType, SOURCE_SCRIPT).since(FormatGate::Schema, 5),
        P(L"sourceFile", &FormPartItem::m_sourceFile, L"").since(FormatGate::Schema, 5),
    };
    static const PropertyTable<FormPartItem> table(L"FormPartItem", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(FormPartItem)

std::wstring FormPartItem::getFileName() const
{
    static const boost::wregex expression(L"filename=\"([^\"]*)\"");
    std::wstring name;
    static_cast<void>(MiscUtils::extract(m_headers, expression, name));
    return name;
}

std::wstring FormPartItem::getFieldName() const
{
    const std::size_t at = m_headers.find(L"name=\"");
    if (at == std::wstring::npos || at == 0)
        return {};
    // The searched text, opening quote included, is six characters long. Without a closing quote
    // the rest of the headers is returned.
    const std::size_t start = at + 6;
    const std::size_t end = m_headers.find(L'"', start);
    return m_headers.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

std::wstring FormPartItem::toXml() const
{
    std::wstring xml = ScriptItem::toXml() + propertyTable().toXml(*this);
    const std::wstring content = ansiToWide(m_content);
    // Exactly one of the two elements is written, so a reader of the XML must accept either.
    if (MiscUtils::containsIllegalXMLChars(content))
        xml += L"<EncodedContent>" + cdata(ansiToWide(RequestUtils::URLencode(content, {}))) + L"</EncodedContent>\n";
    else
        xml += L"<Content>" + cdata(content) + L"</Content>\n";
    xml += toXmlElement(L"Name", getFieldName());
    // The mere presence of filename= counts as an upload, so an empty file name still gives
    // FileUpload 1.
    const bool upload = m_headers.find(FILENAME) != std::wstring::npos;
    xml += toXmlElement(L"FileUpload", upload ? 1L : 0L);
    if (upload)
        xml += toXmlElement(L"FileName", getFileName());
    return xml;
}

void FormPartItem::archiveContent(CXArchive& archive, const ArchivedFormat& archived)
{
    const std::uint32_t schema = archived.schema;
    if (schema < 3) {
        // The oldest files hold the content as a string.
        if (archive.isStoring())
            archive.out(L"content", ansiToWide(m_content));
        else
            archive.in(L"content", m_content);
        return;
    }
    if (schema == 3) {
        // A counted byte block without a name.
        std::vector<std::uint8_t> bytes(m_content.begin(), m_content.end());
        // One call serves both directions, so the block starts as a copy of the content and is
        // copied back afterwards.
        archiveValue(archive, L"content", bytes);
        m_content.assign(bytes.begin(), bytes.end());
        return;
    }
    if (archive.isStoring()) {
        // The length goes first because loading needs it to know how many bytes to take.
        archive.out(L"contentLength", static_cast<std::int32_t>(m_content.size()));
        archive.outBytes(L"content", m_content.data(), m_content.size());
        return;
    }
    std::int32_t length = 0;
    archive.in(L"contentLength", length);
    // Must come before the cast to size_t below, which would turn -1 into a huge count.
    if (length < 0)
        throw ArchiveException(ArchiveException::generic, L"A form part's content length is negative");
    std::vector<std::uint8_t> bytes;
    archive.inBytes(L"content", bytes, static_cast<std::size_t>(length));
    // The old content is replaced only here, so an exception from the reads above leaves it as it
    // was.
    m_content.assign(bytes.begin(), bytes.end());
}

void FormPartItem::serializePayload(CXArchive& archive, unsigned version)
{
    const ArchivedFormat format = archivedFormat(archive, version, s_runtimeClass);
    ScriptItem::serializePayload(archive, version);
    propertyTable().archive(*this, archive, format);
}

} // namespace ostrel
