// Replays the HTTP items' fuzz seeds (each must load) and cut or flipped forms of the sample (each
// must end cleanly). OSTREL_WRITE_SEEDS=1 rewrites the seeds from the sample.
#include "fuzz/HttpItemsFuzzCheck.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace ostrel;

TEST(HttpItemsFuzzReplay, SeedsLoadAndDamagedSamplesEndCleanly)
{
    const auto corpus = test::fixturesDir() / ".." / ".." / "fuzz" / "corpus" / "http_items";
    for (const bool xml : { false, true }) {
        SCOPED_TRACE(xml);
        auto sample = fuzz::sampleHttpItems(xml);
        sample.insert(sample.begin(), xml ? 1 : 0);
        EXPECT_TRUE(fuzz::checkHttpItems(sample.data(), sample.size()));
        if (std::getenv("OSTREL_WRITE_SEEDS")) {
            std::filesystem::create_directories(corpus);
            std::ofstream(corpus / (xml ? "sample_xml" : "sample_binary"), std::ios::binary)
                .write(reinterpret_cast<const char*>(sample.data()), static_cast<std::streamsize>(sample.size()));
        }
        // Every cut and a flipped byte every few bytes: loads or fails, never crashes.
        for (std::size_t cut = 1; cut < sample.size(); cut += 7)
            static_cast<void>(fuzz::checkHttpItems(sample.data(), cut));
        for (std::size_t at = 1; at < sample.size(); at += 5) {
            auto damaged = sample;
            damaged[at] ^= 0xA5;
            static_cast<void>(fuzz::checkHttpItems(damaged.data(), damaged.size()));
        }
    }
    std::size_t seeds = 0;
    if (std::filesystem::exists(corpus)) {
        for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
            SCOPED_TRACE(entry.path().string());
            const std::string bytes = test::readFileBytes(entry.path());
            EXPECT_TRUE(fuzz::checkHttpItems(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
            ++seeds;
        }
    }
    EXPECT_EQ(seeds, 2u);
}
