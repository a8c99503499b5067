/*
 * Exercises stylesheet loading and transformation on real files, checking the output as well as
 * the wording of errors. The transform tests share the stylesheet from namesStylesheet, which
 * writes each n element's text followed by a semicolon. Expected failures run inside messageOf,
 * which turns the thrown exception into its message, and PrivateTmp redirects the temporary folder
 * so that leftover files can be listed.
 */
#include "core/report/XslUtils.h"

#include "base/GenericException.h"
#include "platform/xslt/XsltError.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

namespace ostrel {
namespace {

using test::TempDir;

constexpr std::string_view NAMES_XSL
    = R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="UTF-8"/>
  <xsl:template match="/"><xsl:for-each select="//n"><xsl:value-of select="."/>;</xsl:for-each></xsl:template>
</xsl:stylesheet>)";

// Points the process's temporary folder at a fresh folder for one test.
class PrivateTmp {
public:
    PrivateTmp()
    {
        const char* old = std::getenv("TMPDIR");
        // The value is copied because setenv may invalidate the pointer from getenv. An unset
        // variable is kept apart from an empty one, so the destructor can restore either state.
        m_old = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", m_dir.path().c_str(), 1);
    }
    // Runs before m_dir is destroyed, so TMPDIR no longer names that folder by then.
    ~PrivateTmp()
    {
        if (m_old)
            ::setenv("TMPDIR", m_old->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    [[nodiscard]] std::vector<std::filesystem::path> files() const
    {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
            found.push_back(entry.path());
        return found;
    }

private:
    TempDir m_dir;
    std::optional<std::string> m_old;
};

xslt::Stylesheet namesStylesheet(const TempDir& dir)
{
    const auto path = dir.file("names.xsl");
    test::writeFileBytes(path, std::string(NAMES_XSL));
    return XslUtils::LoadXsl(path);
}

// Only GenericException is caught; another type escapes to the test. When nothing is thrown, the
// failure is recorded without stopping and an empty message is returned, so the caller's checks
// still run.
std::wstring messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const GenericException& error) {
        return error.getMessage();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

TEST(XslUtils, LoadXslNamesTheReason)
{
    const TempDir dir;
    const auto broken = dir.file("broken.xsl");
    test::writeFileBytes(broken, "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>");
    // The first file exists but never closes its root element; the second was never written.
    for (const auto& path : { broken, dir.file("missing.xsl") }) {
        SCOPED_TRACE(path.string());
        const std::wstring message = messageOf([&] { (void)XslUtils::LoadXsl(path); });
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(message.rfind(L"Failed to load XSL: ", 0), 0u) << toUtf8(message);
        EXPECT_GT(message.size(), std::wstring_view(L"Failed to load XSL: ").size());
    }
}

TEST(XslUtils, TransformsTextAndReportsMalformedXml)
{
    const TempDir dir;
    const xslt::Stylesheet xsl = namesStylesheet(dir);
    // The ampersand comes out bare because the stylesheet's output method is text.
    EXPECT_EQ(XslUtils::Transform(xsl, L"<r><n>caf\u00e9 &amp; co</n><n>two</n></r>"), L"caf\u00e9 & co;two;");
    const std::wstring message = messageOf([&] { (void)XslUtils::Transform(xsl, L"<r><n>open</r>"); });
    EXPECT_EQ(message.rfind(L"Failed to load XML for transform: ", 0), 0u) << toUtf8(message);
    EXPECT_NE(message.find(L"mismatch"), std::wstring::npos) << toUtf8(message);
}

TEST(XslUtils, TransformToFileReplacesOrAppends)
{
    const TempDir dir;
    const xslt::Stylesheet xsl = namesStylesheet(dir);
    const auto out = dir.file("out.txt");
    test::writeFileBytes(out, "old;");
    XslUtils::TransformToFile(xsl, "<r><n>a</n></r>", out, xslt::WriteMode::Append);
    EXPECT_EQ(test::readFileBytes(out), "old;a;");
    XslUtils::TransformToFile(xsl, "<r><n>b</n></r>", out, xslt::WriteMode::Append);
    EXPECT_EQ(test::readFileBytes(out), "old;a;b;");
    // Replace must drop what both appends built up, "old;a;b;", and leave only the new output.
    XslUtils::TransformToFile(xsl, "<r><n>c</n></r>", out, xslt::WriteMode::Replace);
    EXPECT_EQ(test::readFileBytes(out), "c;");
}

TEST(XslUtils, MalformedXmlIsKeptPrivatelyAndNamedWithItsLine)
{
    const TempDir dir;
    const xslt::Stylesheet xsl = namesStylesheet(dir);
    // Created after dir, so dir's folder is not placed under the redirected TMPDIR and cannot show
    // up in files().
    const PrivateTmp tmp;
    const auto out = dir.file("out.txt");
    test::writeFileBytes(out, "previous");
    const std::string bad = "<r>\n<n>secret value</n>\n<n>unclosed\n</r>\n";
    const std::wstring message = messageOf([&] { XslUtils::TransformToFile(xsl, bad, out, xslt::WriteMode::Replace); });

    // The groups capture the line number, the parser's reason and the path of the saved copy; the
    // whole message must match.
    const std::wregex shape(
        LR"(Failed to parse XML to be transformed\. Error at line (\d+): (.+)\r\n\r\nThe XML content causing the error has been saved in the following file: \r\n\r\n    (.+\.xml))");
    std::wsmatch match;
    ASSERT_TRUE(std::regex_match(message, match, shape)) << toUtf8(message);
    EXPECT_EQ(match[1].str(), L"4");
    const std::filesystem::path copy = toUtf8(match[3].str());
    EXPECT_EQ(test::readFileBytes(copy), bad);
    struct stat info { };
    ASSERT_EQ(::stat(copy.c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the copy holds document data and must be private";
    // The copy is the only file left behind, and the target keeps its old content.
    EXPECT_EQ(tmp.files(), std::vector<std::filesystem::path> { copy });
    EXPECT_EQ(test::readFileBytes(out), "previous");
}

} // namespace
} // namespace ostrel
