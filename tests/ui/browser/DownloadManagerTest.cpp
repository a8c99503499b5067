// The download manager against real downloads of a Qt WebEngine page: links of a fixture site on
// loopback, saved where the handler's location says, never outside it, reported to the handler.
#include "ui/browser/CDownloadManager.h"
#include "ui/browser/DownloadTarget.h"
#include "base/Text.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/DownloadHandlerItem.h"
#include "tests/support/HttpFixtureServer.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/browser/WebEngineTestSupport.h"

#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

using namespace ostrel;
using namespace ostrel::test;
namespace fs = std::filesystem;

namespace {

// Every file under the folder, recursively.
std::vector<fs::path> filesUnder(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    return files;
}

// A view on the fixture site's page whose downloads go to a manager for `location`, followed by a
// download handler item as the host site lends it.
class DownloadManagerPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(800, 600);
        m_requests = QObject::connect(
            view.page()->profile(), &QWebEngineProfile::downloadRequested, [this](QWebEngineDownloadRequest* request) {
                if (request->page() != view.page())
                    return;
                auto manager = std::make_unique<CDownloadManager>(location);
                handler.onBeginDownload(context, *manager);
                manager->completeSignal.connect([this](const std::wstring& path, long status) {
                    completions.push_back({ path, status });
                });
                manager->progressSignal.connect([this](float fraction, unsigned long bytes) {
                    progress.push_back({ fraction, bytes });
                });
                manager->download(*request);
                managers.push_back(std::move(manager));
            });
        ASSERT_EQ(loadPage(view, downloadSite().url("/page.html")), std::optional<bool>(true));
    }
    void TearDown() override { QObject::disconnect(m_requests); }

    // Clicks the link and waits for its download to end.
    [[nodiscard]] bool download(const std::string& link)
    {
        const std::size_t before = completions.size();
        runScript(view, "document.getElementById('" + link + "').click()");
        return waitFor([&] { return completions.size() > before; });
    }

    struct Completion {
        std::wstring path;
        long status;
    };
    struct Progress {
        float fraction;
        unsigned long bytes;
    };

    TempDir dir;
    std::wstring location = fromUtf8((dir.path() / "saved").string()) + L"/";
    QWebEngineView view;
    DownloadHandlerItem handler;
    std::shared_ptr<BrowseContext> context = std::make_shared<BrowseContext>(nullptr, nullptr);
    std::vector<std::unique_ptr<CDownloadManager>> managers;
    std::vector<Completion> completions;
    std::vector<Progress> progress;

private:
    QMetaObject::Connection m_requests;
};

} // namespace

OSTREL_TEST_LABEL(DownloadManagerPage, browser);

TEST_F(DownloadManagerPage, SavesEachLinkInsideTheFolderAndReportsToTheHandler)
{
    struct Case {
        const char* link;
        const char* name; // null: any plain name, as long as the file stays in the folder
        std::string content;
    };
    const Case cases[] = {
        { "plain", "report.csv", "name,value\nfirst,1\n" }, // the query is no part of the name
        // The address names nothing: the server's name, without its path parts.
        { "attach", nullptr, "#!/bin/sh\necho attached\n" },
        // The address's name decodes to "../../escape.txt".
        { "escape", nullptr, "stayed inside" },
    };
    const fs::path folder = dir.path() / "saved";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        ASSERT_TRUE(download(c.link)) << "the download never ended";
        const Completion& done = completions.back();
        EXPECT_EQ(done.status, CDownloadManager::RESULT_OK);
        const fs::path saved(toUtf8(done.path));
        EXPECT_EQ(saved.parent_path(), folder);
        if (c.name) {
            EXPECT_EQ(saved.filename(), c.name);
        }
        // Nothing anywhere else under the temporary folder, nothing beside it.
        EXPECT_EQ(filesUnder(dir.path()), std::vector<fs::path> { saved });
        EXPECT_EQ(readFileBytes(saved), c.content);
        EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escape.txt"));
        EXPECT_FALSE(fs::exists(dir.path().parent_path() / "attached.sh"));
        // Saved, never made runnable.
        const fs::perms perms = fs::status(saved).permissions();
        EXPECT_EQ(perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec), fs::perms::none);
        // The handler judged it: whole, and the browse knows of it.
        EXPECT_EQ(handler.getLastDownloadSize(), c.content.size());
        EXPECT_FLOAT_EQ(handler.getProgress(), 1.0F);
        EXPECT_EQ(context->getDownloads().count(handler.getId()), 1U);
    }
}

