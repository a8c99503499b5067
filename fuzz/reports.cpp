// Exports hold whatever pages and users put into a script: the escaping helpers must always give
// XML that reads back exactly, and the report stylesheets must take any input without crashing.
#include "base/GenericException.h"
#include "base/Text.h"
#include "core/model/XmlEscape.h"
#include "core/report/XslUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

const ostrel::xslt::Stylesheet& detailReport()
{
    static const ostrel::xslt::Stylesheet stylesheet = ostrel::XslUtils::LoadXsl(
        std::filesystem::path(__FILE__).parent_path().parent_path() / "resources" / "xsl" / "detail-report.xsl");
    return stylesheet;
}

const ostrel::xslt::Stylesheet& echo()
{
    static const ostrel::xslt::Stylesheet stylesheet = ostrel::xslt::Stylesheet::loadMemory(
        R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="UTF-8"/>
  <xsl:template match="/"><xsl:value-of select="/r/@a"/>|<xsl:value-of select="/r"/></xsl:template>
</xsl:stylesheet>)");
    return stylesheet;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring text = ostrel::fromUtf8(bytes);

    // Round trip: what the escapers write, a parser reads back (minus what XML cannot carry).
    std::wstring expected;
    for (const wchar_t c : text)
        expected += ostrel::isXmlChar(static_cast<char32_t>(c)) ? c : L'\xFFFD';
    const std::wstring xml
        = L"<r a=\"" + ostrel::escapeXmlAttribute(text) + L"\">" + ostrel::cdataSection(text) + L"</r>";
    if (ostrel::XslUtils::Transform(echo(), xml) != expected + L"|" + expected)
        std::abort();

    // The detail report over arbitrary input: an error is fine, a crash is not.
    try {
        (void)detailReport().transform(bytes);
    } catch (const ostrel::GenericException&) {
    }
    return 0;
}
