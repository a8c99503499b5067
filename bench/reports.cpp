// The detail report over a played script of 10,000 items (400 steps of 8 requests, each request
// with a parameter and its response): time per report and the process's peak memory.
#include "base/Text.h"
#include "core/report/XslUtils.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

// Builds one XML export in memory, loads the stylesheet once, then times only the transform of
// that string into a temporary HTML file. playedExport assembles the text from these constants and
// summary, and hands back its item count; detailReport runs the loop and afterwards reads the
// sizes and memory use. The report file has to outlive the loop, since its size is taken before it
// is removed.
constexpr int STEPS = 400;
constexpr int REQUESTS_PER_STEP = 8;

// Succeeded is derived as played minus failed, so failed must not exceed played: summary(8, 1)
// gives 7 succeeded.
std::string summary(int played, int failed)
{
    return "<summary><played>" + std::to_string(played) + "</played><succeeded>" + std::to_string(played - failed)
        + "</succeeded><failed>" + std::to_string(failed)
        + "</failed><assertions>0</assertions><averageResponseTime>120</averageResponseTime><maxResponseTime>"
          "300</maxResponseTime><warnings>0</warnings><timeouts>0</timeouts><reviews>0</reviews></summary>\n";
}

// The hand-built export form; layout white space does not matter to the stylesheet.
std::string playedExport(int& items)
{
    // The CDATA section lets the raw & and < stand in the value; markup characters in the text
    // further down are written as entities instead.
    std::string xml = "<?xml version=\"1.0\"  encoding=\"UTF-8\"?>\n<OstrelDocument>\n"
                      "<Variable name=\"user\"><![CDATA[alice & <bob>]]></Variable>\n<Script>\n"
        + summary(STEPS * REQUESTS_PER_STEP, 0) + "<ChildItems>\n";
    int id = 1;
    items = 0;
    // Each step counts one item and each request three (itself, its parameter, its response): 400
    // + 400 * 8 * 3 = 10,000.
    for (int s = 0; s < STEPS; ++s, ++items) {
        xml += "<Step><Id>" + std::to_string(id++) + "</Id><ItemName>Step " + std::to_string(s)
            + " &lt;login&gt;</ItemName><Name>Step</Name><Repetitions>1</Repetitions>\n" + summary(REQUESTS_PER_STEP, 1)
            + "<ChildItems>\n";
        for (int r = 0; r < REQUESTS_PER_STEP; ++r, items += 3) {
            // One expression takes the three ids in an unspecified order: number them first.
            const int requestId = id++;
            const int parameterId = id++;
            const int responseId = id++;
            xml += "<Request><Id>" + std::to_string(requestId) + "</Id><ItemName>Request " + std::to_string(r)
                + "</ItemName><Protocol>http</Protocol><Path>/app/page" + std::to_string(r)
                + "</Path><Label></Label><Method>GET</Method><Host>example.test</Host><Mode>window</Mode>"
                  "<Port>80</Port><Header name='Accept'>text/html</Header>\n"
                + summary(1, r == 0 ? 1 : 0) + "<ChildItems>\n<Parameter><Id>" + std::to_string(parameterId)
                + "</Id><Name>q</Name><Value>a &amp; b</Value><sendEquals>-1</sendEquals></Parameter>\n"
                  "<Response><Id>"
                + std::to_string(responseId)
                + "</Id><ItemName>Response</ItemName><TimeStamp>10:15 12 Dec 2026</TimeStamp><ErrorFlag>0</ErrorFlag>"
                  "<ErrorCode>200</ErrorCode><Size>900</Size><TotalSize>900</TotalSize><Content>"
                + std::string(30, 'x') + "&lt;html&gt;&lt;body&gt;" + std::string(800, 'y')
                + "&lt;/body&gt;&lt;/html&gt;</Content><LogSection>GET ok</LogSection>\n" + summary(1, 0)
                + "</Response>\n</ChildItems></Request>\n";
        }
        xml += "</ChildItems></Step>\n";
    }
    xml += "</ChildItems></Script>\n</OstrelDocument>";
    return xml;
}

// The benchmark library may call this several times with growing iteration counts, so the export
// is rebuilt per call, but outside the timed loop.
void detailReport(benchmark::State& state)
{
    const auto stylesheet
        = std::filesystem::path(__FILE__).parent_path().parent_path() / "resources" / "xsl" / "detail-report.xsl";
    int items = 0;
    const std::string xml = playedExport(items);
    const ostrel::xslt::Stylesheet xsl = ostrel::XslUtils::LoadXsl(stylesheet);
    // The process id keeps benchmark processes running at the same time from writing to the same
    // file.
    const auto out = std::filesystem::temp_directory_path() / ("bench-report-" + std::to_string(::getpid()) + ".html");
    for (auto _ : state)
        ostrel::XslUtils::TransformToFile(xsl, xml, out, ostrel::xslt::WriteMode::Replace);
    state.counters["items"] = items;
    state.counters["export_MB"] = static_cast<double>(xml.size()) / 1e6;
    state.counters["report_MB"] = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, hence the 1024. It is the peak of the whole process so
    // far, so building the export and benchmarks run earlier count too.
    state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::filesystem::remove(out);
}
BENCHMARK(detailReport)->Unit(benchmark::kMillisecond);

} // namespace
