// Text of PDF documents through poppler: pages in order, and nothing (never a crash) for bytes
// that are no readable PDF.
#include "platform/pdf/PdfText.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {
std::string fixture(const char* name) { return test::readFileBytes(test::fixturesDir() / "www" / "browser" / name); }
} // namespace

TEST(PdfText, GivesThePagesTextInOrderAndNothingForOtherBytes)
{
    const std::string report = fixture("report.pdf");
    ASSERT_FALSE(report.empty());
    const std::wstring text = pdf::extractText(report);
    const auto first = text.find(L"Quarterly Total 42");
    const auto second = text.find(L"id=7 id=81");
    ASSERT_NE(first, std::wstring::npos) << text.size();
    ASSERT_NE(second, std::wstring::npos);
    EXPECT_LT(first, second);
    for (const std::string& bytes : { std::string(), std::string("<html>no pdf</html>"),
             report.substr(0, report.size() / 2), std::string("%PDF-1.4\n1 0 obj <<") }) {
        SCOPED_TRACE(bytes.size());
        EXPECT_TRUE(pdf::extractText(bytes).find(L"Quarterly") == std::wstring::npos);
    }
}
