/*
 * Tests the writers that turn a document into XML, HTML or a JMeter plan, and the export of their
 * output to a file. FakeExportSource stands in for the document: it supplies the item tree,
 * variables, preferences and install folder, and records how often the archive route was used and
 * with which filter. Writers append to the string they are given. Those based on a stylesheet look
 * it up under the install folder and work with temporary files, so their tests use a fixture that
 * watches the temporary folder.
 */
#include "core/report/DocumentExport.h"
#include "core/report/JMeter18Writer.h"
#include "core/report/OnlyErrorResponsesFilter.h"
#include "core/report/OstrelXmlWriter.h"
#include "core/report/ReportWriter.h"
#include "core/report/XmlWriter.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/archive/Persistent.h"
#include "tests/support/FakeExportSource.h"
#include "tests/support/TestSupport.h"

#include <libxml/parser.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <regex>

namespace ostrel {
namespace {

using test::FakeExportSource;
using test::FakeItem;
using test::makeSummary;
using test::TempDir;

bool isWellFormed(const std::string& xml)
{
    // Without the recovery option libxml2 returns null for input that is not well-formed, and
    // xmlFreeDoc accepts null. NONET keeps the parser from fetching anything over the network.
    xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
        XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET);
    xmlFreeDoc(doc);
    return doc != nullptr;
}

// Script > Step "login" (summary) > Request (summary) > { Parameter, passed Response, failed Response }
//                                 > Step "empty"
std::unique_ptr<FakeItem> sampleTree()
{
    // Only the two responses have a Content element, and their texts differ, so a test can tell
    // from the output which of them got through.
    auto script = std::make_unique<FakeItem>("Script", L"<Header name='Accept'>*/*</Header>\n", makeSummary(3, 1));
    FakeItem& step = script->add("Step", L"<Id>1</Id>\n<ItemName>login</ItemName>\n", makeSummary(3, 1));
    FakeItem& request = step.add("Request", L"<Id>2</Id>\n<Path>/a</Path>\n", makeSummary(2, 1));
    request.add("Parameter", L"<Id>3</Id>\n<Name>q</Name>\n");
    request.add("Response", L"<Id>4</Id>\n<Content>passed body</Content>\n", makeSummary(1, 0));
    request.add("Response", L"<Id>5</Id>\n<Content>failed body</Content>\n", makeSummary(1, 1));
    script->add("Step", L"<Id>6</Id>\n<ItemName>empty</ItemName>\n", makeSummary(0, 0));
    return script;
}

TEST(OstrelXmlWriter, WritesVariablesAndIndentedTreeAfterExistingBytes)
{
    FakeExportSource document(std::make_unique<FakeItem>("Script", L""));
    FakeItem& step = document.script->add("Step", L"<Id>1</Id>\n<Name>s</Name>\n", makeSummary(1, 0));
    step.add("Parameter", L"<Id>2</Id>\n");
    // The third member marks a masked variable. The export must keep its name but leave its value
    // empty, which the search for "secret" checks once more.
    document.variables = { { L"a", L"1", false }, { L"pw", L"secret", true } };

    std::string output = "prefix";
    OstrelXmlWriter().write(document, output);
    const std::string summary = toUtf8(makeSummary(1, 0).xml);
    const std::string expected = "prefix<?xml version=\"1.0\"  encoding=\"UTF-8\"?>\n<OstrelDocument>\n"
                                 "  <Variable name=\"a\"><![CDATA[1]]></Variable>\n"
                                 "  <Variable name=\"pw\"></Variable>\n"
                                 "  <Script>\n\n  "
                                 "  <ChildItems>\n"
                                 "      <Step>\n"
                                 "        <Id>1</Id>\n"
                                 "        <Name>s</Name>\n"
                                 "      "
        + summary
        + "\n"
          "          <ChildItems>\n"
          "          <Parameter>\n"
          "            <Id>2</Id>\n"
          "          </Parameter>\n"
          "        </ChildItems>\n"
          "      </Step>\n"
          "    </ChildItems>\n"
          "  </Script>\n"
          "\n</OstrelDocument>";
    EXPECT_EQ(output, expected);
    EXPECT_EQ(output.find("secret"), std::string::npos);
    // Skips the six characters of "prefix", since an XML declaration is allowed only at the very
    // start of a document.
    EXPECT_TRUE(isWellFormed(output.substr(6)));
}

TEST(OstrelXmlWriter, ExclusionDropsSubtreeAndKeepsSiblings)
{
    FakeExportSource document(sampleTree());
    OstrelXmlWriter writer;
    writer.addExclusion("Request");
    std::string output;
    writer.write(document, output);
    EXPECT_EQ(output.find("<Request>"), std::string::npos);
    EXPECT_EQ(output.find("<Parameter>"), std::string::npos);
    // Both response texts contain "body", so this one search covers the whole subtree below the
    // excluded request.
    EXPECT_EQ(output.find("body"), std::string::npos);
    EXPECT_NE(output.find("<ItemName>login</ItemName>"), std::string::npos);
    EXPECT_NE(output.find("<ItemName>empty</ItemName>"), std::string::npos);
    // The step that lost its only child still lists an empty ChildItems; a leaf has none.
    const auto empty = output.find("<ItemName>empty</ItemName>");
    EXPECT_EQ(output.find("<ChildItems>", empty), std::string::npos);
    EXPECT_TRUE(isWellFormed(output));
}

TEST(OstrelXmlWriter, HostileVariableNamesAndValuesKeepExportWellFormed)
{
    FakeExportSource document(std::make_unique<FakeItem>("Script", L""));
    // The text ]]> would end a CDATA section early, so it is split over two: the first ends after
    // ]] and the second begins with >. The control character 7 is not allowed in XML 1.0 even when
    // escaped, so it must not reach the output as it is.
    document.variables = {
        { L"say \"hi\" <&>", L"ends ]]> here", false },
        { L"x'y", L"]]]]>>", false },
        { L"ctl", std::wstring(L"bell") + L'\x07', false },
    };
    std::string output;
    OstrelXmlWriter().write(document, output);
    EXPECT_TRUE(isWellFormed(output)) << output;
    EXPECT_NE(output.find("<Variable name=\"say &quot;hi&quot; &lt;&amp;&gt;\">"), std::string::npos) << output;
    EXPECT_NE(output.find("<![CDATA[ends ]]]]><![CDATA[> here]]>"), std::string::npos) << output;
}

TEST(OnlyErrorResponsesFilter, KeepsOnlyResponsesWithProblems)
{
    struct Case {
        const char* className;
        std::optional<ExportSummary> summary;
        bool excluded;
    };
    // Only a response whose summary shows no problem is dropped. One without a summary stays, and
    // so do items of other classes, even with the same numbers as the dropped response.
    const Case cases[] = {
        { "Response", makeSummary(1, 0), true },
        { "Response", makeSummary(1, 1), false },
        { "Response", makeSummary(1, 0, 1), false },
        { "Response", makeSummary(1, 0, 0, 1), false },
        { "Response", std::nullopt, false },
        { "Request", makeSummary(1, 0), false },
        { "Step", makeSummary(0, 0), false },
    };
    const OnlyErrorResponsesFilter filter;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + (c.summary ? toUtf8(c.summary->xml) : " no summary"));
        EXPECT_EQ(filter.excludes(FakeItem(c.className, L"", c.summary)), c.excluded);
    }
    EXPECT_FALSE(filter.excludesClass(*ClassRegistry::find("XmlWriter")));
}

