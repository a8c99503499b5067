#include "tests/app/ExportTestBase.h"

#include "app/shell/DocumentFile.h"
#include "app/shell/DocumentExporter.h"
#include "core/model/ExportSource.h"
#include "core/report/DocumentWriter.h"
#include "core/report/OstrelXmlWriter.h"
#include "core/report/ReportWriter.h"
#include "base/Text.h"
#include "tests/support/TestSupport.h"
#include "core/engine/Step.h"
#include "core/model/Variable.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// A script saved and loaded again, so the exports run over what a file gives.
class DocumentExportTest : public test::ExportTestBase {
protected:
    void SetUp() override
    {
        ExportTestBase::SetUp();
        COstrelDoc original(&preferences);
        auto& step = *original.getRoot().addItem(std::make_unique<Step>(&original, L"Log in"));
        step.addItem(std::make_unique<Step>(&original, L"Open account"));
        original.defineVariable(L"user", L"alice");
        original.defineVariable(L"password", L"hidden-secret")->setObfuscateValues(true);
        ASSERT_TRUE(original.file().onSaveDocument(path("script.ol")));
        ASSERT_TRUE(doc.file().onOpenDocument(path("script.ol")));
    }
};

TEST_F(DocumentExportTest, DetailReportOfALoadedScript)
{
    // The hand-built export form, which the report stylesheets read in full.
    preferences.ints[L"Legacy Report XML"] = 1;
    ReportWriter writer;
    ASSERT_TRUE(doc.exporter().exportDocument(writer, path("report.html"), L"", ExportMode::Replace));
    const std::string html = read("report.html");
    EXPECT_NE(html.find("Detail Report"), std::string::npos);
    EXPECT_NE(html.find("Log in"), std::string::npos) << html;
    EXPECT_NE(html.find("Open account"), std::string::npos);
    EXPECT_NE(html.find("alice"), std::string::npos);
    EXPECT_EQ(html.find("hidden-secret"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(m_tmp.path()));

    // The archive form runs through the same stylesheet.
    preferences.ints[L"Legacy Report XML"] = 0;
    ASSERT_TRUE(doc.exporter().exportDocument(writer, path("report.html"), L"", ExportMode::Replace));
    const std::string archived = read("report.html");
    EXPECT_NE(archived.find("Detail Report"), std::string::npos);
    EXPECT_NE(archived.find("Open account"), std::string::npos) << archived;
    EXPECT_NE(archived.find("alice"), std::string::npos);
    EXPECT_EQ(archived.find("hidden-secret"), std::string::npos);
}

TEST_F(DocumentExportTest, XmlExportReplacesOrAppends)
{
    OstrelXmlWriter writer;
    ASSERT_TRUE(doc.exporter().exportDocument(writer, path("export.xml"), L"", ExportMode::Replace));
    const std::string xml = read("export.xml");
    EXPECT_NE(xml.find("<OstrelDocument"), std::string::npos);
    EXPECT_NE(xml.find("Log in"), std::string::npos);
    EXPECT_NE(xml.find("Open account"), std::string::npos);
    EXPECT_NE(xml.find("alice"), std::string::npos);
    EXPECT_EQ(xml.find("hidden-secret"), std::string::npos);

    ASSERT_TRUE(doc.exporter().exportDocument(writer, path("export.xml"), L"", ExportMode::Append));
    EXPECT_EQ(read("export.xml"), xml + xml);

    // A stylesheet that does not exist: the export fails and says so.
    EXPECT_FALSE(doc.exporter().exportDocument(writer, path("other.xml"), path("missing.xsl"), ExportMode::Replace));
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "other.xml"));
}

// Every report goes through the one atomic save, plain or through a stylesheet: a link stays a
// link to the replaced report, the old report's mode stays, and a report nobody may write is
// kept (a plain export truncated it in place; one through a stylesheet replaced the link by a
// file of mode 0600).
TEST_F(DocumentExportTest, ReportsAreReplacedLikeASave)
{
    namespace fs = std::filesystem;
    OstrelXmlWriter plain;
    ReportWriter styled;
    struct Case {
        const char* what;
        DocumentWriter& writer;
    };
    const Case cases[] = { { "plain", plain }, { "through a stylesheet", styled } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path report = m_dir.path() / "report.out";
        const fs::path link = m_dir.path() / "link.out";
        fs::remove(link);
        test::writeFileBytes(report, "old report");
        fs::permissions(report, fs::perms(0640));
        fs::create_symlink(report, link);
        ASSERT_TRUE(doc.exporter().exportDocument(c.writer, fromUtf8(link.string()), L"", ExportMode::Replace));
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_NE(read("report.out").find("Open account"), std::string::npos);
        EXPECT_EQ(fs::status(report).permissions() & fs::perms::all, fs::perms(0640));

        test::writeFileBytes(report, "kept");
        fs::permissions(report, fs::perms(0444));
        EXPECT_FALSE(doc.exporter().exportDocument(c.writer, fromUtf8(link.string()), L"", ExportMode::Replace));
        EXPECT_EQ(read("report.out"), "kept");
        fs::permissions(report, fs::perms(0640));
    }
}

TEST_F(DocumentExportTest, ExportSourceShowsTheDocument)
{
    ExportSource& source = doc.exporter().exportSource();
    const auto variables = source.getVariables();
    ASSERT_EQ(variables.size(), 2U);
    EXPECT_EQ(variables[0].name, L"password");
    EXPECT_TRUE(variables[0].obfuscateValues);
    EXPECT_EQ(source.getScript().getClassName(), "Script");
    ASSERT_EQ(source.getScript().getChildCount(), 1U);
    EXPECT_EQ(source.getScript().getChild(0).getClassName(), "Step");
    preferences.ints[L"Legacy Report XML"] = 1;
    EXPECT_EQ(source.getPreferenceInt(L"Legacy Report XML", 0), 1);
    std::string archive;
    source.writeXmlArchive(archive, nullptr);
    EXPECT_NE(archive.find("Open account"), std::string::npos);
}

} // namespace
} // namespace ostrel
