// Downloads of the off-screen engine: the names a server or page suggests never lead out of the
// handler's folder nor over a file, and a link download played in headless Chromium reaches the
// download handler below the item that caused it, which stores or cancels it.
#include "core/browser/DownloadHandlerItem.h"
#include "core/browser/ElementReference.h"
#include "core/browser/Navigation.h"
#include "core/browser/PageDownloads.h"
#include "base/Text.h"
#include "tests/support/EngineOnPage.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace ostrel;
using namespace ostrel::test;
namespace fs = std::filesystem;

TEST(DownloadFileName, KeepsOnlyAPlainNameOfTheLastComponent)
{
    struct Case {
        const wchar_t* suggested;
        const wchar_t* name;
    };
    const Case cases[] = {
        { L"report.pdf", L"report.pdf" },
        { L"../../etc/passwd", L"passwd" },
        { L"..\\..\\boot.ini", L"boot.ini" },
        { L"/usr/local/bin/run.sh", L"run.sh" },
        { L"folder/", L"download" },
        { L".bashrc", L"bashrc" }, // no hidden files
        { L"..", L"download" },
        { L".", L"download" },
        { L"", L"download" },
        { L" . . ", L"download" },
        { L"a\x01\x1f\x7f"
          L"b.txt",
            L"ab.txt" },
        { L"name. ", L"name" },
        { L"new\nline.txt", L"newline.txt" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.suggested));
        EXPECT_EQ(downloadFileName(c.suggested), c.name);
    }
    const std::wstring longName = std::wstring(300, L'x') + L".txt";
    const std::wstring cut = downloadFileName(longName);
    EXPECT_EQ(cut.size(), 200u);
    EXPECT_TRUE(cut.ends_with(L".txt"));
}

TEST(DownloadFileName, StoringNeverReplacesFollowsALinkOrMakesAnExecutable)
{
    TempDir dir;
    const fs::path folder = dir.file("saved");
    fs::create_directory(folder);
    writeFileBytes(folder / "notes.txt", "kept");
    writeFileBytes(dir.file("elsewhere"), "untouched");
    fs::create_symlink(dir.file("elsewhere"), folder / "notes (1).txt");
    const fs::path source = dir.file("guid-1");
    writeFileBytes(source, "downloaded");
    ::chmod(source.c_str(), 0755);

    const fs::path stored = storeDownload(source, folder, L"notes.txt");
    EXPECT_EQ(stored, folder / "notes (2).txt");
    EXPECT_EQ(readFileBytes(stored), "downloaded");
    EXPECT_EQ(readFileBytes(folder / "notes.txt"), "kept");
    EXPECT_EQ(readFileBytes(dir.file("elsewhere")), "untouched");
    EXPECT_FALSE(fs::exists(source)) << "the browser's copy is moved, not left behind";
    struct stat status { };
    ASSERT_EQ(::stat(stored.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0111, 0u);

    EXPECT_THROW(static_cast<void>(storeDownload(dir.file("no such file"), folder, L"x")), GenericException);
}

namespace {

// A navigation clicking the fixture's download link, with a download handler below it.
class EngineDownload : public ::testing::Test, protected PlayOnPage {
protected:
    EngineDownload()
    {
        load(fixturePage("downloads/page.html"));
        navigation = &harness.add<Navigation>(harness.script(), nullptr);
        navigation->selectReferenceType(ElementReference::REFERENCE_TYPE_TEXT);
        navigation->setReferenceValue(L"Get the notes");
        navigation->setQuiescenceTimeMs(100);
        // Ends the item should the download never report back.
        navigation->setTimeoutEnabled(true);
        navigation->setTimeoutSeconds(5);
        handler = &static_cast<DownloadHandlerItem&>(
            *navigation->addItem(std::make_unique<DownloadHandlerItem>(&harness.document)));
        handler->setLocation(dir.path().wstring());
    }

    std::vector<std::string> filesIn(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            names.push_back(fs::relative(entry.path(), folder).string());
        return names;
    }

    TempDir dir;
    Navigation* navigation = nullptr;
    DownloadHandlerItem* handler = nullptr;
};

} // namespace

OSTREL_TEST_LABEL(EngineDownload, browser);

TEST_F(EngineDownload, ALinkDownloadIsStoredInTheHandlersFolderUnderASafeNameAndCompletesTheItem)
{
    play();
    const std::string notes = readFileBytes(fixturesDir() / "www/browser/downloads/notes.txt");
    const auto files = filesIn(dir.path());
    ASSERT_EQ(files.size(), 1u) << "one file, in the folder itself";
    EXPECT_EQ(files[0].find('/'), std::string::npos);
    EXPECT_EQ(readFileBytes(dir.path() / files[0]), notes);
    EXPECT_FLOAT_EQ(handler->getProgress(), 1.0F);
    EXPECT_EQ(handler->getLastDownloadSize(), notes.size());
    EXPECT_FALSE(navigation->getTimedOut()) << "the download completed the item, not its time-out";
}

TEST_F(EngineDownload, AHandlerThatCancelsStoresNothingAndCompletesTheItem)
{
    handler->setResponseType(DownloadHandlerItem::RESPONSE_TYPE_CANCEL);
    play();
    EXPECT_TRUE(filesIn(dir.path()).empty());
    EXPECT_EQ(handler->getProgress(), 0.0F);
    EXPECT_FALSE(navigation->getTimedOut());
}