TEST(DocumentWriters, CreatableByClassNameWithTheirExtensions)
{
    const std::pair<const char*, const wchar_t*> cases[] = {
        { "XmlWriter", L"xml" },
        { "OstrelXmlWriter", L"xml" },
        { "JMeter18Writer", L"jmx" },
        { "ReportWriter", L"html" },
        { "SummaryReportWriter", L"html" },
        { "DocumentationReportWriter", L"html" },
        { "ReviewReportWriter", L"html" },
    };
    for (const auto& [name, extension] : cases) {
        SCOPED_TRACE(name);
        auto object = ClassRegistry::create(name);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->getRuntimeClass().currentSchema(), 1u);
        // The cast gives null for a class that is registered but is not a writer, which the next
        // check reports before the pointer is used.
        const auto* writer = dynamic_cast<const DocumentWriter*>(object.get());
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(writer->getExtension(), extension);
    }
    EXPECT_EQ(SummaryReportWriter().getStylesheet(), L"xsl/summary-report.xsl");
    EXPECT_EQ(DocumentationReportWriter().getStylesheet(), L"xsl/documentation-report.xsl");
    EXPECT_EQ(ReviewReportWriter().getStylesheet(), L"xsl/review-report.xsl");
    EXPECT_EQ(ReportWriter().getStylesheet(), L"xsl/detail-report.xsl");
}

