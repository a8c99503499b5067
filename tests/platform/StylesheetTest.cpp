/*
 * These tests load a stylesheet from memory or from a file, run it over a small item list and
 * compare the returned text, the written file or the XsltError that comes out. Failing runs mostly
 * go through expectError, which hands the caught error back so that a test can look at its detail,
 * reason and line after the kind has been checked. The two text constants are shared and never
 * changed, and tests that write files do so in a TempDir of their own, so no test depends on
 * another having run.
 */
#include "platform/xslt/Stylesheet.h"
#include "platform/xslt/XsltError.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace ostrel::xslt {
namespace {

using test::TempDir;

// Two items, so count(//item) gives 2; the escaped ampersand in the second shows whether HTML
// output escapes it again.
constexpr std::string_view ITEMS
    = R"(<?xml version="1.0"?><list><item name="one"/><item name="two &amp; three"/></list>)";

// The ~ delimiter is needed because the text itself holds )" after count(//item, which would end a
// plain raw string early. One parameter has a default and the other has none, so both cases show
// in one line of output.
constexpr std::string_view TEXT_PARAM_XSL
    = R"~(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/>
  <xsl:param name="greeting" select="'hello'"/>
  <xsl:param name="who"/>
  <xsl:template match="/"><xsl:value-of select="$greeting"/>|<xsl:value-of select="$who"/>|<xsl:value-of select="count(//item)"/></xsl:template>
</xsl:stylesheet>)~";

// Runs the action and returns a copy of the XsltError it throws. A wrong kind is recorded without
// stopping the caller, and an exception of another type passes through to the test framework.
XsltError expectError(const std::function<void()>& action, XsltError::Kind kind)
{
    try {
        action();
    } catch (const XsltError& error) {
        EXPECT_EQ(error.getKind(), kind) << error.what();
        return error;
    }
    ADD_FAILURE() << "no XsltError";
    // Reached only when nothing was thrown: the failure is already recorded, and this placeholder
    // with empty values lets the caller's own checks go on.
    return XsltError(kind, {}, {});
}

TEST(Stylesheet, TransformsWithStringParameters)
{
    const Stylesheet stylesheet = Stylesheet::loadMemory(TEXT_PARAM_XSL);
    // Without parameters, greeting falls back to its default, who is empty and the count is 2,
    // hence two bars side by side.
    EXPECT_EQ(stylesheet.transform(ITEMS), "hello||2");
    // Values are strings, never XPath: quotes of both kinds and expressions pass through as text.
    EXPECT_EQ(stylesheet.transform(ITEMS, { { "who", R"(it's "quoted")" }, { "greeting", "count(//item)" } }),
        R"(count(//item)|it's "quoted"|2)");
    EXPECT_EQ(stylesheet.transform(ITEMS, { { "who", "é" } }), "hello|é|2");
}

TEST(Stylesheet, LoadsFileWithIncludesAndWritesOrAppendsResult)
{
    const Stylesheet stylesheet = Stylesheet::loadFile(test::fixturesDir() / "xslt" / "list.xsl");
    const std::string html = stylesheet.transform(ITEMS, { { "title", "Report" } });
    // The two bytes are the UTF-8 no-break space, so the output must hold the character itself and
    // not an entity for it.
    EXPECT_NE(html.find("<h1>Report\xC2\xA0</h1>"), std::string::npos) << html;
    // A missing first item gives npos, the largest value, and fails here. A missing second one
    // would pass this comparison, which is why the next check looks for it by itself.
    EXPECT_LT(html.find("<li>one</li>"), html.find("<li>two &amp; three</li>")) << html;
    EXPECT_NE(html.find("<li>two &amp; three</li>"), std::string::npos) << html;

    const TempDir dir;
    const auto out = dir.file("report.html");
    test::writeFileBytes(out, "old content");
    stylesheet.transformToFile(ITEMS, out, WriteMode::Replace);
    const std::string once = test::readFileBytes(out);
    // No title is passed this time, so the heading shows the stylesheet's own default.
    EXPECT_NE(once.find("<h1>Untitled"), std::string::npos);
    EXPECT_EQ(once.find("old content"), std::string::npos);
    stylesheet.transformToFile(ITEMS, out, WriteMode::Append, { { "title", "Second" } });
    const std::string twice = test::readFileBytes(out);
    EXPECT_TRUE(twice.starts_with(once));
    // The search starts where the first result ends, so only the appended part can satisfy it.
    EXPECT_NE(twice.find("<h1>Second", once.size()), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1); // no temporary left

    const auto fresh = dir.file("appended.html");
    // Appending to a file that does not exist yet creates it, and the same input without a title
    // gives the same bytes as the first replacing run.
    stylesheet.transformToFile(ITEMS, fresh, WriteMode::Append);
    EXPECT_EQ(test::readFileBytes(fresh), once);
}

