/*
 * Checks that a temporary file is readable and writable by its owner alone, gets a distinct path
 * with the requested or default extension, and disappears with its object unless keep() was
 * called.
 */
#include "base/TempFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ostrel {
namespace {

TEST(TempFile, PrivateFileRemovedUnlessKept)
{
    std::filesystem::path removed;
    std::filesystem::path kept;
    {
        TempFile file("xml");
        removed = file.path();
        EXPECT_EQ(removed.extension(), ".xml");
        struct stat info { };
        ASSERT_EQ(::stat(removed.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // The explicit length keeps the zero byte and what follows it in the string.
        file.write(std::string("a\0b", 3));
        file.write("second");
        EXPECT_EQ(file.read(), "second");
        ASSERT_EQ(::stat(removed.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << "rewriting keeps the file private";

        TempFile other;
        kept = other.path();
        EXPECT_EQ(kept.extension(), ".tmp");
        EXPECT_NE(kept, removed);
        other.keep();
    }
    EXPECT_FALSE(std::filesystem::exists(removed));
    EXPECT_TRUE(std::filesystem::exists(kept));
    // After keep() nobody else deletes the file.
    std::filesystem::remove(kept);
}

} // namespace
} // namespace ostrel