// The temporary folder of this process, pointed at a fresh folder for one test.
class ReportWriterTest : public ::testing::Test {
protected:
    // The members are constructed before SetUp runs, so both folders exist before TMPDIR changes.
    // The variable belongs to the whole process, hence the reset in TearDown.
    void SetUp() override { ::setenv("TMPDIR", m_tmp.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("TMPDIR"); }
    [[nodiscard]] std::vector<std::filesystem::path> leftovers() const
    {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(m_tmp.path()))
            found.push_back(entry.path());
        return found;
    }
    // An install folder whose report stylesheet lists the response contents it sees.
    [[nodiscard]] std::filesystem::path installWithListingStylesheet(const std::string& name) const
    {
        // The stylesheet prints plain text: a bracket, each Content followed by a semicolon, and a
        // closing bracket. Two responses give "[passed body;failed body;]", none gives "[]". It
        // lives in a folder of its own, so `leftovers` does not count it.
        std::filesystem::create_directories(m_install.path() / "xsl");
        test::writeFileBytes(m_install.path() / "xsl" / name,
            R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/>
  <xsl:template match="/">[<xsl:for-each select="//Content"><xsl:value-of select="."/>;</xsl:for-each>]</xsl:template>
</xsl:stylesheet>)");
        return m_install.path();
    }

private:
    TempDir m_tmp;
    TempDir m_install;
};