TEST(Stylesheet, ReportsLibraryMessagesForBadInput)
{
    struct Case {
        std::string name;
        std::function<void()> action;
        XsltError::Kind kind;
        std::string detail;
        // Zero means that the case does not check a line. The malformed inputs expect 3 because
        // their mismatched closing tag comes after two line breaks.
        int line;
    };
    const std::vector<Case> cases {
        { "malformed stylesheet",
            [] {
                (void)Stylesheet::loadMemory(
                    "<xsl:stylesheet version='1.0'\n xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>\n<a></b>");
            },
            XsltError::Kind::StylesheetLoad, "mismatch", 3 },
        { "not a stylesheet", [] { (void)Stylesheet::loadMemory("<html/>"); }, XsltError::Kind::StylesheetLoad,
            "not a stylesheet", 0 },
        { "missing file", [] { (void)Stylesheet::loadFile("/nonexistent/ostrel.xsl"); },
            XsltError::Kind::StylesheetLoad, "/nonexistent/ostrel.xsl", 0 },
        { "malformed XML", [] { (void)Stylesheet::loadMemory(TEXT_PARAM_XSL).transform("<list>\n<item>\n</list>"); },
            XsltError::Kind::XmlParse, "mismatch", 3 },
        { "terminating message",
            [] {
                (void)Stylesheet::loadMemory(
                    R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
               <xsl:template match="/"><xsl:message terminate="yes">Stopped by the report</xsl:message></xsl:template>
             </xsl:stylesheet>)")
                    .transform(ITEMS);
            },
            XsltError::Kind::Transform, "Stopped by the report", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XsltError error = expectError(c.action, c.kind);
        EXPECT_NE(error.getDetail().find(c.detail), std::string::npos) << error.getDetail();
        // The texts nest: what() contains the whole detail, and the detail contains the reason.
        EXPECT_NE(std::string(error.what()).find(error.getDetail()), std::string::npos);
        // The reason is the first error's own words, ready for a message that adds the line itself.
        EXPECT_FALSE(error.getReason().empty());
        EXPECT_NE(error.getDetail().find(error.getReason()), std::string::npos);
        EXPECT_FALSE(error.getReason().starts_with("line ")) << error.getReason();
        if (c.line != 0) {
            EXPECT_EQ(error.getLine(), c.line);
        }
    }
}

TEST(Stylesheet, CannotWriteFilesOrCreateFolders)
{
    const TempDir dir;
    const std::vector<std::pair<std::string, std::filesystem::path>> cases {
        { "exsl:document", dir.file("written.txt") },
        { "exsl:document into a new folder", dir.path() / "new" / "written.txt" },
        { "xsl:document", dir.file("written11.txt") },
    };
    for (const auto& [name, target] : cases) {
        SCOPED_TRACE(name);
        // The plain element belongs to XSLT 1.1, hence the version in the stylesheet below; the
        // exsl one works only because its prefix is declared as an extension.
        const std::string element = name == "xsl:document" ? "xsl:document" : "exsl:document";
        const std::string xsl = R"(<xsl:stylesheet version="1.1" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
            xmlns:exsl="http://exslt.org/common" extension-element-prefixes="exsl">
          <xsl:template match="/"><)"
            + element + R"( href=")" + target.string() + R"(" method="text">owned</)" + element
            + R"(>done</xsl:template></xsl:stylesheet>)";
        // Loading stays outside expectError: the stylesheet itself is accepted, and the refusal is
        // expected only when the transform reaches the element.
        const Stylesheet stylesheet = Stylesheet::loadMemory(xsl);
        const XsltError error = expectError([&] { (void)stylesheet.transform(ITEMS); }, XsltError::Kind::Transform);
        EXPECT_NE(error.getDetail().find("denied"), std::string::npos) << error.getDetail();
        EXPECT_FALSE(std::filesystem::exists(target));
        // Matters for the second case, where the parent folder must not be made before the write
        // is refused.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "new"));
    }
}

