// Filling the Tools list from a tools folder of 1,000 tool files: each file is read as the list
// reads it (a step with three requests, as Save as Tool writes them), every tenth one damaged so
// that the failure path is timed too. Reports files per second.
#include "app/items/http/Request.h"
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"
#include "app/toolbox/ToolboxCatalog.h"
#include "app/tree/SaveAsTool.h"
#include "core/engine/Step.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace ostrel::bench {

namespace {

constexpr int FILES = 1000;

const std::filesystem::path& toolsFolder()
{
    static const std::filesystem::path folder = [] {
        const std::filesystem::path made
            = std::filesystem::temp_directory_path() / ("bench_toolbox_" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        COstrelDoc document;
        document.file().onNewDocument();
        for (int i = 0; i < FILES; ++i) {
            const std::filesystem::path file = made / ("tool" + std::to_string(i) + ".oxt");
            if (i % 10 == 9) {
                std::ofstream(file) << "<WebScriptTool><DisplayName>cut short";
                continue;
            }
            Step step(&document, L"Step " + std::to_wstring(i));
            for (int r = 0; r < 3; ++r) {
                auto request = std::make_unique<Request>(&document);
                request->setHost(L"127.0.0.1");
                request->setPath(L"/app/page" + std::to_wstring(r));
                static_cast<void>(step.addItem(std::move(request)));
            }
            writeToolFile(step, file, L"Tool " + std::to_wstring(i));
        }
        return made;
    }();
    return folder;
}

void loadToolboxes(benchmark::State& state)
{
    const std::filesystem::path& folder = toolsFolder();
    std::size_t listed = 0;
    for (auto _ : state) {
        const std::vector<ToolboxEntry> entries = ToolboxCatalog::tools(folder, {});
        listed = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["entries"] = static_cast<double>(listed);
    state.SetItemsProcessed(state.iterations() * FILES);
}

struct Cleanup {
    ~Cleanup()
    {
        std::error_code ignored;
        std::filesystem::remove_all(
            std::filesystem::temp_directory_path() / ("bench_toolbox_" + std::to_string(::getpid())), ignored);
    }
} cleanup;

} // namespace

BENCHMARK(loadToolboxes)->Unit(benchmark::kMillisecond);

} // namespace ostrel::bench
