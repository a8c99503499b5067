/*
 * Checks the XML escaping helpers by round trip: escaped text goes into a small document, libxml2
 * parses it, and the attribute value and text content it reports are compared with the input. Both
 * tests go through parseBack, so they judge the output by what a parser reads, not by its exact
 * spelling.
 */
#include "core/model/XmlEscape.h"
#include "base/Text.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ostrel {
namespace {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// What a conforming parser reads back from the root's attribute "a" and its text content;
// nullopt when the document is not well-formed.
std::optional<std::pair<std::wstring, std::wstring>> parseBack(
    const std::wstring& attribute, const std::wstring& content)
{
    const std::string xml = toUtf8(L"<r a=\"" + attribute + L"\">" + content + L"</r>");
    // Malformed input is reported only through the null document; the flags keep the parser from
    // printing about it.
    std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
        XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET));
    if (!doc)
        return std::nullopt;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    xmlChar* a = xmlGetProp(root, reinterpret_cast<const xmlChar*>("a"));
    xmlChar* text = xmlNodeGetContent(root);
    // The strings must be converted before the frees below, since libxml2 hands both buffers to
    // the caller.
    std::pair<std::wstring, std::wstring> result { fromUtf8(reinterpret_cast<const char*>(a)),
        fromUtf8(reinterpret_cast<const char*>(text)) };
    xmlFree(a);
    xmlFree(text);
    return result;
}

TEST(XmlEscape, AttributeAndCdataReadBackExactly)
{
    // A raw "]]>" would end a CDATA section early. A parser also turns a raw tab or newline in an
    // attribute into a space, and a raw CR LF into a single LF.
    const std::wstring cases[] = {
        L"plain",
        L"",
        L"say \"hi\" & 'bye' <now>",
        L"]]>",
        L"ends with ]]",
        L"a]]>b]]>]]>c",
        L"]]]>>",
        L"<![CDATA[ nested ]]> ]]",
        L"tab\there\nline\r\nend",
        L"caf\u00e9 \u65e5\u672c \U0001F600",
        L"${__time()} <script>alert(1)</script>",
    };
    for (const std::wstring& text : cases) {
        SCOPED_TRACE(toUtf8(text));
        const auto back = parseBack(escapeXmlAttribute(text), cdataSection(text));
        ASSERT_TRUE(back.has_value()) << toUtf8(cdataSection(text));
        EXPECT_EQ(back->first, text);
        EXPECT_EQ(back->second, text);
    }
}

TEST(XmlEscape, CharactersXmlCannotCarryBecomeReplacementCharacter)
{
    // Five characters here are not allowed in XML, the last a lone surrogate, and each must become
    // its own U+FFFD.
    const std::wstring text = std::wstring(L"a") + L'\x01' + L"b" + L'\x1F' + L'\xFFFE' + L'\xFFFF' + L'\xD800' + L"c";
    const std::wstring expected = L"a\uFFFDb\uFFFD\uFFFD\uFFFD\uFFFDc";
    const auto back = parseBack(escapeXmlAttribute(text), cdataSection(text));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->first, expected);
    EXPECT_EQ(back->second, expected);
    EXPECT_TRUE(isXmlChar(U'\t'));
    EXPECT_FALSE(isXmlChar(U'\0'));
    EXPECT_TRUE(isXmlChar(U'\U0010FFFF'));
    // One past the last Unicode code point, U+10FFFF.
    EXPECT_FALSE(isXmlChar(0x110000));
}

} // namespace
} // namespace ostrel