TEST(Stylesheet, CannotReadOverTheNetworkOrThroughExternalEntities)
{
    const std::string url = test::HttpFixtureServer::staticFiles().url("/index.html");
    const Stylesheet network
        = Stylesheet::loadMemory(R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
      <xsl:output method="text"/>
      <xsl:template match="/">[<xsl:value-of select="document(')"
            + url + R"~(')"/>]</xsl:template></xsl:stylesheet>)~");
    // The document() call must fail the transform rather than yield an empty value, and the detail
    // has to name the address that was asked for.
    const XsltError error = expectError([&] { (void)network.transform(ITEMS); }, XsltError::Kind::Transform);
    EXPECT_NE(error.getDetail().find(url), std::string::npos) << error.getDetail();

    const TempDir dir;
    const auto secret = dir.file("secret.txt");
    test::writeFileBytes(secret, "TOPSECRET");
    // The DTD declares the same entity as the inline inputs, so the last two inputs can resolve it
    // only by reading this file.
    test::writeFileBytes(dir.file("evil.dtd"), "<!ENTITY leak SYSTEM \"file://" + secret.string() + "\">");
    const Stylesheet copy
        = Stylesheet::loadMemory(R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
      <xsl:output method="text"/><xsl:template match="/">[<xsl:value-of select="."/>]</xsl:template></xsl:stylesheet>)");
    // Four routes to outside content: an entity on a file, an entity on an HTTP address, an
    // external DTD, and a parameter entity that pulls that DTD in.
    const std::vector<std::string> inputs {
        "<!DOCTYPE r [<!ENTITY leak SYSTEM \"file://" + secret.string() + "\">]><r>&leak;</r>",
        "<!DOCTYPE r [<!ENTITY leak SYSTEM \"" + url + "\">]><r>&leak;</r>",
        "<!DOCTYPE r SYSTEM \"file://" + dir.file("evil.dtd").string() + "\"><r>&leak;</r>",
        "<!DOCTYPE r [<!ENTITY % dtd SYSTEM \"file://" + dir.file("evil.dtd").string() + "\"> %dtd;]><r>&leak;</r>",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        // Two outcomes are accepted: output without the outside text, or a parse error. Any other
        // error kind fails.
        try {
            const std::string output = copy.transform(input);
            EXPECT_EQ(output.find("TOPSECRET"), std::string::npos) << output;
            EXPECT_EQ(output.find("Static fixture page"), std::string::npos) << output;
        } catch (const XsltError& refused) {
            EXPECT_EQ(refused.getKind(), XsltError::Kind::XmlParse) << refused.what();
        }
    }
    // Internal entities still work.
    EXPECT_EQ(copy.transform("<!DOCTYPE r [<!ENTITY name \"Ostrel\">]><r>&name;</r>"), "[Ostrel]");
}

TEST(Stylesheet, FailedTransformLeavesTheOldFile)
{
    const TempDir dir;
    const auto out = dir.file("report.html");
    test::writeFileBytes(out, "old content");
    const Stylesheet stylesheet = Stylesheet::loadMemory(TEXT_PARAM_XSL);
    // The input breaks off inside a tag, so there is no result to put in place of the existing
    // file.
    EXPECT_THROW(stylesheet.transformToFile("<broken", out, WriteMode::Replace), XsltError);
    EXPECT_EQ(test::readFileBytes(out), "old content");
    (void)expectError([&] { stylesheet.transformToFile(ITEMS, dir.path() / "missing" / "x.txt", WriteMode::Replace); },
        XsltError::Kind::Output);
    // The one entry is report.html: neither failure leaves another file behind, and the absent
    // folder was not created.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

} // namespace
} // namespace ostrel::xslt
