/*
 * Exercises the folder lookup, path translation and file search helpers of MiscUtils against real
 * files in temporary directories. Where an answer depends on the user's folders, EnvOverride
 * redirects the environment into the temporary directory and puts it back at the end of its scope.
 * Expected paths go through wide(), since most helpers answer in wide strings while the tests
 * build theirs with std::filesystem. The tests share two pieces of process-wide state, the
 * environment and the install directory, so each change has to be undone before the next test.
 * Several tests add files step by step, and the order of these steps decides what each check
 * proves.
 */
#include "core/model/MiscFolders.h"
#include "base/GenericException.h"
#include "base/Text.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

// Sets environment variables for the test's lifetime.
class EnvOverride {
public:
    // Saves the old value before overwriting it, with nullopt for a variable that was unset, so
    // that the destructor can tell unset from empty. Only the name's pointer is kept, so names
    // must outlive the object, as literals do. Names must also be distinct: a second entry for a
    // name would save the first override as its old value.
    EnvOverride(std::initializer_list<std::pair<const char*, std::string>> values)
    {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            m_saved.push_back({ name, old ? std::optional<std::string>(old) : std::nullopt });
            ::setenv(name, value.c_str(), 1);
        }
    }
    // A copy would restore the same variables a second time, perhaps over values set since.
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;
    // A variable that did not exist before is removed rather than left empty, because code may
    // treat the two differently.
    ~EnvOverride()
    {
        for (const auto& [name, old] : m_saved) {
            if (old)
                ::setenv(name, old->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

// Takes the path's native bytes as UTF-8, which suits the POSIX calls used here.
std::wstring wide(const fs::path& path) { return fromUtf8(path.string()); }

} // namespace

TEST(MiscFolders, UserFoldersLieInTheXdgDataFolder)
{
    test::TempDir dir;
    {
        // The first scope gives both variables, so the results below "data" show that
        // XDG_DATA_HOME wins over HOME.
        EnvOverride env { { "XDG_DATA_HOME", (dir.path() / "data").string() },
            { "HOME", (dir.path() / "home").string() } };
        EXPECT_EQ(MiscUtils::getLocalAppDataDir(), wide(dir.path() / "data"));
        EXPECT_EQ(MiscUtils::getUserAppDataDir(), wide(dir.path() / "data" / "Ostrel Data"));
        EXPECT_FALSE(fs::exists(dir.path() / "data" / "Ostrel Data")); // not created here
        // Unlike the data folder above, asking for the tools folder also creates it.
        EXPECT_EQ(MiscUtils::getDefaultToolsPath(), wide(dir.path() / "data" / "Ostrel Tools"));
        EXPECT_TRUE(fs::is_directory(dir.path() / "data" / "Ostrel Tools"));
    }
    {
        // Empty values count as unset: the data folder falls back to .local/share below HOME, and
        // the configuration folder to .config below HOME.
        EnvOverride env { { "XDG_DATA_HOME", "" }, { "HOME", (dir.path() / "home").string() },
            { "XDG_CONFIG_HOME", "" } };
        EXPECT_EQ(MiscUtils::getUserAppDataDir(), wide(dir.path() / "home/.local/share/Ostrel Data"));
        EXPECT_EQ(MiscUtils::getMyDocumentsDirectory(), wide(dir.path() / "home/Documents"));
        EXPECT_TRUE(fs::is_directory(dir.path() / "home/Documents"));
        // Written only after the first documents check, which needs the file to be absent to get
        // the default. The second call must read the file afresh, skip the comment line and expand
        // $HOME, giving home/Dokumente.
        fs::create_directories(dir.path() / "home/.config");
        test::writeFileBytes(
            dir.path() / "home/.config/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
        EXPECT_EQ(MiscUtils::getMyDocumentsDirectory(), wide(dir.path() / "home/Dokumente"));
    }
}

TEST(MiscFolders, InstallFolderAndPluginsPreferTheUsersCopy)
{
    test::TempDir dir;
    EnvOverride env { { "XDG_DATA_HOME", dir.path().string() } };
    // The link /proc/self/exe names the running test program on Linux; its folder is the default
    // install directory.
    const fs::path executableFolder = fs::read_symlink("/proc/self/exe").parent_path();
    MiscUtils::setInstallDirectory(L"");
    EXPECT_EQ(MiscUtils::getInstallDirectory(), wide(executableFolder));
    // Trailing separators are dropped: "install//" reads back as "install", so joined paths get no
    // doubled slashes.
    MiscUtils::setInstallDirectory(wide(dir.path() / "install") + L"//");
    EXPECT_EQ(MiscUtils::getInstallDirectory(), wide(dir.path() / "install"));

    const fs::path user = dir.path() / "Ostrel Data/plugins/charts";
    const fs::path installed = dir.path() / "install/plugins/charts";
    // Neither folder exists yet, so the lookup must throw, and its message names both places, the
    // user's first.
    try {
        (void)MiscUtils::getPluginDirectory(L"charts");
        ADD_FAILURE() << "missing plug-in found";
    } catch (const GenericException& e) {
        EXPECT_EQ(e.getMessage(), L"Unable to find plugin charts as " + wide(user) + L" or " + wide(installed));
    }
    // The installed copy is created first to show the fallback. Adding the user's copy then shows
    // that it takes precedence; the other order could not show the fallback.
    fs::create_directories(installed);
    EXPECT_EQ(MiscUtils::getPluginDirectory(L"charts"), wide(installed));
    fs::create_directories(user);
    EXPECT_EQ(MiscUtils::getPluginDirectory(L"charts"), wide(user));
    // The install directory outlives this test, so the default is put back for later ones.
    MiscUtils::setInstallDirectory(L"");
}

TEST(MiscFolders, AbsolutePathsIncludeWindowsRoots)
{
    // Either kind of slash at the start makes a path absolute, and so does a letter with a colon,
    // even without a slash after it as in "C:a.ox". In "1:x" below, the digit is no drive letter.
    for (const wchar_t* path : { L"/home/a.ox", L"\\dir\\a.ox", L"C:\\a.ox", L"C:a.ox", L"\\\\srv\\share\\a.ox" })
        EXPECT_TRUE(MiscUtils::isAbsolutePath(path)) << toUtf8(path);
    for (const wchar_t* path : { L"dir/a.ox", L"dir\\a.ox", L"a.ox", L"", L"1:x" })
        EXPECT_FALSE(MiscUtils::isAbsolutePath(path)) << toUtf8(path);
    // Cuts at the last separator of either kind and drops the separator too; a bare file name has
    // no folder and gives an empty string.
    EXPECT_EQ(MiscUtils::getDocumentDirectory(L"/home/u/s.ox"), L"/home/u");
    EXPECT_EQ(MiscUtils::getDocumentDirectory(L"C:\\a\\s.ox"), L"C:\\a");
    EXPECT_EQ(MiscUtils::getDocumentDirectory(L"s.ox"), L"");
}

TEST(MiscFolders, TranslatePathResolvesAgainstTheScriptsFolder)
{
    test::TempDir dir;
    const std::wstring root = wide(dir.path());
    // The base is the script's file path, not its folder. Relative paths resolve against root/a,
    // and the script itself need not exist.
    const std::wstring base = root + L"/a/script.ox";
    // Two folders named b let the same tail, b/data.csv, exist beside the script, at the root, or
    // at neither.
    fs::create_directories(dir.path() / "a/b");
    fs::create_directories(dir.path() / "b");
    struct Case {
        std::wstring path;
        bool mustExist;
        std::wstring expected;
        const char* why;
    };
    // Looks at the disk at the time of the call, so each round below depends on the files written
    // before it.
    const auto check = [&](const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.why);
            EXPECT_EQ(MiscUtils::translatePath(base, c.path, c.mustExist), c.expected);
        }
    };
    check({
        { root + L"/b/data.csv", true, root + L"/b/data.csv", "rooted, neither exists: unchanged" },
        { root + L"/b/data.csv", false, root + L"/b/data.csv", "rooted, need not exist" },
        { L"data.csv", false, root + L"/a/data.csv", "relative, need not exist" },
        { L"b\\data.csv", false, root + L"/a/b/data.csv", "Windows separators" },
        { L"C:\\b\\data.csv", false, L"C:\\b\\data.csv", "a drive root counts as a root" },
        { L"C:\\b\\data.csv", true, L"C:\\b\\data.csv", "a Windows path missing everywhere" },
    });
    test::writeFileBytes(dir.path() / "a/b/data.csv", "near");
    check({
        { L"/b/data.csv", true, root + L"/a/b/data.csv", "rooted and missing: below the script when there" },
        { root + L"/b/data.csv", true, root + L"/b/data.csv", "rooted, missing everywhere: unchanged" },
        { L"C:\\b\\data.csv", true, root + L"/a/b/data.csv", "Windows path found beside the script" },
    });
    test::writeFileBytes(dir.path() / "a/b/data.csv", "near");
    fs::create_directories(dir.path() / "a/share/b");
    test::writeFileBytes(dir.path() / "a/share/b/data.csv", "unc");
    check({ { L"\\\\srv\\share\\b\\data.csv", true, root + L"/a/share/b/data.csv", "UNC: server dropped" } });
    // Written last because the earlier rounds need root/b/data.csv to be missing.
    test::writeFileBytes(dir.path() / "b/data.csv", "far");
    check({ { root + L"/b/data.csv", true, root + L"/b/data.csv", "rooted and present wins" } });
}

TEST(MiscFolders, FindFileReturnsTheFirstFolderWithMatchesDepthFirst)
{
    test::TempDir dir;
    const fs::path top = dir.path();
    for (const char* folder : { "a/deep", "b", "c" })
        fs::create_directories(top / folder);
    for (const char* file : { "a/deep/x.ox", "b/y.ox", "b/z.ox", "c/w.ox", "top.txt" })
        test::writeFileBytes(top / file, "");
    fs::create_directory_symlink(top, top / "a/loop"); // must not recurse forever

    std::vector<std::wstring> found;
    // The top folder has no *.ox file of its own, so the search goes down into a, finds x.ox in
    // a/deep and stops there; b and c add nothing. Directory iteration promises no order, so this
    // result needs find_file to order the folders itself.
    EXPECT_TRUE(MiscUtils::find_file(top, "*.ox", found));
    EXPECT_EQ(found, std::vector<std::wstring> { wide(top / "a/deep/x.ox") }); // a's subtree before b

    found.clear();
    // The ? stands for exactly one character, and both matches in the folder are returned, in name
    // order.
    EXPECT_TRUE(MiscUtils::find_file(top / "b", "?.ox", found));
    EXPECT_EQ(found, (std::vector<std::wstring> { wide(top / "b/y.ox"), wide(top / "b/z.ox") }));

    found.clear();
    EXPECT_TRUE(MiscUtils::find_file(top, "*.txt", found)); // own matches win over subfolders'
    EXPECT_EQ(found, std::vector<std::wstring> { wide(top / "top.txt") });

    found.clear();
    // No match and a missing start folder both answer false without throwing, and leave the list
    // empty.
    EXPECT_FALSE(MiscUtils::find_file(top, "*.csv", found));
    EXPECT_FALSE(MiscUtils::find_file(top / "missing", "*", found));
    EXPECT_TRUE(found.empty());
}
