// A save item writing the detail report of a played document that holds 100,000 recorded
// responses (1,000 steps of 10 requests with 10 responses each, one response in ten failed):
// the time of one save and the process's peak memory. Run one benchmark per process
// (--benchmark_filter) for a peak that belongs to it alone; document_RSS_MB is the peak before
// the first save, so the difference is what saving the report costs.
#include "app/items/http/Request.h"
#include "app/items/save/SaveItem.h"
#include "app/shell/OstrelDoc.h"
#include "base/Text.h"
#include "core/browser/Response.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/Step.h"
#include "core/model/MiscFolders.h"
#include "core/model/PreferenceSource.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace ostrel;

constexpr int STEPS = 1000;
constexpr int REQUESTS_PER_STEP = 10;
constexpr int RESPONSES_PER_REQUEST = 10;

class BenchPreferences : public PreferenceSource {
public:
    std::map<std::wstring, int, std::less<>> ints;
    [[nodiscard]] std::wstring getString(std::wstring_view) override { return {}; }
    using PreferenceSource::getInt;
    [[nodiscard]] int getInt(std::wstring_view name, int fallback) override
    {
        const auto it = ints.find(name);
        return it == ints.end() ? fallback : it->second;
    }
};

// The played document; built once per process.
COstrelDoc& playedDocument(BenchPreferences& preferences, int& responses)
{
    static COstrelDoc doc(&preferences);
    static int count = 0;
    if (count == 0) {
        const std::string page = "<html><body>" + std::string(800, 'y') + "</body></html>";
        for (int s = 0; s < STEPS; ++s) {
            auto& step = *doc.getRoot().addItem(std::make_unique<Step>(&doc, L"Step " + std::to_wstring(s)));
            for (int r = 0; r < REQUESTS_PER_STEP; ++r) {
                auto request = std::make_unique<Request>(&doc);
                request->setLabel(L"Request " + std::to_wstring(r));
                auto& container = *request->addItem(std::make_unique<ResponsesItem>(&doc, 0));
                for (int p = 0; p < RESPONSES_PER_REQUEST; ++p, ++count) {
                    auto response = std::make_unique<Response>(&doc, page, 100 + p);
                    response->getSummary().played(100 + p, p != 0);
                    container.addItem(std::move(response));
                }
                step.addItem(std::move(request));
            }
        }
    }
    responses = count;
    return doc;
}

void saveReport(benchmark::State& state, int legacyXml)
{
    // The compiler may name this file relative to the build folder, where ninja runs.
    const std::filesystem::path buildFolder = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
    const std::filesystem::path source = buildFolder / std::filesystem::path(__FILE__);
    MiscUtils::setInstallDirectory(
        fromUtf8((source.parent_path().parent_path() / "resources").lexically_normal().string()));
    static BenchPreferences preferences;
    preferences.ints[L"Legacy Report XML"] = legacyXml;
    preferences.ints[L"Enable Recording on Startup"] = 0;
    int responses = 0;
    COstrelDoc& doc = playedDocument(preferences, responses);
    rusage built {};
    ::getrusage(RUSAGE_SELF, &built);
    const auto out = std::filesystem::temp_directory_path() / ("bench-save-" + std::to_string(::getpid()) + ".html");
    SaveItem item(&doc);
    item.setWriterClass(L"ReportWriter");
    item.setFileName(fromUtf8(out.string()));
    for (auto _ : state)
        benchmark::DoNotOptimize(item.execute());
    if (!std::filesystem::exists(out)) {
        std::string why = "no report written";
        if (item.getChildCount() > 0)
            for (const auto& child : item.getResponses()->getSubItems())
                if (const auto* error = dynamic_cast<const ResponseError*>(child.get()))
                    why = toUtf8(error->getDescription());
        state.SkipWithError(why.c_str());
        return;
    }
    state.counters["responses"] = responses;
    state.counters["report_MB"] = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
    state.counters["warnings"] = static_cast<double>(item.getChildCount());
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["document_RSS_MB"] = static_cast<double>(built.ru_maxrss) / 1024.0; // before the first save
    state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::filesystem::remove(out);
}

// The XML archive form, passed responses left out (the default).
void reportOfArchive(benchmark::State& state) { saveReport(state, 0); }
// The hand-built export form: every response in the report's input.
void reportOfLegacyExport(benchmark::State& state) { saveReport(state, 1); }

BENCHMARK(reportOfArchive)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(reportOfLegacyExport)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
