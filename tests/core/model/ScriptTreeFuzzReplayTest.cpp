// Replays the script-tree fuzz target's seeds (each must load and round-trip) and its findings
// (each must end cleanly). OSTREL_WRITE_SEEDS=1 rewrites the seeds from the sample script.
#include "fuzz/ScriptTreeFuzzCheck.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace ostrel;

// Runs fuzz::checkScriptTree over a binary and an XML sample, then over the files in the corpus
// and the matching findings. Samples and seeds must return true; for findings the result is
// ignored, so they only have to come back without a crash. Seeds are rewritten before the folders
// are read, so the same run replays them.
TEST(ScriptTreeFuzzReplay, SamplesSeedsAndFindingsEndCleanly)
{
    const auto corpus = test::fixturesDir() / ".." / ".." / "fuzz" / "corpus" / "script_tree";
    for (const bool xml : { false, true }) {
        auto sample = fuzz::sampleScript(xml);
        // The input starts with a byte for the form, 1 for XML and 0 for binary; written seeds
        // carry it too.
        sample.insert(sample.begin(), xml ? 1 : 0);
        EXPECT_TRUE(fuzz::checkScriptTree(sample.data(), sample.size())) << xml;
        if (std::getenv("OSTREL_WRITE_SEEDS")) {
            std::filesystem::create_directories(corpus);
            std::ofstream(corpus / (xml ? "sample_xml" : "sample_binary"), std::ios::binary)
                .write(reinterpret_cast<const char*>(sample.data()), static_cast<std::streamsize>(sample.size()));
        }
    }
    std::size_t seeds = 0;
    for (const auto& folder : { corpus, test::fixturesDir() / "archive" / "findings" }) {
        if (!std::filesystem::exists(folder))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // rfind from position 0 matches only at the start of the name.
            if (folder != corpus && entry.path().filename().string().rfind("script_tree", 0) != 0)
                continue;
            SCOPED_TRACE(entry.path().string());
            const std::string bytes = test::readFileBytes(entry.path());
            const bool loaded
                = fuzz::checkScriptTree(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            if (folder == corpus) {
                EXPECT_TRUE(loaded);
                ++seeds;
            }
        }
    }
    // A missing folder is skipped above, so this keeps an absent corpus from passing.
    EXPECT_GE(seeds, 2u);
}
