// The script tree view's costs, offscreen: opening a script of 100,000 items into a shown tree
// (time until it has painted and scrolled to its end, and the heap the tree takes), expanding a
// step of 10,000 children, and a play of 10,000 items with the tree shown against the same play
// with the tree hidden. Times are wall-clock milliseconds, reported as counters.
#include "app/shell/DocumentCommands.h"
#include "app/shell/OstrelDoc.h"
#include "app/tree/HandlerFactory.h"
#include "base/Logging.h"
#include "bench/OffscreenApplication.h"
#include "core/engine/Increment.h"
#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <malloc.h>

#include <chrono>
#include <cstdlib>

using namespace ostrel;

namespace {

using Clock = std::chrono::steady_clock;

QApplication& application() { return bench::offscreenApplication("bench_script_tree"); }

std::size_t heapInUse() { return mallinfo2().uordblks; }

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void settle() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// `steps` top-level steps of `perStep` increments each; closed steps were saved collapsed.
void fill(COstrelDoc& document, int steps, int perStep, bool closed = false)
{
    for (int s = 0; s < steps; ++s) {
        auto* step = document.getRoot().addItem(std::make_unique<Step>(&document, L"Step " + std::to_wstring(s)));
        if (closed)
            static_cast<Step*>(step)->setExpanded(2);
        for (int i = 0; i < perStep; ++i)
            step->addItem(std::make_unique<Increment>(&document));
    }
}

// Arguments: the steps saved collapsed (1) or open (0); nodes made lazily (1) or all at once (0).
void openLargeScript(benchmark::State& state)
{
    application();
    const bool closed = state.range(0) != 0;
    const bool lazy = state.range(1) != 0;
    for (auto _ : state) {
        COstrelDoc document;
        // The view is made over the empty script, so that only the opening below builds nodes.
        CScriptTreeView view(document);
        view.treeModel().setLazy(lazy);
        fill(document, 1000, 99, closed); // 100,000 items with the steps
        settle();
        const std::size_t before = heapInUse();
        const auto start = Clock::now();
        view.resize(400, 800);
        view.onViewHint(hints::DOCUMENT_OPENED, nullptr);
        view.show();
        settle();
        const double shown = msSince(start);
        view.scrollToBottom();
        settle();
        state.counters["shown_ms"] = shown;
        state.counters["scrolled_ms"] = msSince(start);
        state.counters["tree_MB"] = static_cast<double>(heapInUse() - before) / (1024.0 * 1024.0);
        state.counters["nodes"] = static_cast<double>(view.treeModel().countNodes());
    }
}
BENCHMARK(openLargeScript)
    ->Args({ 0, 0 })
    ->Args({ 0, 1 })
    ->Args({ 1, 0 })
    ->Args({ 1, 1 })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Argument: nodes made lazily (1) or all at once (0).
void expandLargeStep(benchmark::State& state)
{
    application();
    const bool lazy = state.range(0) != 0;
    for (auto _ : state) {
        COstrelDoc document;
        fill(document, 1, 0);
        auto& outer = *document.getRoot().getSubItems().front();
        auto* inner = static_cast<Step*>(outer.addItem(std::make_unique<Step>(&document, L"Inner")));
        inner->setExpanded(2);
        for (int i = 0; i < 10000; ++i)
            inner->addItem(std::make_unique<Increment>(&document));
        CScriptTreeView view(document);
        view.treeModel().setLazy(lazy);
        view.resize(400, 800);
        view.onViewHint(hints::DOCUMENT_OPENED, nullptr);
        view.show();
        settle();
        const QModelIndex index
            = view.treeModel().indexOf(document.getHandlerFactory()->getTreeItemForId(inner->getId()));
        const auto start = Clock::now();
        view.expand(index);
        settle();
        state.counters["expand_ms"] = msSince(start);
        view.scrollToBottom();
        settle();
        state.counters["expand_and_scroll_ms"] = msSince(start);
    }
}
BENCHMARK(expandLargeStep)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Plays 10,000 increments to the end, ticking as the program does with events handled between
// ticks; the tree follows every update the play sends.
struct PlayRun {
    double ms = 0;
    int played = 0;
};

PlayRun play(bool withTree, bool shown, int refreshDelayMs)
{
    COstrelDoc document;
    fill(document, 1, 10000);
    document.getEngine().reset(&document);
    std::unique_ptr<CScriptTreeView> view;
    if (withTree) {
        view = std::make_unique<CScriptTreeView>(document);
        view->setRefreshDelay(refreshDelayMs);
        document.setViewsUpdater([&view](long hint, Persistent* object) { view->onViewHint(hint, object); });
        view->resize(400, 800);
        view->onViewHint(hints::DOCUMENT_OPENED, nullptr);
        if (shown)
            view->show();
        settle();
    }
    PlayRun run;
    const boost::signals2::scoped_connection counting
        = document.itemPlayedSignal.connect([&run](Playable*) { ++run.played; });
    DocumentCommands commands(document);
    const auto start = Clock::now();
    commands.onPlayAll();
    ScriptEngine& engine = document.getEngine();
    constexpr double GIVE_UP_MS = 120000;
    while (engine.isPlaying() && msSince(start) < GIVE_UP_MS) {
        document.tickSignal();
        engine.tick();
        settle();
    }
    run.ms = engine.isPlaying() ? -1 : msSince(start); // a play that did not end shows as -1
    document.setViewsUpdater({});
    return run;
}

// The tree refreshing after every update of the play (0 ms, its worst case) and gathering them
// as the main window has it (200 ms).
void playWithTree(benchmark::State& state)
{
    application();
    const auto delay = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const PlayRun hidden = play(true, false, delay);
        const PlayRun visible = play(true, true, delay);
        const PlayRun none = play(false, false, delay);
        state.counters["no_tree_ms"] = none.ms;
        state.counters["hidden_ms"] = hidden.ms;
        state.counters["shown_ms"] = visible.ms;
        state.counters["shown_over_hidden"] = visible.ms / hidden.ms;
        state.counters["items_played"] = visible.played;
    }
}
// One gathered refresh of a step of 10,000 items after the play position moved: the tree's cost
// per refresh interval during a play, shown and hidden.
void refreshDuringPlay(benchmark::State& state)
{
    application();
    const bool shown = state.range(0) != 0;
    for (auto _ : state) {
        COstrelDoc document;
        fill(document, 1, 10000);
        document.getEngine().reset(&document);
        CScriptTreeView view(document);
        view.resize(400, 800);
        view.onViewHint(hints::DOCUMENT_OPENED, nullptr);
        if (shown)
            view.show();
        settle();
        const auto& items = document.getRoot().getSubItems().front()->getSubItems();
        constexpr int REFRESHES = 20;
        const auto start = Clock::now();
        for (int i = 0; i < REFRESHES; ++i) {
            document.getEngine().setPlayPosition(*items[static_cast<std::size_t>(i) * 400]);
            view.refreshNow();
            settle();
        }
        state.counters["refresh_ms"] = msSince(start) / REFRESHES;
    }
}
BENCHMARK(refreshDuringPlay)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK(playWithTree)->Arg(0)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
