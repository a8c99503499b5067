// Save and load speed of a script of 100,000 items in both archive forms: a root with 1,000
// summarizable steps of 99 leaves each, every item with a few typed properties. Reports items
// per second, bytes per second and the peak resident set (getrusage ru_maxrss) so far.
#include "core/model/ByteStream.h"
#include "core/model/CXArchive.h"
#include "core/model/CXMLArchive.h"
#include "core/model/ScriptItem.h"
#include "core/model/Summary.h"

#include "tests/support/TestDocument.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The windowless document the items belong to; the benchmark has no test library.
#include "tests/support/TestDocument.cpp"

namespace ostrel::bench {

class BenchStep : public ScriptItem, public Summarizable {
    OSTREL_DECLARE_SERIAL(BenchStep)
public:
    BenchStep() : Summarizable(this) { declare(); }
    explicit BenchStep(ScriptDocument* document) : ScriptItem(document), Summarizable(this) { declare(); }

    std::wstring m_name;
    std::wstring m_url;
    std::int32_t m_timeout = 0;
    bool m_enabled = false;

protected:
    void serializePayload(CXArchive& archive, unsigned /*version*/) override
    {
        for (const auto name : {L"name", L"url", L"timeout", L"enabled"})
            io(archive, name);
    }

private:
    void declare()
    {
        static std::once_flag s_declared;
        std::call_once(s_declared, [this] {
            registerItemType(L"BenchStep");
            registerProperty(L"BenchStep", L"name", &BenchStep::m_name);
            registerProperty(L"BenchStep", L"url", &BenchStep::m_url);
            registerProperty(L"BenchStep", L"timeout", &BenchStep::m_timeout);
            registerProperty(L"BenchStep", L"enabled", &BenchStep::m_enabled);
        });
    }
};
OSTREL_IMPLEMENT_SERIAL(BenchStep, "BenchStep", 1 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

namespace {

constexpr int STEPS = 1000;
constexpr int LEAVES_PER_STEP = 99;
constexpr std::int64_t ITEMS = 1 + STEPS * (1 + LEAVES_PER_STEP);

void fillScript(test::TestDocument& document)
{
    for (int s = 0; s < STEPS; ++s) {
        auto step = std::make_unique<BenchStep>(&document);
        step->m_name = L"Step " + std::to_wstring(s);
        step->getSummary().played(120, true);
        for (int l = 0; l < LEAVES_PER_STEP; ++l) {
            auto leaf = std::make_unique<BenchStep>(&document);
            leaf->m_name = L"Request " + std::to_wstring(l);
            leaf->m_url = L"http://127.0.0.1:8080/app/page?id=" + std::to_wstring(s * 100 + l) + L"&q=a%20b";
            leaf->m_timeout = 30000;
            leaf->m_enabled = (l % 3) != 0;
            step->addItem(std::move(leaf));
        }
        document.root().addItem(std::move(step));
    }
}

std::unique_ptr<CXArchive> open(bool xml, ByteStream& stream, ArchiveMode mode)
{
    if (xml)
        return std::make_unique<CXMLArchive>(stream, mode);
    return std::make_unique<CXArchive>(stream, mode);
}

std::vector<std::uint8_t> save(bool xml, test::TestDocument& document)
{
    CByteArrayStream stream;
    {
        auto ar = open(xml, stream, ArchiveMode::Store);
        ar->setDocument(&document);
        ar->out(CXArchive::Header{3, 2, 1});
        ar->out(&document.root());
        if (xml)
            ar->tail();
        ar->close();
    }
    return stream.detach();
}

void load(bool xml, std::vector<std::uint8_t>& bytes, test::TestDocument& document)
{
    CByteArrayStream stream(bytes);
    auto ar = open(xml, stream, ArchiveMode::Load);
    ar->setDocument(&document);
    CXArchive::Header header;
    ar->in(header);
    std::unique_ptr<ScriptItem> root;
    ar->in(root);
    document.setRoot(std::move(root));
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
        load(xml, bytes, document);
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
