// What variables cost while a script plays:
// - a regex variable setter over a 1 MB page (1,000 hidden fields among filler text), all matches
//   taken as the variable's values: bytes per second;
// - reading 100,000 rows of three columns from SQLite through unixODBC into an ODBC data source:
//   rows per second and the peak resident set (getrusage ru_maxrss), beside the sqlite3 program
//   writing the same table as CSV to /dev/null (rows per second of the whole process run).
#include "app/items/variables/ODBCDataSource.h"
#include "app/items/variables/VariableSetter.h"
#include "app/shell/OstrelDoc.h"
#include "base/Text.h"
#include "core/browser/BrowserElements.h"
#include "core/model/Variable.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/OdbcTestDatabase.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace ostrel::bench {
namespace {

constexpr std::size_t PAGE_BYTES = 1024 * 1024;
constexpr int FIELDS = 1000;
constexpr int ROWS = 100000;

double peakResidentMb()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string megabytePage()
{
    std::string page = "<html><body>";
    const std::string filler(PAGE_BYTES / FIELDS - 60, 'x');
    for (int i = 0; i < FIELDS; ++i)
        page += "<p>" + filler + "</p><input name=\"token\" value=\"t" + std::to_string(i) + "\">\n";
    page.resize(std::max(page.size(), PAGE_BYTES), ' ');
    return page + "</body></html>";
}

void BM_SetterRegexOverOneMegabytePage(benchmark::State& state)
{
    COstrelDoc doc;
    test::FakeBrowser browser;
    doc.setPrimaryBrowser(&browser);
    const std::string page = megabytePage();
    browser.elements = std::make_shared<BrowserElements>(L"http://127.0.0.1/page");
    browser.elements->setContent(page);
    auto& setter = static_cast<VariableSetter&>(*doc.getRoot().addItem(std::make_unique<VariableSetter>(&doc)));
    setter.setType(VariableSetter::TYPE_REGEX);
    setter.setVariableName(L"token");
    setter.setRegex(LR"re(name="token" value="([^"]+)")re");
    for (auto _ : state) {
        setter.apply();
        benchmark::DoNotOptimize(doc.getVariable(L"token")->getValue());
    }
    if (doc.getVariable(L"token")->getValue() != L"t0")
        state.SkipWithError("the setter found nothing");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}

// One database for both readers, made once: 100,000 rows of an id, a name and a note.
test::OdbcTestDatabase& rows()
{
    const std::string sql = "CREATE TABLE people (id INTEGER, name TEXT, note TEXT);\n"
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
        + std::to_string(ROWS) + ")\nINSERT INTO people SELECT i, 'person ' || i, "
        + "'likes \"quotes\", commas and ' || (i * 7) FROM n;\n";
    static test::OdbcTestDatabase database(sql);
    return database;
}

void BM_OdbcReadsRowsIntoADataSource(benchmark::State& state)
{
    test::OdbcTestDatabase& database = rows();
    const double before = peakResidentMb();
    for (auto _ : state) {
        ODBCDataSource source(database.connectString(), L"people");
        if (!source.load(L"") || source.getValueCount(L"name") != ROWS) {
            state.SkipWithError("the table did not load whole");
            break;
        }
        benchmark::DoNotOptimize(source.getColumnCount());
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
    state.counters["peakRssMB"] = peakResidentMb();
    state.counters["peakRssBeforeMB"] = before; // the process before its first load
}

void BM_Sqlite3CsvReadsTheSameRows(benchmark::State& state)
{
    const std::string command = "sqlite3 -csv '" + rows().file().string() + "' 'SELECT * FROM people' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sqlite3 failed");
            break;
        }
    state.SetItemsProcessed(state.iterations() * ROWS);
}

// Wall-clock rates: the sqlite3 program's time is not this process's CPU time.
BENCHMARK(BM_SetterRegexOverOneMegabytePage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OdbcReadsRowsIntoADataSource)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite3CsvReadsTheSameRows)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace ostrel::bench
