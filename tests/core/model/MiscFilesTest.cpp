#include "base/MiscFiles.h"
#include "base/LockedFolder.h"
#include "base/UniqueFd.h"
#include "base/GenericException.h"
#include "base/Text.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

// Points the temporary folder at a private one for the test's lifetime.
class TempFolderOverride {
public:
    explicit TempFolderOverride(const fs::path& folder)
    {
        if (const char* old = std::getenv("TMPDIR"))
            m_old = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    TempFolderOverride(const TempFolderOverride&) = delete;
    TempFolderOverride& operator=(const TempFolderOverride&) = delete;
    ~TempFolderOverride()
    {
        if (m_old.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", m_old.c_str(), 1);
    }

private:
    std::string m_old;
};

mode_t modeOf(const fs::path& path)
{
    struct stat info { };
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

} // namespace

TEST(MiscFiles, TempFilesArePrivateUniqueAndNamedByExtension)
{
    test::TempDir dir;
    TempFolderOverride tmp(dir.path());

    const fs::path empty = MiscUtils::getTempFileName();
    EXPECT_EQ(empty.parent_path(), dir.path());
    EXPECT_EQ(empty.filename().string().rfind("ol", 0), 0u);
    EXPECT_EQ(empty.extension(), ".tmp");
    EXPECT_EQ(fs::file_size(empty), 0u);
    EXPECT_EQ(modeOf(empty), 0600u);

    const std::string bytes("<html>\0</html>", 14);
    const fs::path a = MiscUtils::writeTempFile(bytes, L"html");
    const fs::path b = MiscUtils::writeTempFile(bytes.data(), static_cast<int>(bytes.size()), L".html");
    EXPECT_NE(a, b);
    for (const fs::path& written : { a, b }) {
        EXPECT_EQ(written.filename().string().rfind("ol", 0), 0u);
        EXPECT_EQ(written.extension(), ".html");
        EXPECT_EQ(written.string().find(".."), std::string::npos);
        EXPECT_EQ(test::readFileBytes(written), bytes);
        EXPECT_EQ(modeOf(written), 0600u);
    }
    const std::wstring noExtension = MiscUtils::writeTempFile(std::string_view(), L"");
    EXPECT_EQ(fs::path(noExtension).extension(), ".tmp");
    // Exactly the files made above, and nothing made by the failing call below.
    try {
        (void)MiscUtils::writeTempFile("x", -1, L"txt");
        ADD_FAILURE() << "negative size accepted";
    } catch (const GenericException& e) {
        EXPECT_EQ(e.getMessage(), L"Invalid length -1");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
}

TEST(MiscFiles, ReadFileAppendsWholeContentOrThrows)
{
    test::TempDir dir;
    test::writeFileBytes(dir.file("empty"), "");
    test::writeFileBytes(dir.file("data"), std::string("a\0b", 3));
    std::string into = "head:";
    MiscUtils::readFile(fromUtf8(dir.file("empty").string()), into);
    EXPECT_EQ(into, "head:");
    MiscUtils::readFile(fromUtf8(dir.file("data").string()), into);
    EXPECT_EQ(into, std::string("head:a\0b", 8));

    const std::wstring missing = fromUtf8(dir.file("missing").string());
    try {
        MiscUtils::readFile(missing, into);
        ADD_FAILURE() << "missing file read";
    } catch (const GenericException& e) {
        EXPECT_EQ(e.getMessage(), L"Unable to read file " + missing + L" : No such file or directory");
    }
    EXPECT_THROW(MiscUtils::readFile(fromUtf8(dir.path().string()), into), GenericException); // a folder
}

TEST(MiscFiles, ReadStreamDataReadsFromTheStartAndRewinds)
{
    std::istringstream stream(std::string("abc\0def", 7));
    stream.seekg(3);
    std::string into = "old";
    EXPECT_EQ(MiscUtils::readStreamData(stream, into), 0);
    EXPECT_EQ(into, std::string("abc\0def", 7));
    EXPECT_EQ(stream.tellg(), 0);
}

TEST(MiscFiles, SavingReplacesByRenameAndKeepsTheOldFileOnFailure)
{
    test::TempDir dir;
    const fs::path target = dir.file("script.ox");
    MiscUtils::writeFileReplacing(target, "first");
    EXPECT_EQ(test::readFileBytes(target), "first");

    fs::permissions(target, fs::perms(0640));
    MiscUtils::writeFileReplacing(target, [](std::ostream& out) { out << "second"; });
    EXPECT_EQ(test::readFileBytes(target), "second");
    EXPECT_EQ(modeOf(target), 0640u); // the old file's permissions stay

    // Through a link the file it points to is replaced; the link stays a link.
    const fs::path link = dir.file("link.ox");
    fs::create_symlink(target, link);
    MiscUtils::writeFileReplacing(link, "third");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::readFileBytes(target), "third");

    // A failing writer leaves the old content and no stray temporary file behind.
    EXPECT_THROW(MiscUtils::writeFileReplacing(target, [](std::ostream&) { throw GenericException(L"writer failed"); }),
        GenericException);
    EXPECT_EQ(test::readFileBytes(target), "third");
    EXPECT_THROW(MiscUtils::writeFileReplacing(dir.file("no/such/folder.ox"), "x"), GenericException);
    // A rename that fails (the target is a folder) removes the written temporary file.
    fs::create_directory(dir.file("folder"));
    test::writeFileBytes(dir.file("folder") / "inside", "");
    EXPECT_THROW(MiscUtils::writeFileReplacing(dir.file("folder"), "x"), GenericException);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

// A save follows a link only as the kernel does in sticky folders (protected_symlinks): in a
// folder others may write, sticky or not, a link of another user than the saver and the folder's
// owner is not followed, and the file it points to stays as it was. A link that leads nowhere or round in a
// loop is reported and stays a link. Elsewhere, and for the saver's own links, links are followed.
TEST(MiscFiles, SavingThroughALinkFollowsItOnlyWhereTheKernelWould)
{
    test::TempDir dir;
    const fs::path shared = dir.file("shared");
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path open = dir.file("open");
    fs::create_directory(open);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const fs::path group = dir.file("group");
    fs::create_directory(group);
    ASSERT_EQ(::chmod(group.c_str(), 0770), 0);
    const fs::path victim = dir.file("victim.txt");
    test::writeFileBytes(victim, "precious");
    const uid_t nobody = 65534;

    struct Case {
        const char* what;
        fs::path link;
        fs::path to;
        bool otherUser;
        bool followed; // false: the save fails and the link stays as it was
    };
    const Case cases[] = {
        { "another user's link in a shared sticky folder", shared / "planted.ox", victim, true, false },
        { "the saver's own link in a shared sticky folder", shared / "own.ox", victim, false, true },
        { "another user's link in a shared folder without the sticky bit", open / "planted.ox", victim, true, false },
        { "the saver's own link in a shared folder without the sticky bit", open / "own.ox", victim, false, true },
        { "another user's link in a folder its group may write", group / "planted.ox", victim, true, false },
        { "another user's link in a private folder", dir.file("private.ox"), victim, true, true },
        { "a dangling link", dir.file("dangling.ox"), dir.file("nowhere.ox"), false, false },
        { "a link to itself", dir.file("loop.ox"), dir.file("loop.ox"), false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFileBytes(victim, "precious");
        fs::create_symlink(c.to, c.link);
        if (c.otherUser && ::geteuid() == 0)
            ASSERT_EQ(::lchown(c.link.c_str(), nobody, nobody), 0);
        else if (c.otherUser)
            GTEST_SKIP() << "only root can give a link to another user";
        if (c.followed) {
            MiscUtils::writeFileReplacing(c.link, "saved");
            EXPECT_EQ(test::readFileBytes(victim), "saved");
        } else {
            EXPECT_THROW(MiscUtils::writeFileReplacing(c.link, "saved"), GenericException);
            EXPECT_EQ(test::readFileBytes(victim), "precious");
            EXPECT_FALSE(fs::exists(dir.file("nowhere.ox")));
        }
        EXPECT_TRUE(fs::is_symlink(c.link)); // never replaced by a regular file
        EXPECT_EQ(fs::read_symlink(c.link), c.to);
    }
}

// Private folders of a process (the raw engine's downloads) that a kill left behind go at
// the next start: those whose lock is free and that have not just been made. A folder whose
// process lives, or that another start has only just made, stays.
TEST(LockedFolder, AStartRemovesTheFoldersOfProcessesThatHaveGone)
{
    test::TempDir dir;
    const TempFolderOverride temp(dir.path());
    const std::string prefix = "ostrel-downloads-";
    const auto makeFolder = [&](const std::string& suffix, bool old) {
        const fs::path folder = dir.file(prefix + suffix);
        fs::create_directory(folder);
        test::writeFileBytes(folder / LockedFolder::LOCK_NAME, "");
        test::writeFileBytes(folder / "guid-1234", "half a download");
        if (old) {
            const timespec times[2] = { { 0, UTIME_OMIT }, { ::time(nullptr) - 3600, 0 } };
            ::utimensat(AT_FDCWD, folder.c_str(), times, 0);
        }
        return folder;
    };
    const fs::path killed = makeFolder("Killed", true);
    const fs::path living = makeFolder("Living", true);
    const fs::path fresh = makeFolder("Fresh1", false);
    const fs::path otherName = makeFolder("toolong", true);
    // The living process's lock: another open file description of this process is as good.
    const UniqueFd held(::open((living / LockedFolder::LOCK_NAME).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    fs::path made;
    {
        const LockedFolder folder(prefix);
        made = folder.path();
        EXPECT_FALSE(fs::exists(killed));
        EXPECT_TRUE(fs::exists(living));
        EXPECT_TRUE(fs::exists(fresh));
        EXPECT_TRUE(fs::exists(otherName));
        EXPECT_EQ(made.parent_path(), dir.path());
        EXPECT_EQ(modeOf(made), 0700u);
        // Its own lock is held while it lives: another start leaves it alone.
        const timespec times[2] = { { 0, UTIME_OMIT }, { ::time(nullptr) - 3600, 0 } };
        ::utimensat(AT_FDCWD, made.c_str(), times, 0);
        LockedFolder::removeStale(dir.path(), prefix);
        EXPECT_TRUE(fs::exists(made));
    }
    EXPECT_FALSE(fs::exists(made));
}

namespace {

std::vector<std::string> saveTempsBeside(const fs::path& target)
{
    std::vector<std::string> temps;
    for (const auto& entry : fs::directory_iterator(target.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("." + target.filename().string() + ".", 0) == 0)
            temps.push_back(name);
    }
    return temps;
}

} // namespace

// A file nobody may write is kept, with a message that says why; the owner of the old file stays
// (where this process may give files away).
TEST(MiscFiles, SavingKeepsReadOnlyFilesAndTheirOwners)
{
    test::TempDir dir;
    const fs::path target = dir.file("script.ox");
    test::writeFileBytes(target, "old");
    fs::permissions(target, fs::perms(0444));
    try {
        MiscUtils::writeFileReplacing(target, "new");
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const GenericException& e) {
        EXPECT_NE(e.getMessage().find(L"read-only"), std::wstring::npos) << toUtf8(e.getMessage());
    }
    EXPECT_EQ(test::readFileBytes(target), "old");
    EXPECT_TRUE(saveTempsBeside(target).empty());

    if (::geteuid() != 0)
        GTEST_SKIP() << "only a privileged user may give a file away";
    fs::permissions(target, fs::perms(0640));
    ASSERT_EQ(::chown(target.c_str(), 4242, 4343), 0);
    MiscUtils::writeFileReplacing(target, "new");
    struct stat status { };
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4242u);
    EXPECT_EQ(status.st_gid, 4343u);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(test::readFileBytes(target), "new");
}

// A save killed with -9 leaves the old file whole; the temporary file it left beside it is
// removed by the next save (it stayed there for good).
TEST(MiscFiles, KilledSaveLeavesTheOldFileAndNoTemporaryFile)
{
    test::TempDir dir;
    const fs::path target = dir.file("script.ox");
    test::writeFileBytes(target, "old");
    // The saving process, killed half-way (this test program runs no other thread to fork with).
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        try {
            MiscUtils::writeFileReplacing(target, std::string(256u * 1024u * 1024u, 'n'));
        } catch (...) {
        }
        ::_exit(0);
    }
    // Killed as soon as its temporary file exists: a quarter of a gigabyte is still being written.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (saveTempsBeside(target).empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ::kill(saver, SIGKILL);
    int status = 0;
    ::waitpid(saver, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save ended before it was killed";
    EXPECT_EQ(test::readFileBytes(target), "old");
    ASSERT_EQ(saveTempsBeside(target).size(), 1U);

    MiscUtils::writeFileReplacing(target, "after");
    EXPECT_EQ(test::readFileBytes(target), "after");
    EXPECT_TRUE(saveTempsBeside(target).empty());
}

// A hard-linked script stays one file under all its names: it is written in place, shorter and
// longer content alike, keeping its inode and mode and leaving no temporary file. A write that
// cannot finish (here the file-size limit stops it) leaves the old content under every name.
TEST(MiscFiles, SavingAHardLinkedFileKeepsTheLinkAndNeverTearsIt)
{
    test::TempDir dir;
    const fs::path target = dir.file("script.ox");
    const fs::path other = dir.file("copy.ox");
    test::writeFileBytes(target, "the first content");
    fs::permissions(target, fs::perms(0640));
    fs::create_hard_link(target, other);
    struct stat before { };
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    for (const std::string content : { "short", "a good deal longer than anything before it", "" }) {
        SCOPED_TRACE(content);
        MiscUtils::writeFileReplacing(target, content);
        struct stat after { };
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_EQ(test::readFileBytes(other), content);
        EXPECT_TRUE(saveTempsBeside(target).empty());
    }

    test::writeFileBytes(target, "old");
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit {
            4096, 4096
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            MiscUtils::writeFileReplacing(other, std::string(64u * 1024u, 'n'));
        } catch (const GenericException&) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(saver, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the save that could not be written reported success";
    EXPECT_EQ(test::readFileBytes(target), "old");
    EXPECT_EQ(fs::hard_link_count(other), 2u);
    EXPECT_TRUE(saveTempsBeside(target).empty());
}
