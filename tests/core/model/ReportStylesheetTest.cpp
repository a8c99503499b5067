// The installed report stylesheets over a played script whose names, values, URLs and response
// texts are full of markup, quotes, "]]>", non-ASCII text and script: each report must be
// well-formed HTML in which all of that is text, never markup.
#include "core/report/XslUtils.h"

#include "tests/support/HtmlCheck.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using test::TempDir;

std::filesystem::path xslFolder() { return test::fixturesDir().parent_path().parent_path() / "resources" / "xsl"; }

TEST(ReportStylesheets, RenderHostileScriptAsEscapedText)
{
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
        const test::ParsedHtml parsed = test::parseHtml(html);
        test::expectOnlyReportMarkup(parsed);
        for (const std::string& text : c.texts)
            EXPECT_NE(parsed.text.find(text), std::string::npos) << "missing text: " << text;
        // The secret variable's value is not in the export, so no report can show it.
        EXPECT_EQ(html.find("hunter2"), std::string::npos);
    }
}

} // namespace
} // namespace ostrel
