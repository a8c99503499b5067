#include "core/report/OstrelXmlWriter.h"

#include "core/report/DocumentWriters.h"
#include "core/model/ExportSource.h"
#include "base/Logging.h"
#include "core/model/XmlEscape.h"

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(OstrelXmlWriter, "OstrelXmlWriter", 1)
OSTREL_REGISTER_WRITER(OstrelXmlWriter)

log4cpp::Category& OstrelXmlWriter::log = logCategory("OstrelXmlWriter");

namespace {

// Two spaces before "encoding": readers of earlier exports compare the prolog byte for byte.
constexpr std::wstring_view PROLOG = L"<?xml version=\"1.0\"  encoding=\"UTF-8\"?>\n<OstrelDocument>\n";
constexpr std::wstring_view EPILOG = L"\n</OstrelDocument>";
constexpr std::wstring_view LEVEL = L"  ";
constexpr std::wstring_view CHILD_LEVEL = L"    ";

// The body re-indented under its element: final line end dropped, every line prefixed.
std::wstring indentBody(std::wstring body, const std::wstring& inner)
{
    if (body.empty())
        return body;
    body.pop_back();
    std::wstring out = inner;
    out.reserve(body.size() + inner.size() * 4);
    for (const wchar_t c : body) {
        out += c;
        if (c == L'\n')
            out += inner;
    }
    return out;
}

} // namespace

void OstrelXmlWriter::write(ExportSource& document, std::string& output)
{
    logInfo(log, EXPORTING_DOCUMENT);
    std::wstring text(PROLOG);
    for (const ExportVariable& variable : document.getVariables()) {
        // The name is escaped and the value split at "]]>": either would otherwise end the
        // attribute or the section early and make the whole export unreadable.
        text += L"  <Variable name=\"" + escapeXmlAttribute(variable.name) + L"\">";
        if (!variable.obfuscateValues || m_writeMaskedValues)
            text += cdataSection(variable.value);
        text += L"</Variable>\n";
    }
    writeLevel(document.getScript(), std::wstring(LEVEL), text);
    text += EPILOG;
    output += toUtf8(text);
}

void OstrelXmlWriter::writeLevel(const ExportItem& item, const std::wstring& indentation, std::wstring& text) const
{
    const std::string className = item.getClassName();
    if (m_exclusions.contains(className))
        return;
    const std::wstring element = fromUtf8(className);
    const std::wstring inner = indentation + std::wstring(LEVEL);
    text += indentation + L"<" + element + L">";
    const std::wstring body = m_writeMaskedValues ? item.toXml() : item.toMaskedXml();
    text += L"\n" + indentBody(body, inner) + L"\n" + indentation;
    if (const auto summary = item.getSummary())
        text += summary->xml + L"\n" + inner;
    if (item.getChildCount() > 0) {
        text += std::wstring(LEVEL) + L"<ChildItems>\n";
        const std::wstring childIndentation = indentation + std::wstring(CHILD_LEVEL);
        for (std::size_t i = 0; i < item.getChildCount(); ++i)
            writeLevel(item.getChild(i), childIndentation, text);
        text += indentation + std::wstring(LEVEL) + L"</ChildItems>\n" + indentation;
    }
    text += L"</" + element + L">\n";
}

} // namespace ostrel
