// Plug-in packages are real zip files written here with minizip: hostile entry names and links
// are refused before anything is written, and nothing ever lands outside the plug-ins folder.
#include "app/toolbox/PluginInstaller.h"
#include "app/toolbox/ToolPackage.h"

#include "base/GenericException.h"

#include "tests/support/TestSupport.h"

#include <minizip/zip.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

using namespace ostrel;
using ostrel::test::TempDir;

namespace {

struct ZipEntry {
    std::string name;
    std::string content;
    bool link = false;
};

void writeZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries)
{
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info {};
        info.tmz_date = { 5, 30, 12, 14, 11, 2026 }; // 2026-12-14 12:30:05
        if (entry.link)
            info.external_fa = 0120777UL << 16;
        ASSERT_EQ(zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                      Z_DEFAULT_COMPRESSION, 0),
            ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, entry.content.data(), static_cast<unsigned>(entry.content.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file below the folder, relative to it.
std::vector<std::string> filesBelow(const std::filesystem::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        found.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

TEST(ToolPackage, EntryNamesThatLeaveTheFolderAreRefused)
{
    struct Case {
        std::string name;
        bool refused;
    };
    const std::vector<Case> cases {
        { "init.js", false },
        { "myplugin/init.js", false },
        { "myplugin\\sub\\page.html", false },
        { "a/./b.js", false },
        { "..", true },
        { "../evil.js", true },
        { "myplugin/../../evil.js", true },
        { "myplugin\\..\\..\\evil.js", true },
        { "/etc/evil.js", true },
        { "\\evil.js", true },
        { "C:\\evil.js", true },
        { "c:evil.js", true },
        { "", true },
        { std::string("a\0b", 3), true },
        { std::string(300, 'x'), true },
        { "folder/" + std::string(256, 'y'), true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToolPackage::checkEntryName(c.name).has_value(), c.refused) << c.name;
}

TEST(ToolPackage, HostilePackagesWriteNothingAnywhere)
{
    TempDir dir;
    const std::filesystem::path plugins = dir.path() / "home" / "plugins";
    const std::vector<std::vector<ZipEntry>> packages {
        { { "good/init.js", "ok" }, { "../outside.js", "bad" } },
        { { "good/init.js", "ok" }, { "good/../../../outside.js", "bad" } },
        { { "good/init.js", "ok" }, { (dir.path() / "outside.js").string(), "bad" } },
        { { "good/init.js", "ok" }, { "good/link", (dir.path() / "outside.js").string(), true } },
        { { "good/init.js", "ok" }, { "good/" + std::string(300, 'n'), "bad" } },
    };
    for (std::size_t i = 0; i < packages.size(); ++i) {
        const std::filesystem::path file = dir.path() / ("hostile" + std::to_string(i) + ".opz");
        writeZip(file, packages[i]);
        bool asked = false;
        const InstallResult result = PluginInstaller::install(file, plugins, [&](const std::wstring&) {
            asked = true;
            return true;
        });
        EXPECT_EQ(result.outcome, InstallOutcome::Refused) << i;
        EXPECT_FALSE(asked) << i; // refused before the question
        EXPECT_NE(result.message.find(L"outside its folder"), std::wstring::npos) << i;
        ToolPackage package(file);
        EXPECT_THROW(package.extractAll(plugins), GenericException) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(plugins)); // not even the good entries
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "outside.js"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "home" / "outside.js"));
}

TEST(ToolPackage, InstallsBelowThePluginsFolderOnlyAfterTheTesterAgrees)
{
    TempDir dir;
    const std::filesystem::path plugins = dir.path() / "plugins";
    const std::filesystem::path file = dir.path() / "nice.opz";
    writeZip(file, { { "nice/", "" }, { "nice/init.js", "start();" }, { "nice\\pages\\view.html", "<p>hi</p>" } });

    std::wstring question;
    InstallResult result = PluginInstaller::install(file, plugins, [&](const std::wstring& text) {
        question = text;
        return false;
    });
    EXPECT_EQ(result.outcome, InstallOutcome::Declined);
    EXPECT_NE(question.find(L"nice/init.js"), std::wstring::npos);
    EXPECT_FALSE(std::filesystem::exists(plugins));

    result = PluginInstaller::install(file, plugins, [](const std::wstring&) { return true; });
    EXPECT_EQ(result.outcome, InstallOutcome::Installed);
    EXPECT_EQ(result.message, std::wstring(PluginInstaller::INSTALLED));
    EXPECT_EQ(filesBelow(plugins),
        (std::vector<std::string> { "nice", "nice/init.js", "nice/pages", "nice/pages/view.html" }));
    EXPECT_EQ(readFile(plugins / "nice" / "init.js"), "start();");
    EXPECT_EQ(readFile(plugins / "nice" / "pages" / "view.html"), "<p>hi</p>");
    // The entry's time, as local time.
    std::tm expected {};
    expected.tm_year = 126;
    expected.tm_mon = 11;
    expected.tm_mday = 14;
    expected.tm_hour = 12;
    expected.tm_min = 30;
    expected.tm_sec = 4; // DOS times count in two seconds
    expected.tm_isdst = -1;
    struct stat written { };
    ASSERT_EQ(::stat((plugins / "nice" / "init.js").c_str(), &written), 0);
    const auto seconds = written.st_mtime;
    EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(std::mktime(&expected)), 2.0);
}

TEST(ToolPackage, ALinkAlreadyInThePluginsFolderIsNotFollowed)
{
    TempDir dir;
    const std::filesystem::path plugins = dir.path() / "plugins";
    const std::filesystem::path outside = dir.path() / "outside";
    std::filesystem::create_directories(plugins);
    std::filesystem::create_directories(outside);
    std::filesystem::create_directory_symlink(outside, plugins / "nice");
    std::filesystem::create_symlink(outside / "file.js", plugins / "top.js");
    const std::filesystem::path file = dir.path() / "nice.opz";
    writeZip(file, { { "nice/init.js", "x" } });
    EXPECT_EQ(PluginInstaller::install(file, plugins, [](const std::wstring&) { return true; }).outcome,
        InstallOutcome::Failed);
    writeZip(file, { { "top.js", "x" } });
    EXPECT_EQ(PluginInstaller::install(file, plugins, [](const std::wstring&) { return true; }).outcome,
        InstallOutcome::Failed);
    EXPECT_TRUE(std::filesystem::is_empty(outside));
}

TEST(ToolPackage, AFileThatIsNoZipFailsWithTheMessage)
{
    TempDir dir;
    const std::filesystem::path file = dir.path() / "broken.opz";
    std::ofstream(file) << "not a zip";
    EXPECT_THROW(ToolPackage package(file), GenericException);
    const InstallResult result
        = PluginInstaller::install(file, dir.path() / "plugins", [](const std::wstring&) { return true; });
    EXPECT_EQ(result.outcome, InstallOutcome::Failed);
    EXPECT_EQ(result.message, std::wstring(PluginInstaller::FAILED));
}
