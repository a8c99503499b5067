// The reports over the default export form (the XML archive, "Legacy Report XML" 0) of a played
// script: they list the same items and counters the hand-built form gives them, all as text.
#include "app/items/checks/AssertionFailure.h"
#include "app/shell/DocumentExporter.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "tests/app/ExportTestBase.h"

#include "core/browser/Response.h"
#include "core/engine/ResponseError.h"
#include "core/report/ReportWriter.h"
#include "core/engine/Step.h"
#include "core/engine/SuiteItem.h"
#include "core/engine/TestItem.h"
#include "core/model/Variable.h"
#include "tests/support/HtmlCheck.h"

#include <gtest/gtest.h>

#include <map>

namespace ostrel {
namespace {

constexpr char HOSTILE[] = "Login <script>alert(\"x\")</script> & 'quotes' ]]> caf\u00e9";

class ArchiveReportTest : public test::ExportTestBase {
protected:
    void SetUp() override
    {
        ExportTestBase::SetUp();
        preferences.ints[L"Legacy Report XML"] = 0;
        auto& suite = *doc.getRoot().addItem(std::make_unique<SuiteItem>(&doc));
        auto& step = *suite.addItem(std::make_unique<Step>(&doc, fromUtf8(HOSTILE)));
        auto& request = *step.addItem(std::make_unique<Request>(&doc));
        auto* http = dynamic_cast<Request*>(&request);
        http->setProtocol(L"http");
        http->setHost(L"shop.test");
        http->setPath(L"/cart?<b>x</b>");
        http->setLabel(L"Cart <label>");
        request.addItem(std::make_unique<Parameter>(&doc, L"item", L"a&b <c>", true, 0));
        // An uneventful response, which the archive form leaves out, and one with an error.
        request.addItem(std::make_unique<Response>(&doc, std::string("<p>quiet page</p>"), 10));
        auto failed = std::make_unique<Response>(&doc, std::string("<html>page <i>body</i></html>"), 100);
        failed->setErrorFlag(true);
        failed->setErrorCode(0x3e8);
        auto& response = *request.addItem(std::move(failed));
        response.addItem(std::make_unique<ResponseError>(
            &doc, L"JavaScript", ResponseError::RESPONSE_ERROR, L"Page error <script>alert(2)</script>"));
        auto& second = *step.addItem(std::make_unique<Request>(&doc));
        dynamic_cast<Request*>(&second)->setHost(L"other.test");
        step.addItem(std::make_unique<AssertionFailure>(&doc, L"Text \"<h1>Welcome</h1>\" & not found ]]>"));
        doc.defineVariable(L"user", L"alice <admin>");
        doc.defineVariable(L"password", L"hunter2")->setObfuscateValues(true);
        auto& checkOut = *suite.addItem(std::make_unique<Step>(&doc, L"Check out"));
        // A test goes by its title, which it keeps apart from the other items' names.
        auto& signUp = *suite.addItem(std::make_unique<TestItem>(&doc, L"Sign-up test"));
        dynamic_cast<Summarizable&>(signUp).getSummary().played(40, true);
        // Response times that average to whole milliseconds (the failed response's 100 included):
        // the archive form rounds an average, the hand-built form truncates it.
        for (ScriptItem* item : { &suite, &step, &request, &second }) {
            auto& summary = dynamic_cast<Summarizable&>(*item).getSummary();
            summary.played(120, true);
            summary.played(80, false);
            summary.asserted(item->getId(), L"x");
            summary.warning(item->getId());
        }
        auto& checkOutSummary = dynamic_cast<Summarizable&>(checkOut).getSummary();
        for (int i = 0; i < 3; ++i)
            checkOutSummary.played(50, i != 2);
        checkOutSummary.timeout(checkOut.getId());
    }
};

TEST_F(ArchiveReportTest, EveryReportShowsTheArchivedItemsAsText)
{
    ReportWriter detail;
    SummaryReportWriter summary;
    DocumentationReportWriter documentation;
    ReviewReportWriter review;
    struct Case {
        ReportWriter* writer;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        { &detail,
            { "Detail Report", HOSTILE, "http://shop.test/cart?<b>x</b>", "Cart <label>", "a&b <c>",
                "<html>page <i>body</i></html>", "Page error <script>alert(2)</script>",
                "Text \"<h1>Welcome</h1>\" & not found ]]>", "alice <admin>", "Check out", "(Request)", "(SuiteItem)",
                "Sign-up test" } },
        { &summary, { "Summary Report", HOSTILE, "Check out", "Sign-up test", "Whole script" } },
        { &documentation,
            { "Script Documentation", HOSTILE, "http://shop.test/cart?<b>x</b>", "user", "Check out",
                "Sign-up test" } },
        { &review,
            { "Review Report", "Failed assertions (1)", "Text \"<h1>Welcome</h1>\" & not found ]]>",
                "Page error <script>alert(2)</script>" } },
    };
    for (const Case& c : cases) {
        const std::string name = toUtf8(c.writer->getStylesheet());
        SCOPED_TRACE(name);
        ASSERT_TRUE(doc.exporter().exportDocument(*c.writer, path("report.html"), L"", ExportMode::Replace));
        const std::string html = read("report.html");
        const test::ParsedHtml parsed = test::parseHtml(html);
        test::expectOnlyReportMarkup(parsed);
        for (const std::string& text : c.texts)
            EXPECT_NE(parsed.text.find(text), std::string::npos) << "missing text: " << text << "\n" << parsed.text;
        // An obfuscated variable's value is not for a page.
        EXPECT_EQ(html.find("hunter2"), std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::is_empty(m_tmp.path()));
}

// The counter cells of the summary table row whose first cell ends with the given name.
std::vector<std::string> countersOf(const test::ParsedHtml& parsed, const std::string& name)
{
    for (const auto& row : parsed.rows)
        if (row.size() == 11 && row[0].ends_with(name))
            return { row.begin() + 1, row.end() };
    return {};
}

TEST_F(ArchiveReportTest, DetailAndSummaryCountTheItemsAsTheHandBuiltFormDoes)
{
    ReportWriter detail;
    SummaryReportWriter summary;
    // Result, played, succeeded, failed, assertions, warnings, timeouts, reviews, average, maximum.
    // The step's own two plays and the failed response's (the quiet one does not count).
    const std::vector<std::string> step = { "Failed", "3", "1", "2", "1", "1", "0", "0", "100", "120" };
    const std::vector<std::string> checkOut = { "Failed", "3", "2", "1", "0", "0", "1", "0", "50", "50" };
    for (ReportWriter* writer : std::initializer_list<ReportWriter*> { &detail, &summary }) {
        SCOPED_TRACE(toUtf8(writer->getStylesheet()));
        std::map<int, test::ParsedHtml> byForm;
        for (int legacy : { 0, 1 }) {
            SCOPED_TRACE(legacy);
            preferences.ints[L"Legacy Report XML"] = legacy;
            ASSERT_TRUE(doc.exporter().exportDocument(*writer, path("report.html"), L"", ExportMode::Replace));
            const test::ParsedHtml parsed = test::parseHtml(read("report.html"));
            EXPECT_EQ(countersOf(parsed, HOSTILE), step) << parsed.text;
            EXPECT_EQ(countersOf(parsed, "Check out"), checkOut);
            EXPECT_EQ(countersOf(parsed, "Sign-up test"),
                (std::vector<std::string> { "Passed", "1", "1", "0", "0", "0", "0", "0", "40", "40" }));
            EXPECT_FALSE(countersOf(parsed, "Whole script").empty());
            byForm[legacy] = parsed;
        }
        // The summary table is the same whichever form the report read.
        if (writer == &summary) {
            EXPECT_EQ(byForm[0].rows, byForm[1].rows);
        }
    }
}

} // namespace
} // namespace ostrel