TEST_F(ReportWriterTest, LegacyPreferenceChoosesHandBuiltExportWithEveryResponse)
{
    struct Case {
        int legacy;
        std::string expected;
        int archiveWrites;
    };
    // With the preference at 0 the writer goes through the archive once and filters, so the passed
    // response is missing. With 1 it builds the XML itself, without the archive, and keeps both.
    const Case cases[] = { { 0, "[failed body;]", 1 }, { 1, "[passed body;failed body;]", 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legacy);
        FakeExportSource document(sampleTree());
        document.installDirectory = installWithListingStylesheet("detail-report.xsl");
        document.preferences[L"Legacy Report XML"] = c.legacy;
        std::string output = "before:";
        // The output already holds "before:", so the comparison also shows that the writer
        // appends.
        ReportWriter().write(document, output);
        EXPECT_EQ(output, "before:" + c.expected);
        EXPECT_EQ(document.archiveWrites, c.archiveWrites);
        if (c.archiveWrites) {
            EXPECT_NE(dynamic_cast<OnlyErrorResponsesFilter*>(document.lastFilter.get()), nullptr);
        }
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(ReportWriterTest, MalformedExportFailsClearlyAndLeavesOnlyPrivateCopy)
{
    FakeExportSource document(sampleTree());
    // An item whose XML body forgot to escape its text: the export is not well-formed.
    document.script->add("Step", L"<Id>7</Id>\n<ItemName>a < b & c</ItemName>\n");
    document.installDirectory = installWithListingStylesheet("summary-report.xsl");
    // Selects the hand-built XML, which takes in the item's text as it stands, including the bare
    // < and &.
    document.preferences[L"Legacy Report XML"] = 1;
    std::string output;
    try {
        SummaryReportWriter().write(document, output);
        FAIL() << "no error";
    } catch (const GenericException& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("Failed to parse XML to be transformed. Error at line "), std::string::npos) << message;
    }
    // The failure must come before anything is appended, so a caller never sees half a report.
    EXPECT_TRUE(output.empty());
    const auto files = leftovers();
    ASSERT_EQ(files.size(), 1u) << "only the copy of the bad XML stays behind";
    EXPECT_EQ(files[0].extension(), ".xml");
    struct stat info { };
    ASSERT_EQ(::stat(files[0].c_str(), &info), 0);
    // The copy holds the document's data in a temporary folder, so only its owner may read or
    // write it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ReportWriterTest, MissingStylesheetFailsWithoutTemporaryFiles)
{
    FakeExportSource document(sampleTree());
    // A stylesheet is installed, but not under the name this writer looks for, so the failure
    // comes from the lookup and not from a missing folder.
    document.installDirectory = installWithListingStylesheet("other.xsl");
    std::string output;
    EXPECT_THROW(ReviewReportWriter().write(document, output), GenericException);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(ReportWriterTest, JMeterExportLeavesOutResponses)
{
    FakeExportSource document(sampleTree());
    document.installDirectory = installWithListingStylesheet("jmeter-2.3.xsl");
    std::string output;
    JMeter18Writer().write(document, output);
    // Only responses contain Content in the sample tree, so the empty brackets mean that none of
    // them reached the stylesheet.
    EXPECT_EQ(output, "[]");
    EXPECT_EQ(document.archiveWrites, 0);
    EXPECT_TRUE(leftovers().empty());
}

// A plan is a script to run elsewhere: it needs the masked password as much as the typed form
// values, and the debug log, which does not need them, shows neither.
TEST_F(ReportWriterTest, JMeterPlanCarriesMaskedValuesWhichTheDebugLogDoesNot)
{
    FakeExportSource document(std::make_unique<FakeItem>("Script", L""));
    FakeItem& request = document.script->add("Request",
        L"<Id>1</Id>\n<ItemName>Sign in</ItemName>\n<Protocol>http</Protocol>\n<Path>/login</Path>\n"
        L"<Method>POST</Method>\n<Host>127.0.0.1</Host>\n<Port>1</Port>\n");
    request.add("Parameter", L"<Id>2</Id>\n<Name>password</Name>\n<Value>typed-Secret-1</Value>\n");
    // The password exists twice with different texts: as a form value typed into the request and
    // as a masked variable. That lets the checks below follow each one separately.
    document.variables = { { L"user", L"alice", false }, { L"password", L"masked-Secret-2", true } };
    // This test uses the stylesheets from the resources folder, because it looks at the finished
    // plan and not at a listing.
    document.installDirectory = test::fixturesDir().parent_path().parent_path() / "resources";
    const TempDir logs;
    log4cpp::Category& root = log4cpp::Category::getRoot();
    // The root priority is shared by the whole process, so it is saved here and put back after the
    // export; otherwise later tests would run with debug logging.
    const log4cpp::Priority::Value rootBefore = root.getPriority();
    ASSERT_TRUE(configureLogging(true, 0, fromUtf8(logs.file("debug.log").string())));
    std::string plan;
    JMeter18Writer().write(document, plan);
    // Logging to the file is switched off before the file is read below.
    static_cast<void>(configureLogging(false, 0, L""));
    setLogPriority(root, rootBefore);

    EXPECT_NE(plan.find("<stringProp name=\"Argument.value\">masked-Secret-2</stringProp>"), std::string::npos) << plan;
    EXPECT_NE(plan.find("typed-Secret-1"), std::string::npos);
    const std::string log = test::readFileBytes(logs.file("debug.log"));
    // Without this check an empty log would satisfy the two searches that follow, and they would
    // prove nothing.
    EXPECT_NE(log.find("Transforming XML"), std::string::npos) << "debug logging was off: " << log;
    EXPECT_EQ(log.find("masked-Secret-2"), std::string::npos) << log;
    EXPECT_EQ(log.find("typed-Secret-1"), std::string::npos) << log;
}

} // namespace
} // namespace ostrel

namespace ostrel {
namespace {

// Writes fixed bytes, or fails like a writer whose document cannot be serialized.
class FixedWriter : public DocumentWriter {
public:
    explicit FixedWriter(std::string bytes, bool fail = false)
        : m_bytes(std::move(bytes))
        , m_fail(fail)
    {
    }
    void write(ExportSource&, std::string& output) override
    {
        // Fails before touching `output`, so the string holds nothing from this writer.
        if (m_fail)
            throw GenericException(L"cannot serialize");
        output += m_bytes;
    }
    [[nodiscard]] std::wstring getExtension() const override { return L"txt"; }

private:
    std::string m_bytes;
    bool m_fail;
};

TEST(DocumentExport, WritesReplacesOrAppendsAndPassesWriterFailuresOn)
{
    const TempDir dir;
    FakeExportSource document(sampleTree());
    const auto out = dir.file("export.txt");
    FixedWriter first("one;");
    FixedWriter second("two;");
    DocumentExport::exportToFile(first, document, out, {}, xslt::WriteMode::Replace);
    // Append keeps "one;" and adds to it, while the Replace that follows leaves only "two;".
    DocumentExport::exportToFile(second, document, out, {}, xslt::WriteMode::Append);
    EXPECT_EQ(test::readFileBytes(out), "one;two;");
    DocumentExport::exportToFile(second, document, out, {}, xslt::WriteMode::Replace);
    EXPECT_EQ(test::readFileBytes(out), "two;");

    FixedWriter failing("", true);
    EXPECT_THROW(DocumentExport::exportToFile(failing, document, out, {}, xslt::WriteMode::Replace), GenericException);
    // A writer that fails must not cost the user the previous export: the file still has its old
    // contents even though the mode was Replace.
    EXPECT_EQ(test::readFileBytes(out), "two;");
    // Missing parent folders are not created; the export fails with the same exception type as a
    // failing writer.
    EXPECT_THROW(
        DocumentExport::exportToFile(first, document, dir.file("no/such/folder.txt"), {}, xslt::WriteMode::Replace),
        GenericException);
}

} // namespace
} // namespace ostrel
