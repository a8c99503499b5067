// Opening an item's property sheet in a script of 10,000 items, offscreen, for every item class
// that has a sheet: the time from the Properties command until the sheet is shown with its pages
// built and laid out, through the handler and the windows' sheet host as the tree opens it.
// Times are wall-clock milliseconds, reported as counters (open_ms per class, worst_ms overall).
#include "app/tree/ItemHandler.h"
#include "core/archive/Persistent.h"
#include "core/engine/Step.h"
#include "ui/items/DataSourceItemPropertiesDlg.h"
#include "ui/toolkit/CResizablePropertySheet.h"

#include "tests/ui/items/ItemSheetFixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int STEPS = 100;
constexpr int PER_STEP = 100;

// The classes a script can hold, one item of each per step, until the script has 10,000 items.
struct LargeScript {
    test::SheetDocument document;
    std::vector<std::string> classes;
    std::vector<long> firstOfClass;

    LargeScript()
    {
        std::vector<const RuntimeClass*> creatable;
        for (const RuntimeClass* runtimeClass : ClassRegistry::getAll()) {
            if (!runtimeClass->create || runtimeClass->name == "Script")
                continue;
            std::unique_ptr<Persistent> probe = runtimeClass->create();
            if (dynamic_cast<ScriptItem*>(probe.get()))
                creatable.push_back(runtimeClass);
        }
        std::size_t next = 0;
        for (int s = 0; s < STEPS; ++s) {
            ScriptItem& step = document.add<Step>(L"Step " + std::to_wstring(s));
            for (int i = 1; i < PER_STEP; ++i) {
                const RuntimeClass* runtimeClass = creatable[next++ % creatable.size()];
                std::unique_ptr<Persistent> made = runtimeClass->create();
                std::unique_ptr<ScriptItem> item(static_cast<ScriptItem*>(made.release()));
                item->setDocument(&document);
                ScriptItem* added = step.addItem(std::move(item));
                if (s == STEPS / 2 && i <= static_cast<int>(creatable.size())) {
                    classes.push_back(runtimeClass->name);
                    firstOfClass.push_back(added->getId());
                }
            }
        }
    }
};

LargeScript& script()
{
    static LargeScript large;
    return large;
}

double worst = 0;

// One open of the sheet of the item with that id: shown, laid out, then cancelled.
double openOnce(long id, bool& shown)
{
    test::SheetDocument& document = script().document;
    double openedAfter = 0;
    Clock::time_point start;
    shown = false;
    document.sheets.setRunner([&](CResizablePropertySheet& sheet) {
        sheet.show();
        QCoreApplication::processEvents();
        openedAfter = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        shown = true;
        sheet.reject();
        return sheet.result();
    });
    ScriptItem* item = document.getScript()->find(id);
    std::unique_ptr<ItemHandler> handler = item ? document.factory->createHandler(*item) : nullptr;
    start = Clock::now();
    if (handler)
        static_cast<void>(handler->showProperties(nullptr, ItemHandler::WithUndo::Yes));
    return openedAfter;
}

void openSheet(benchmark::State& state, long id)
{
    double total = 0;
    double slowest = 0;
    int opened = 0;
    for (auto _ : state) {
        bool shown = false;
        const double ms = openOnce(id, shown);
        if (!shown) {
            state.SkipWithError("the item has no sheet");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        slowest = std::max(slowest, ms);
        ++opened;
    }
    worst = std::max(worst, slowest);
    state.counters["open_ms"] = opened ? total / opened : 0;
    state.counters["slowest_ms"] = slowest;
    state.counters["worst_ms_all_classes"] = worst;
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto application = std::make_unique<QApplication>(argc, argv);
    // A new data source item would ask for its source at once: not in a timing.
    DataSourceItemPropertiesDlg::setChoosers({ [](QWidget*, std::wstring&, std::wstring&) { return false; },
        [](QWidget*, const std::wstring&, std::wstring&) { return false; } });
    benchmark::Initialize(&argc, argv);
    LargeScript& large = script();
    for (std::size_t i = 0; i < large.classes.size(); ++i) {
        bool shown = false;
        static_cast<void>(openOnce(large.firstOfClass[i], shown));
        if (!shown)
            continue; // no sheet: nothing to time
        benchmark::RegisterBenchmark(("openSheet/" + large.classes[i]).c_str(), openSheet, large.firstOfClass[i])
            ->UseManualTime()
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