TEST_F(DownloadManagerPage, ReportsGrowingProgressOnceForEachAmount)
{
    ASSERT_TRUE(download("big"));
    EXPECT_EQ(completions.back().status, CDownloadManager::RESULT_OK);
    constexpr unsigned long BIG = 3 * 1024 * 1024;
    ASSERT_GE(progress.size(), 2U) << "a file sent in pieces reports more than its end";
    for (std::size_t i = 1; i < progress.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(progress[i].bytes, progress[i - 1].bytes);
        EXPECT_GE(progress[i].fraction, progress[i - 1].fraction);
    }
    EXPECT_EQ(progress.back().bytes, BIG);
    EXPECT_FLOAT_EQ(progress.back().fraction, 1.0F);
    EXPECT_EQ(handler.getLastDownloadSize(), BIG);
    EXPECT_EQ(fs::file_size(toUtf8(completions.back().path)), BIG);
}

TEST_F(DownloadManagerPage, SavesToTheFileTheLocationNamesWhenItIsNoFolder)
{
    location = fromUtf8(dir.file("report-copy.txt").string());
    ASSERT_TRUE(download("plain"));
    EXPECT_EQ(completions.back().status, CDownloadManager::RESULT_OK);
    EXPECT_EQ(completions.back().path, location);
    EXPECT_EQ(readFileBytes(dir.file("report-copy.txt")), "name,value\nfirst,1\n");
}

TEST_F(DownloadManagerPage, EndsWithoutAFileWhenRefusedOrBroken)
{
    struct Case {
        const char* name;
        const char* link;
        std::wstring location;
        long status;
    };
    const Case cases[] = {
        // The folder of the file the location names is not there: nothing is made.
        { "missing folder", "plain", fromUtf8(dir.file("missing/report.csv").string()),
            CDownloadManager::RESULT_FAILED },
        // The server hangs up after a thousandth of what it promised.
        { "broken transfer", "broken", location, CDownloadManager::RESULT_FAILED },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        location = c.location;
        ASSERT_TRUE(download(c.link));
        EXPECT_EQ(completions.back().status, c.status);
        // A partial file is no download: the handler gets no path to open.
        EXPECT_EQ(completions.back().path, L"");
        EXPECT_FALSE(fs::exists(dir.file("missing")));
        EXPECT_LT(handler.getProgress(), 1.0F);
    }
}

TEST(DownloadTarget, NamesTheFileAfterTheAddressAndKeepsItInTheFolder)
{
    struct Case {
        const wchar_t* url;
        const wchar_t* name;
    };
    const Case cases[] = {
        { L"http://h/files/report.csv?session=7", L"report.csv" },
        { L"http://h/a/b/c.pdf#page=2", L"c.pdf" },
        { L"http://h/files/..%2F..%2Fescape.txt", L"_.._escape.txt" },
        { L"http://h/files/..%5C..%5Cwin.txt", L"_.._win.txt" },
        { L"http://h/files/%2E%2E", L"" },
        { L"http://h/files/..", L"" },
        { L"http://h/dir/", L"" },
        { L"http://h", L"" },
        { L"http://h/%252F", L"%2F" }, // decoded once only
        { L"http://h/.hidden", L"hidden" },
        { L"http://h/a%00b%0Ac", L"a_b_c" },
        { L"http://h/caf%C3%A9.txt", L"caf\u00e9.txt" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.url));
        EXPECT_EQ(DownloadTarget::fileNameFromUrl(c.url), c.name);
    }
    EXPECT_EQ(DownloadTarget::safeFileName(std::wstring(300, L'a')).size(), 255U);
    EXPECT_EQ(toUtf8(DownloadTarget::safeFileName(std::wstring(200, L'\u00e9'))).size(), 254U);

    TempDir dir;
    const std::wstring folder = fromUtf8(dir.path().string());
    std::wstring error;
    EXPECT_EQ(DownloadTarget::resolve(folder, L"http://h/dir/", L"../../x.sh", error), dir.path() / "_.._x.sh");
    EXPECT_EQ(DownloadTarget::resolve(folder, L"http://h/dir/", L"..", error), dir.path() / "download");
    EXPECT_EQ(DownloadTarget::resolve(folder + L"/new/", L"http://h/f.bin", L"", error), dir.path() / "new" / "f.bin");
    EXPECT_TRUE(fs::is_directory(dir.path() / "new"));
    EXPECT_EQ(DownloadTarget::resolve(folder + L"/file.bin", L"http://h/f.bin", L"", error), dir.path() / "file.bin");
    EXPECT_FALSE(DownloadTarget::resolve(folder + L"/no/file.bin", L"http://h/f.bin", L"", error).has_value());
    EXPECT_NE(error.find(L"does not exist"), std::wstring::npos);
    EXPECT_FALSE(DownloadTarget::resolve(L"", L"http://h/f.bin", L"", error).has_value());
}
