// Replays the engine items fuzz target's seeds: each must read, except the one named "junk".
#include "fuzz/EngineItemsFuzzCheck.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ostrel;

TEST(EngineItemsFuzzSeeds, EverySeedReadsAndJunkIsRefused)
{
    const auto folder = test::fixturesDir() / ".." / ".." / "fuzz" / "corpus" / "engine_items";
    ASSERT_TRUE(std::filesystem::exists(folder));
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        const std::string bytes = test::readFileBytes(entry.path());
        // The check returns whether the bytes could be read, so the expected value is false for
        // junk and true for the other seeds.
        EXPECT_EQ(fuzz::checkEngineItems(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
            entry.path().filename() != "junk");
        ++seeds;
    }
    // An empty folder would pass the loop without checking anything; the count includes junk.
    EXPECT_GE(seeds, 3);
}
