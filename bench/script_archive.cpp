// Save and load speed of a script of 100,000 items in both archive forms: a root with 1,000
// steps of 99 leaves each, every item summarizable with a few typed properties (the fuzz
// target's item class and script layout). Reports items per second, bytes per second and the
// peak resident set so far (getrusage ru_maxrss; run one benchmark per process to read it).
#include "fuzz/ScriptTreeFuzzCheck.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

// The windowless document the items belong to; the benchmark has no test library.
#include "tests/support/TestDocument.cpp"

namespace ostrel::bench {

using fuzz::FuzzTreeNode;

namespace {

constexpr int STEPS = 1000;
constexpr int LEAVES_PER_STEP = 99;
constexpr std::int64_t ITEMS = 1 + STEPS * (1 + LEAVES_PER_STEP);

void fillScript(test::TestDocument& document)
{
    for (int s = 0; s < STEPS; ++s) {
        auto step = std::make_unique<FuzzTreeNode>(&document);
        step->m_label = L"Step " + std::to_wstring(s);
        step->getSummary().played(120, true);
        for (int l = 0; l < LEAVES_PER_STEP; ++l) {
            auto leaf = std::make_unique<FuzzTreeNode>(&document);
            leaf->m_label = L"http://127.0.0.1:8080/app/page?id=" + std::to_wstring(s * 100 + l) + L"&q=a%20b";
            leaf->m_count = 30000;
            leaf->m_mask = static_cast<std::uint32_t>(l % 3);
            leaf->m_when = 1721039400;
            step->addItem(std::move(leaf));
        }
        document.root().addItem(std::move(step));
    }
}

std::vector<std::uint8_t> save(bool xml, test::TestDocument& document)
{
    return fuzz::detail::storeScript(xml, document);
}

void report(benchmark::State& state, std::size_t bytes)
{
    state.SetItemsProcessed(state.iterations() * ITEMS);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void saveScript(benchmark::State& state, bool xml)
{
    test::TestDocument document;
    fillScript(document);
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = save(xml, document);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    report(state, size);
}

void loadScript(benchmark::State& state, bool xml)
{
    std::vector<std::uint8_t> bytes;
    {
        test::TestDocument source;
        fillScript(source);
        bytes = save(xml, source);
    }
    for (auto _ : state) {
        test::TestDocument document;
        document.setVersion(30201);
        fuzz::detail::loadScript(xml, bytes, document);
        benchmark::DoNotOptimize(document.getScript());
    }
    report(state, bytes.size());
}

} // namespace

BENCHMARK_CAPTURE(saveScript, binary, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadScript, binary, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(saveScript, xml, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadScript, xml, true)->Unit(benchmark::kMillisecond);

} // namespace ostrel::bench
