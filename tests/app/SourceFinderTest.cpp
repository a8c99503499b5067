/*
 * Checks how a URL is turned into a source file below one or more document roots: which file wins,
 * how long a result is remembered, and which URLs give nothing. Each test lays real files in a
 * temporary folder and asks a SourceFinder built by the Finder helper. Finder answers the prompts
 * for the user and records them, so a test can tell a search from a remembered result by rootAsked
 * and a silent failure from a reported one by told.
 */
#include "app/shell/SourceFinder.h"

#include "base/Text.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// Stands in for the user behind the prompts. The callbacks hold a pointer to this object, so it
// must outlive the SourceFinder it makes and must not be moved meanwhile.
struct Finder {
    explicit Finder(std::wstring roots)
        : roots(std::move(roots))
    {
    }
    SourceFinder make()
    {
        SourceFinder::Prompts prompts;
        prompts.documentRoot = [this] {
            ++rootAsked;
            return roots;
        };
        prompts.inform = [this](const std::wstring& message) { told.push_back(message); };
        // Questions land in the same list as messages and are answered with no, so a file that is
        // not found stays not found.
        prompts.ask = [this](const std::wstring& question) {
            told.push_back(question);
            return false;
        };
        return SourceFinder(prompts);
    }
    std::wstring roots;
    int rootAsked = 0;
    std::vector<std::wstring> told;
};

void touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    test::writeFileBytes(file, "x");
}

constexpr auto REMEMBER = SourceFinder::Remember::Yes;
constexpr auto ASK = SourceFinder::Interactive::Yes;

TEST(SourceFinder, FirstRootWithTheExactPathWinsElseTheMatchingExtension)
{
    test::TempDir dir;
    const fs::path first = dir.path() / "first";
    const fs::path second = dir.path() / "second";
    touch(first / "app" / "page.jsp");
    touch(second / "app" / "page.jsp");
    // Roots are separated by a semicolon and searched in the order given; both hold app/page.jsp,
    // so only that order decides. The query string plays no part in the match.
    Finder finder(first.wstring() + L";" + second.wstring());
    SourceFinder sources = finder.make();
    EXPECT_EQ(
        sources.find(nullptr, L"http://h/app/page.jsp?x=1", REMEMBER, ASK), (first / "app" / "page.jsp").wstring());

    // Found by name: of page2.JSP and page2.jsp (listed in that order), the one ending in the
    // extension as written.
    touch(second / "new" / "page2.JSP");
    touch(second / "new" / "page2.jsp");
    EXPECT_EQ(
        sources.find(nullptr, L"http://h/site/page2.jsp", REMEMBER, ASK), (second / "new" / "page2.jsp").wstring());
    EXPECT_TRUE(finder.told.empty());
}

TEST(SourceFinder, RemembersUntilTheFileIsGone)
{
    test::TempDir dir;
    touch(dir.path() / "deep" / "start.html");
    Finder finder(dir.path().wstring());
    SourceFinder sources = finder.make();
    // The URL names no folder, yet the file lies in one: it is found by its name somewhere below
    // the root.
    const std::wstring found = sources.find(nullptr, L"http://h/start.html", REMEMBER, ASK);
    EXPECT_EQ(found, (dir.path() / "deep" / "start.html").wstring());
    EXPECT_EQ(finder.rootAsked, 1);
    EXPECT_EQ(sources.find(nullptr, L"http://h/start.html", REMEMBER, ASK), found);
    EXPECT_EQ(finder.rootAsked, 1); // from the cache, without a search
    // A remembered path is of no use once its file is gone, so the next call has to search again
    // and asks for the root a second time.
    fs::remove(found);
    touch(dir.path() / "moved" / "start.html");
    EXPECT_EQ(
        sources.find(nullptr, L"http://h/start.html", REMEMBER, ASK), (dir.path() / "moved" / "start.html").wstring());
    EXPECT_EQ(finder.rootAsked, 2);
}

TEST(SourceFinder, PathsThatAreNoFilesOrLeaveTheRootGiveNothing)
{
    test::TempDir dir;
    const fs::path root = dir.path() / "root";
    touch(root / "index.html");
    // This file really exists just outside the root, so an empty result for the URLs that climb to
    // it shows a refusal and not a missing file.
    touch(dir.path() / "secret.txt");
    Finder finder(root.wstring());
    SourceFinder sources = finder.make();
    struct Case {
        std::wstring url;
        bool told;
    };
    const Case cases[] = {
        { L"http://h/folder/", true }, // no file name: message 1187
        { L"http://h/../secret.txt", true }, { L"http://h/a/../../secret.txt", true },
        { L"http://h/missing.html", true }, // searched, not found: asked whether to pick one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.url));
        finder.told.clear();
        EXPECT_EQ(sources.find(nullptr, c.url, REMEMBER, ASK), L"");
        EXPECT_EQ(finder.told.size(), c.told ? 1U : 0U);
        finder.told.clear();
        // The same URL without interaction gives the same empty result but neither a message nor a
        // question.
        EXPECT_EQ(sources.find(nullptr, c.url, REMEMBER, SourceFinder::Interactive::No), L"");
        EXPECT_TRUE(finder.told.empty());
    }
    EXPECT_EQ(SourceFinder::relativeSourcePath(L"/a/./b.html"), fs::path("a/b.html"));
    // The path is rejected although a/../b would still lie below the root.
    EXPECT_FALSE(SourceFinder::relativeSourcePath(L"/a/..\\b").has_value());
    // Any character a server sends makes a path, whatever the locale.
    EXPECT_EQ(SourceFinder::relativeSourcePath(L"/caf\x00e9/\xfffd.html"), fs::path("caf\xc3\xa9/\xef\xbf\xbd.html"));
}

} // namespace
} // namespace ostrel
