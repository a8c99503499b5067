// Opening a script of 100,000 items through the program's document, in the binary (".ol") and the
// XML (".ox") form: 1,000 steps of 99 child steps each, with a few variables. The file is written
// once per form; every iteration opens it into a fresh document (reset, body, id repair, sweep).
// Reports items per second, the file size and the peak resident set (getrusage ru_maxrss) so far.
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"

#include "core/engine/Step.h"
#include "base/Text.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace ostrel::bench {
namespace {

constexpr int STEPS = 1000;
constexpr int CHILDREN = 99;
constexpr int ITEMS = STEPS * (CHILDREN + 1);

class NoRecording : public PreferenceSource {
public:
    std::wstring getString(std::wstring_view /*name*/) override { return {}; }
    int getInt(std::wstring_view name, int defaultValue) override
    {
        return name == L"Enable Recording on Startup" ? 0 : defaultValue;
    }
    using PreferenceSource::getInt;
};

// The scripts' folder, removed when the program ends.
struct BenchFolder {
    std::filesystem::path path
        = std::filesystem::temp_directory_path() / ("ostrel-document-bench-" + std::to_string(::getpid()));
    BenchFolder() { std::filesystem::create_directories(path); }
    ~BenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
};

std::filesystem::path scriptFile(const char* extension)
{
    static const BenchFolder folderHolder;
    const auto& folder = folderHolder.path;
    const auto file = folder / (std::string("script") + extension);
    if (std::filesystem::exists(file))
        return file;
    NoRecording preferences;
    COstrelDoc doc(&preferences);
    for (int s = 0; s < STEPS; ++s) {
        auto* step = doc.getRoot().addItem(std::make_unique<Step>(&doc, L"Step " + std::to_wstring(s)));
        for (int c = 0; c < CHILDREN; ++c)
            step->addItem(std::make_unique<Step>(&doc, L"Child " + std::to_wstring(c)));
    }
    for (int v = 0; v < 20; ++v)
        doc.defineVariable(L"var" + std::to_wstring(v), L"value " + std::to_wstring(v));
    if (!doc.file().onSaveDocument(fromUtf8(file.string())))
        throw std::runtime_error("cannot write the benchmark script");
    return file;
}

double peakResidentMb()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void openDocument(benchmark::State& state, const char* extension)
{
    const auto file = scriptFile(extension);
    const std::wstring path = fromUtf8(file.string());
    NoRecording preferences;
    for (auto _ : state) {
        COstrelDoc doc(&preferences);
        if (!doc.file().onOpenDocument(path) || doc.getItemCache().size() != ITEMS + 1U) {
            state.SkipWithError("the script did not load whole");
            break;
        }
        benchmark::DoNotOptimize(doc.getRoot().getChildCount());
    }
    state.SetItemsProcessed(state.iterations() * ITEMS);
    state.counters["fileMB"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    state.counters["peakRssMB"] = peakResidentMb();
}

void BM_OpenBinaryScript(benchmark::State& state) { openDocument(state, ".ol"); }
void BM_OpenXmlScript(benchmark::State& state) { openDocument(state, ".ox"); }

BENCHMARK(BM_OpenBinaryScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenXmlScript)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace ostrel::bench
