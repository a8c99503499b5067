/*
 * Parses a page with libxml2, gathers what the tree holds into one ParsedHtml, and turns that
 * record into test expectations. parseHtml() lets collectError() fill the error list during the
 * parse, then hands the root to walk(), which descends the tree for names, style text and table
 * rows. expectOnlyReportMarkup() works on the finished record alone, so it needs no libxml2 tree.
 */
#include "tests/support/HtmlCheck.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <gtest/gtest.h>

#include <string_view>

namespace ostrel::test {

namespace {

void collectError(void* context, xmlError* error)
{
    static_cast<ParsedHtml*>(context)->errors.push_back(error && error->message ? error->message : "?");
}

std::string trimmed(std::string text)
{
    // In UTF-8 the no-break space is two bytes, which the byte-wise trimming below would not
    // match, so it is turned into a plain space first, inside the text as well as at its ends.
    static constexpr std::string_view NO_BREAK_SPACE = "\u00a0";
    for (auto at = text.find(NO_BREAK_SPACE); at != std::string::npos; at = text.find(NO_BREAK_SPACE))
        text.replace(at, NO_BREAK_SPACE.size(), " ");
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string contentOf(xmlNode* node)
{
    // libxml2 allocates this string for the caller, so it is copied before xmlFree(); a null
    // result becomes an empty string.
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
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
        if (name == "style")
            parsed.styleText += contentOf(node);
        if (name == "tr") {
            std::vector<std::string> cells;
            for (xmlNode* cell = node->children; cell; cell = cell->next)
                if (cell->type == XML_ELEMENT_NODE)
                    cells.push_back(trimmed(contentOf(cell)));
            // The row is stored before the descent, so rows of a table nested in a cell follow it,
            // and their text is also part of that outer cell.
            parsed.rows.push_back(std::move(cells));
        }
        walk(node->children, parsed);
    }
}

} // namespace

ParsedHtml parseHtml(const std::string& html)
{
    ParsedHtml parsed;
    xmlSetStructuredErrorFunc(&parsed, collectError);
    htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", HTML_PARSE_NONET);
    // The handler's context points at the local result, so it must be unset before this function
    // returns.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (!doc) {
        parsed.errors.emplace_back("no document");
        return parsed;
    }
    walk(xmlDocGetRootElement(doc), parsed);
    parsed.text = contentOf(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    return parsed;
}

void expectOnlyReportMarkup(const ParsedHtml& parsed)
{
    // Every element and attribute the stylesheets themselves write; anything else came from the
    // document.
    static const std::set<std::string> ours = { "html", "head", "meta", "title", "style", "body", "h1", "h2", "h3", "p",
        "table", "tr", "th", "td", "div", "span", "pre", "ul", "li", "b", "br" };
    static const std::set<std::string> ourAttributes = { "http-equiv", "content", "type", "class" };
    EXPECT_TRUE(parsed.errors.empty()) << ::testing::PrintToString(parsed.errors);
    for (const std::string& element : parsed.elements)
        EXPECT_TRUE(ours.contains(element)) << "markup from the document: <" << element << ">";
    for (const std::string& attribute : parsed.attributes)
        EXPECT_TRUE(ourAttributes.contains(attribute)) << "attribute from the document: " << attribute;
    EXPECT_EQ(parsed.styleText.find("alert"), std::string::npos);
}

} // namespace ostrel::test
