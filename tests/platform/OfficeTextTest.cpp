// Text of Word and PowerPoint documents: the runs of the zip and XML formats in document order,
// within the bounds on what a document may unpack to, and the older formats through a text tool
// started without a shell, stopped at its time and output limits.
#include "platform/office/OfficeText.h"
#include "platform/office/TextTool.h"

#include "base/Text.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {
std::string officeTextFixture(const char* name)
{
    return test::readFileBytes(test::fixturesDir() / "www" / "documents" / name);
}
} // namespace

TEST(OfficeText, ReadsTheRunsOfZipDocumentsInOrderWithinTheirBounds)
{
    const std::string word = officeTextFixture("report.docx");
    const std::string slides = officeTextFixture("deck.pptx");
    ASSERT_FALSE(word.empty());
    ASSERT_FALSE(slides.empty());
    using K = office::DocumentKind;
    struct Case {
        const char* what;
        std::string bytes;
        K kind;
        office::ZipLimits limits;
        std::wstring text;
    };
    const Case cases[] = {
        { "the document's runs, entities decoded, paragraphs on lines; no comment, field or style", word, K::Word, {},
            L"Quarterly Budget & Forecast\nGr\u00fc\u00dfe \u263a order-4711\n" },
        { "slides by number (1, 2, 10), not by their place in the zip; no notes", slides, K::PowerPoint, {},
            L"Opening slide\nSecond slide Roadmap\nTenth slide\n" },
        { "a Word document has no slides", word, K::PowerPoint, {}, L"" },
        { "slides are no Word document", slides, K::Word, {}, L"" },
        { "a part unpacking past its bound is left out", word, K::Word, { 10000, 100, 1U << 20 }, L"" },
        { "a zip of more entries than allowed gives nothing", slides, K::PowerPoint, { 3, 1U << 20, 1U << 20 }, L"" },
        { "no more than the total is unpacked", slides, K::PowerPoint, { 10000, 1U << 20, 400 }, L"Opening slide\n" },
        { "bytes that are no zip", "<html>Opening slide</html>", K::PowerPoint, {}, L"" },
        { "a cut-off zip", slides.substr(0, slides.size() / 2), K::PowerPoint, {}, L"" },
        { "nothing", "", K::Word, {}, L"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(office::openXmlText(c.bytes, c.kind, c.limits), c.text);
    }
}

TEST(OfficeText, RunsTheTextToolWithoutAShellWithinItsLimits)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        office::ToolLimits limits;
        std::optional<std::string> output;
    };
    const Case cases[] = {
        { "what it prints", { "sh", "-c", "printf 'plain text'" }, {}, "plain text" },
        { "an argument is passed as it is, never to a shell", { "printf", "%s", "$(echo x); echo y" }, {},
            "$(echo x); echo y" },
        { "a failing tool gives nothing", { "sh", "-c", "printf partial; exit 3" }, {}, std::nullopt },
        { "a missing tool gives nothing", { "no-such-text-tool-here" }, {}, std::nullopt },
        { "a tool past its time is stopped", { "sh", "-c", "printf early; exec sleep 30" }, { 300ms, 1U << 20 },
            std::nullopt },
        { "output past the limit is cut there", { "cat", "/dev/zero" }, { 10s, 1000 }, std::string(1000, '\0') },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(office::runTextTool(c.arguments, c.limits), c.output);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    }
}

// The old binary formats go to catdoc through a private copy of the document. (catdoc prints a
// file that is no OLE document as plain text, which stands in for a Word document here.)
TEST(OfficeText, GivesAWordDocumentToCatdoc)
{
    EXPECT_EQ(office::binaryText("Roadmap for order-4711\n", office::DocumentKind::Word), L"Roadmap for order-4711\n");
    EXPECT_EQ(office::binaryText("", office::DocumentKind::PowerPoint), L"");
}
