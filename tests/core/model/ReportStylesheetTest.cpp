// The installed report stylesheets over a played script whose names, values, URLs and response
// texts are full of markup, quotes, "]]>", non-ASCII text and script: each report must be
// well-formed HTML in which all of that is text, never markup.
#include "core/model/XslUtils.h"

#include "tests/support/TestSupport.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <gtest/gtest.h>

#include <set>

namespace ostrel {
namespace {

using test::TempDir;

std::filesystem::path xslFolder() { return test::fixturesDir().parent_path().parent_path() / "resources" / "xsl"; }

struct ParsedHtml {
    std::vector<std::string> errors;
    std::set<std::string> elements;
    std::vector<std::string> attributes;
    std::string text;
    std::string styleText;
};

void collectError(void* context, xmlError* error)
{
    static_cast<ParsedHtml*>(context)->errors.push_back(error && error->message ? error->message : "?");
}

void walk(xmlNode* node, ParsedHtml& parsed)
{
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        const std::string name = reinterpret_cast<const char*>(node->name);
        parsed.elements.insert(name);
        for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next)
            parsed.attributes.push_back(reinterpret_cast<const char*>(attribute->name));
        if (name == "style") {
            xmlChar* content = xmlNodeGetContent(node);
            parsed.styleText += reinterpret_cast<const char*>(content);
            xmlFree(content);
        }
        walk(node->children, parsed);
    }
}

ParsedHtml parseHtml(const std::string& html)
{
    ParsedHtml parsed;
    xmlSetStructuredErrorFunc(&parsed, collectError);
    htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", HTML_PARSE_NONET);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (!doc) {
        parsed.errors.emplace_back("no document");
        return parsed;
    }
    walk(xmlDocGetRootElement(doc), parsed);
    xmlChar* text = xmlNodeGetContent(xmlDocGetRootElement(doc));
    parsed.text = reinterpret_cast<const char*>(text);
    xmlFree(text);
    xmlFreeDoc(doc);
    return parsed;
}

TEST(ReportStylesheets, RenderHostileScriptAsEscapedText)
{
    // Every element the stylesheets themselves write; anything else came from the document.
    const std::set<std::string> ours = { "html", "head", "meta", "title", "style", "body", "h1", "h2", "h3", "p",
        "table", "tr", "th", "td", "div", "span", "pre", "ul", "li", "b", "br" };
    const std::set<std::string> ourAttributes = { "http-equiv", "content", "type", "class" };
    const std::string step = "Login <script>alert(\"x\")</script> & 'quotes' ]]> caf\u00e9 \u65e5\u672c";
    struct Case {
        const char* stylesheet;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        { "detail-report.xsl",
            { "Detail Report", step, "Search \"<img src=x onerror=alert(1)>\"", "alice & <bob> \u00e9",
                "ends ]]> inside ]]]> and <![CDATA[ too", "a&b <c> \"d\" ]]>", "quote\" <x> &amp; caf\u00e9",
                "<html><script>alert('pwn')</script><b>bold</b> ]]> &amp; caf&#x0xc3;&#x0xa9;</html>",
                "Page error <script>alert(2)</script>", "Text \"<h1>Welcome</h1>\" & not found ]]>",
                "http://httpbin.test/anything/search" } },
        { "summary-report.xsl", { "Summary Report", step, "Load <test> \"users\"", "Suite <one> & \"two\"" } },
        { "documentation-report.xsl",
            { "Script Documentation", step, "Suite docs with <script>alert(3)</script>",
                "Checks the <b>welcome</b> text & more", "POST http://httpbin.test/anything/login",
                "Ostrel <test> & \"friends\"" } },
        { "review-report.xsl",
            { "Review Report", "Review layout \"by eye\"", "Reviewer: compare with <mock-up> & sign",
                "Text \"<h1>Welcome</h1>\" & not found ]]>", "Page error <script>alert(2)</script>",
                "Error code 0x3e8" } },
    };
    const std::string xml = test::readFileBytes(test::fixturesDir() / "export" / "played-script.xml");
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stylesheet);
        const auto out = dir.file(std::string(c.stylesheet) + ".html");
        XslUtils::TransformToFile(XslUtils::LoadXsl(xslFolder() / c.stylesheet), xml, out, xslt::WriteMode::Replace);
        const std::string html = test::readFileBytes(out);
        const ParsedHtml parsed = parseHtml(html);
        EXPECT_TRUE(parsed.errors.empty()) << ::testing::PrintToString(parsed.errors);
        for (const std::string& element : parsed.elements)
            EXPECT_TRUE(ours.contains(element)) << "markup from the document: <" << element << ">";
        for (const std::string& attribute : parsed.attributes)
            EXPECT_TRUE(ourAttributes.contains(attribute)) << "attribute from the document: " << attribute;
        EXPECT_EQ(parsed.styleText.find("alert"), std::string::npos);
        for (const std::string& text : c.texts)
            EXPECT_NE(parsed.text.find(text), std::string::npos) << "missing text: " << text;
        // The secret variable's value is not in the export, so no report can show it.
        EXPECT_EQ(html.find("hunter2"), std::string::npos);
    }
}

} // namespace
} // namespace ostrel
