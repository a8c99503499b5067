// Save and load speed of both archive forms over a large synthetic stream of objects: a flat
// list of records with a text, numbers, a flag and a small byte value, like a script's items.
#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/archive/CXMLArchive.h"
#include "core/archive/Persistent.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace ostrel::bench {

// The object both archive forms store and load. Its members are public so that makeRecords can
// fill them directly.
class BenchRecord : public Persistent {
    OSTREL_DECLARE_SERIAL(BenchRecord)
public:
    // Both chains give the same names in the same order, so that loading finds what storing wrote.
    // A field added to one must be added to the other at the same place.
    void Serialize(CXArchive& ar) override
    {
        if (ar.isStoring())
            ar.out(L"name", m_name)
                .out(L"url", m_url)
                .out(L"id", m_id)
                .out(L"timeout", m_timeout)
                .out(L"enabled", m_enabled)
                .out(L"data", m_data);
        else
            ar.in(L"name", m_name)
                .in(L"url", m_url)
                .in(L"id", m_id)
                .in(L"timeout", m_timeout)
                .in(L"enabled", m_enabled)
                .in(L"data", m_data);
    }

    std::wstring m_name;
    std::wstring m_url;
    std::int32_t m_id = 0;
    std::uint32_t m_timeout = 0;
    bool m_enabled = false;
    std::vector<std::uint8_t> m_data;
};
OSTREL_IMPLEMENT_SERIAL(BenchRecord, "BenchRecord", 1)

namespace {

constexpr int RECORDS = 20000;

// Builds the same records on each call, so runs and archive forms are measured on equal data.
std::vector<std::unique_ptr<BenchRecord>> makeRecords()
{
    std::vector<std::unique_ptr<BenchRecord>> records;
    for (int i = 0; i < RECORDS; ++i) {
        auto r = std::make_unique<BenchRecord>();
        // The accented letters and the ampersand make the text encoding and the XML escaping part
        // of the measured work.
        r->m_name = L"Request " + std::to_wstring(i) + L" \u00E9t\u00E9 & more";
        r->m_url = L"https://example.org/shop/items?id=" + std::to_wstring(i) + L"&view=full";
        r->m_id = i + 1;
        r->m_timeout = 30000;
        r->m_enabled = (i % 3) != 0;
        // The cast keeps the low eight bits of the index: record 300 holds 64 bytes of value 44.
        r->m_data.assign(64, static_cast<std::uint8_t>(i));
        records.push_back(std::move(r));
    }
    return records;
}

template <typename Archive> std::vector<std::uint8_t> save(const std::vector<std::unique_ptr<BenchRecord>>& records)
{
    CByteArrayStream stream;
    {
        Archive ar(stream, ArchiveMode::Store);
        ar.out(CXArchive::Header { 3, 1, 0 });
        ar.nest(L"Records");
        for (const auto& r : records)
            ar.out(r);
        // The null object marks the end of the list, as no count is written; load stops at it. The
        // cast gives the argument the pointer type that a bare nullptr lacks.
        ar.out(static_cast<Persistent*>(nullptr));
        ar.unnest();
        ar.tail();
        ar.close();
    }
    return stream.detach();
}

template <typename Archive> std::size_t load(std::vector<std::uint8_t>& bytes)
{
    CByteArrayStream stream(bytes);
    Archive ar(stream, ArchiveMode::Load);
    CXArchive::Header header;
    ar.in(header);
    std::size_t count = 0;
    if (ar.nest(L"Records")) {
        for (;;) {
            // Declared inside the loop, so each record is freed before the next is read and its
            // release counts towards the load time.
            std::unique_ptr<Persistent> object;
            ar.in(object);
            if (!object)
                break;
            ++count;
        }
    }
    ar.unnest();
    return count;
}

template <typename Archive> void BM_Save(benchmark::State& state)
{
    // Made outside the timed loop, so that only the saving is measured.
    const auto records = makeRecords();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto data = save<Archive>(records);
        bytes = data.size();
        benchmark::DoNotOptimize(data.data());
    }
    // Counts encoded bytes, whose number depends on the archive form. To compare the two forms use
    // objects/s, which rests on the same record count for both.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["objects/s"]
        = benchmark::Counter(static_cast<double>(state.iterations() * RECORDS), benchmark::Counter::kIsRate);
}

template <typename Archive> void BM_Load(benchmark::State& state)
{
    // Saved once before timing starts; each iteration then loads the same bytes.
    auto data = save<Archive>(makeRecords());
    for (auto _ : state) {
        // Guards against a fast but incomplete load: the count must match what was saved.
        if (load<Archive>(data) != RECORDS)
            state.SkipWithError("records lost");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.counters["objects/s"]
        = benchmark::Counter(static_cast<double>(state.iterations() * RECORDS), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_Save<CXArchive>)->Name("BinaryArchive/Save")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load<CXArchive>)->Name("BinaryArchive/Load")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save<CXMLArchive>)->Name("XmlArchive/Save")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load<CXMLArchive>)->Name("XmlArchive/Load")->Unit(benchmark::kMillisecond);

} // namespace ostrel::bench
