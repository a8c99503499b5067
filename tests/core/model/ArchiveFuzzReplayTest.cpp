// Replays the archive fuzz targets' seeds (each must read and round-trip) and the inputs the
// fuzzers once found faults with (each must end cleanly, read or refused).
#include "fuzz/ArchiveFuzzCheck.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ostrel;

namespace {

// Lists the entries whose names start with the prefix; the empty default matches every name. A
// folder that does not exist gives an empty list.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder, const std::string& prefix = {})
{
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                files.push_back(entry.path());
    return files;
}

void replay(const std::string& target, bool (*check)(const std::uint8_t*, std::size_t))
{
    const auto seeds = filesIn(test::fixturesDir() / ".." / ".." / "fuzz" / "corpus" / target);
    // Without this check, a wrong corpus path would let the test pass with nothing replayed.
    EXPECT_FALSE(seeds.empty());
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.string());
        const std::string bytes = test::readFileBytes(seed);
        // Every seed must be accepted except the one named "junk", which must be refused.
        EXPECT_EQ(check(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), seed.filename() != "junk");
    }
    // Findings are picked by the target's name at the start of the file name. There may be none,
    // and the result is ignored because reaching the end is the whole check.
    for (const auto& finding : filesIn(test::fixturesDir() / "archive" / "findings", target)) {
        SCOPED_TRACE(finding.string());
        const std::string bytes = test::readFileBytes(finding);
        (void)check(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
}

} // namespace

TEST(ArchiveFuzzReplay, BinarySeedsReadAndFindingsEndCleanly) { replay("binary_archive", &fuzz::checkBinaryArchive); }

TEST(ArchiveFuzzReplay, XmlSeedsReadAndFindingsEndCleanly) { replay("xml_archive", &fuzz::checkXmlArchive); }
