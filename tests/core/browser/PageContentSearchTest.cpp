// Searches over page snapshots: raw and recursive text search, regular expressions with and
// without groups, and the text of PDF documents, also as the off-screen engine shows them.
#include "core/browser/BrowserElements.h"
#include "base/Text.h"
#include "tests/support/EngineOnPage.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestLabels.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

std::string fixture(const char* name) { return test::readFileBytes(test::fixturesDir() / "www" / "browser" / name); }

std::unique_ptr<BrowserElements> node(const wchar_t* url, const wchar_t* frame, std::string content)
{
    auto result = std::make_unique<BrowserElements>(url);
    result->setFrameName(frame);
    result->setContent(std::move(content));
    return result;
}

} // namespace

TEST(PageContentSearch, FindsTextInTheNodeOrItsFramesCaseSensitively)
{
    auto page = node(L"http://h/", L"", "<p>Grand total: 10</p>");
    auto left = node(L"http://h/l", L"left", "<p>Total 3</p>");
    left->addChildFrame(node(L"http://h/deep", L"deep", "deep text"));
    page->addChildFrame(std::move(left));
    page->addChildFrame(std::make_unique<BrowserElements>(L"http://h/empty"));
    struct Case {
        const wchar_t* text;
        bool here;
        bool anywhere;
    };
    const Case cases[] = {
        { L"total", true, true }, { L"Total", false, true }, { L"deep text", false, true }, { L"TOTAL", false, false },
        { L"", true, true }, // found even where there is no content
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        EXPECT_EQ(page->rawFind(c.text), c.here);
        EXPECT_EQ(page->findRecursive(c.text), c.anywhere);
    }
    EXPECT_TRUE(page->getChildren()[1]->rawFind(L""));
}

TEST(PageContentSearch, RegexMatchesGroupsOrWholeMatchesThroughFrames)
{
    auto page = node(L"http://h/", L"", "id=1 id=22");
    page->addChildFrame(node(L"http://h/f", L"f", "id=333"));
    struct Case {
        const wchar_t* pattern;
        std::vector<std::wstring> here;
        std::vector<std::wstring> all;
    };
    const Case cases[] = {
        { L"id=(\\d+)", { L"1", L"22" }, { L"1", L"22", L"333" } },
        { L"id=\\d+", { L"id=1", L"id=22" }, { L"id=1", L"id=22", L"id=333" } },
        { L".*", { L"id=1 id=22" }, { L"id=1 id=22", L"id=333" } },
        { L"^id", { L"id" }, { L"id", L"id" } }, // the start anchors only the start of the text
        { L"x*", { L"" }, { L"", L"" } }, // an empty match ends the search
        { L"id=(", {}, {} }, // does not compile: nothing, and no exception
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.pattern));
        std::vector<std::wstring> here;
        page->matchRegex(c.pattern, here);
        EXPECT_EQ(here, c.here);
        std::vector<std::wstring> all;
        page->matchRegexRecursive(c.pattern, all);
        EXPECT_EQ(all, c.all);
    }
}

TEST(PageContentSearch, FilteredDocumentsAreSearchedThroughTheirText)
{
    struct Case {
        const wchar_t* url;
        const wchar_t* mimeType;
        bool enableFiltering;
        bool found;
    };
    const Case cases[] = {
        { L"http://h/report.pdf", L"", true, true }, // the URL names the type
        { L"http://h/report.pdf?x=1", L"", true, true },
        { L"http://h/report.PDF", L"application/pdf", true, true }, // upper case: the type decides
        { L"http://h/get?id=3", L"application/pdf", true, true },
        { L"http://h/get?id=3", L"Adobe Acrobat Document", true, true }, { L"http://h/report.PDF", L"", true, false },
        { L"http://h/get", L"text/html", true, false },
        { L"http://h/report.pdf", L"application/pdf", false, false }, // filtering off: nothing
    };
    const std::string pdf = fixture("report.pdf");
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(std::wstring(c.url) + L" " + c.mimeType));
        auto document = node(c.url, L"", pdf);
        document->setMimeType(c.mimeType);
        document->setSearchFiltered(true);
        document->setEnableFiltering(c.enableFiltering);
        EXPECT_EQ(document->rawFind(L"Quarterly Total 42"), c.found);
        std::vector<std::wstring> ids;
        document->matchRegex(L"id=(\\d+)", ids);
        EXPECT_EQ(ids, (c.found ? std::vector<std::wstring> { L"7", L"81" } : std::vector<std::wstring> {}));
    }
    EXPECT_FALSE(node(L"http://h/report.pdf", L"", pdf)->rawFind(L"Quarterly Total 42")) << "not filtered: raw bytes";
}

// The debug log says how much text a filtered document gave, not the text: it is the server's
// answer, and may hold what the user sent.
TEST(PageContentSearch, TheDebugLogLeavesOutAFilteredDocumentsText)
{
    const LogCapture debug("BrowserElements");
    auto document = node(L"http://h/report.pdf", L"", fixture("report.pdf"));
    document->setSearchFiltered(true);
    document->setEnableFiltering(true);
    EXPECT_TRUE(document->rawFind(L"Quarterly Total 42"));
    EXPECT_NE(debug.text().find("Extracted filtered content: "), std::string::npos) << debug.text();
    EXPECT_EQ(debug.text().find("Quarterly"), std::string::npos) << debug.text();
}

namespace {

class PageContentEngine : public ::testing::Test, protected BoundEngine { };

} // namespace

OSTREL_TEST_LABEL(PageContentEngine, browser);

TEST_F(PageContentEngine, SearchesAPageWithItsFramesAndTakesOtherDocumentsFromTheirExchange)
{
    load(fixturePage("frameset.html?slow=welcome.html"));
    const auto page = engine.getBrowserElements();
    ASSERT_EQ(page->getChildren().size(), 2u);
    EXPECT_EQ(page->getChildren()[1]->getFrameName(), L"slow");
    EXPECT_FALSE(page->rawFind(L"Welcome"));
    EXPECT_TRUE(page->getChildren()[1]->rawFind(L"Welcome"));
    EXPECT_TRUE(page->findRecursive(L"Welcome")) << "found in the frame";
    EXPECT_FALSE(page->findRecursive(L"Nowhere on the page"));
    std::vector<std::wstring> titles;
    page->matchRegexRecursive(L"<title>([^<]*)</title>", titles);
    EXPECT_EQ(titles, (std::vector<std::wstring> { L"Frameset", L"Fast frame", L"Welcome" })) << "frames in order";

    // A document that is no page is searched through its text, taken from its exchange. (Headless
    // Chromium saves a PDF as a download instead of showing it; an image it shows.)
    load(fixturePage("img/ok.gif"));
    const auto image = engine.getBrowserElements();
    EXPECT_EQ(image->getMimeType(), L"image/gif");
    EXPECT_TRUE(image->getSearchFiltered());
    EXPECT_EQ(image->getContent().substr(0, 6), "GIF89a");
    EXPECT_FALSE(image->findRecursive(L"GIF89a")) << "no text extractor for images";
}
