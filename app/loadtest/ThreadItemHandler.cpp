/*
 * Presents a thread item in the script tree: its label, its icon, its menu commands and its
 * statistics graph. The label and the menu read worker counts from the item's controller, while
 * the graph is drawn from the history of snapshots the item collects as it is polled. Commands
 * change little here: stopping sets a flag that the item's next poll acts on, and recording moves
 * the play document's current step, which the icon then reflects. The series naming is shared with
 * the CSV export, so both call an item the same.
 */
#include "app/loadtest/ThreadItemHandler.h"

#include "app/loadtest/ThreadItem.h"
#include "app/tree/HandlerRegistry.h"
#include "app/loadtest/LoadTestWorker.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptDocument.h"
#include "base/Text.h"
#include "app/chart/CGraph.h"
#include "app/items/http/Request.h"
#include "core/engine/Playable.h"
#include "core/engine/ResponsesItem.h"
#include "core/model/Summary.h"
#include "core/engine/PlayDocument.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace ostrel {

OSTREL_REGISTER_HANDLER(ThreadItem, ThreadItemHandler)

ThreadItemHandler::ThreadItemHandler(HandlerFactory& factory, ThreadItem& item)
    : ItemHandler(factory, item, DESCRIPTION)
    , m_item(item)
{
    updateLabel();
}

// The recording icon needs both a recording engine and this item as the host's current step; with
// no engine the normal icon is used.
int ThreadItemHandler::getImageIndex()
{
    const ScriptEngine* engine = getScriptEngine();
    const bool recordingHere = engine && engine->isRecording() && getHost().getCurrentStepId() == getItemId();
    return recordingHere ? IMAGE_RECORDING : DESCRIPTION.image;
}

void ThreadItemHandler::onInserted()
{
    getPlayDocument().setCurrentStep(&m_item);
    ItemHandler::onInserted();
}

bool ThreadItemHandler::onCommand(unsigned command)
{
    switch (command) {
    case COMMAND_STOP_THREADS:
        // Only marks the item. Its next poll finds it finished and stops the workers, all at once
        // or a few at a time as the stop settings say.
        m_item.setStopping();
        return true;
    case COMMAND_SAVE_DATA:
        exportHistory();
        return true;
    case COMMAND_RECORD_HERE:
        getPlayDocument().setCurrentStep(&m_item);
        // The icon depends on which step is current, so the views must be redrawn after the
        // change.
        getDocument()->updateViews(HINT_REFRESH, nullptr);
        return true;
    default:
        return ItemHandler::onCommand(command);
    }
}

std::optional<MenuEntries> ThreadItemHandler::createPopupMenu(const std::vector<long>& multiSelection)
{
    std::optional<MenuEntries> menu = ItemHandler::createPopupMenu(multiSelection);
    // Both the menu and the entry may be absent. Workers that are only pending or already stopping
    // do not enable the command.
    if (MenuEntry* stop = menu ? findCommand(*menu, COMMAND_STOP_THREADS) : nullptr)
        stop->enabled = m_item.getThreadController().countThreadsInState(LoadTestWorker::RUNNING) > 0;
    return menu;
}

// Without workers the label describes the settings, such as "Start 10 threads, 2 every 5 s"; with
// workers it lists the states that have any, such as "3 Running, 1 Stopped". The text is stored,
// so it shows the counts of the last call.
void ThreadItemHandler::updateLabel()
{
    const ThreadController& controller = m_item.getThreadController();
    if (controller.getThreadCount() == 0) {
        const long threads = m_item.getMaxThreads();
        std::wstring label = format(L"Start %d threads", threads);
        if (m_item.getStartGradual())
            label += format(L", %d every %d s", static_cast<long>(m_item.getStartIncrement()),
                static_cast<long>(m_item.getStartIntervalSeconds()));
        if (m_item.getStopGradual())
            label += format(L", Stop %d every %d s", static_cast<long>(m_item.getStopIncrement()),
                static_cast<long>(m_item.getStopIntervalSeconds()));
        m_label = label;
        return;
    }
    // A worker asked to stop counts as running until it has stopped.
    const long running = controller.countThreadsInState(LoadTestWorker::RUNNING)
        + controller.countThreadsInState(LoadTestWorker::STOPPING);
    const std::pair<long, const wchar_t*> parts[] {
        { running, L"%d Running" },
        { controller.countThreadsInState(LoadTestWorker::PENDING), L"%d Pending" },
        { controller.countThreadsInState(LoadTestWorker::STOPPED), L"%d Stopped" },
        { controller.countThreadsInState(LoadTestWorker::UNKNOWN), L"%d <Unknown State>" },
    };
    std::wstring label;
    for (const auto& [count, text] : parts) {
        if (count <= 0)
            continue;
        if (!label.empty())
            label += L", ";
        label += format(text, count);
    }
    m_label = label;
}

namespace {

constexpr int MANY_SERIES = 15;

// The items of the subtree in pre-order, the thread item first, without what responses hold.
void forEachPlayable(ScriptItem& item, const std::function<void(ScriptItem&, Playable&)>& visit)
{
    if (dynamic_cast<ResponsesItem*>(&item))
        return;
    // An item that is not playable is passed over, but its children are still visited.
    if (Playable* playable = item.asPlayable())
        visit(item, *playable);
    for (const auto& child : item.getSubItems())
        forEachPlayable(*child, visit);
}

std::wstring legendOf(ScriptItem& item, Playable& playable, const ThreadItem& threadItem)
{
    if (&item == &threadItem)
        return L"All Items";
    return ThreadItemHandler::itemSeriesName(item, playable, format(L"Item %d", item.getId()));
}

} // namespace

// A request with an empty label falls through to its item name; the caller chooses the last
// resort, "Item 7" in the legend and a bare "7" in the CSV heading.
std::wstring ThreadItemHandler::itemSeriesName(const ScriptItem& item, const Playable& playable, std::wstring fallback)
{
    if (const auto* request = dynamic_cast<const Request*>(&item)) {
        std::wstring label = request->getLabel(Request::Substitute::No);
        if (!label.empty())
            return label;
    }
    if (!playable.getItemName().empty())
        return playable.getItemName();
    return fallback;
}

std::wstring ThreadItemHandler::elapsedLabel(std::int64_t seconds)
{
    // Whole days are dropped: 90000 seconds reads as 3600, "01:00:00". Below an hour the leading
    // zero goes, so 65 gives "1:05", and below a minute 45 gives plain "45".
    const std::int64_t withinDay = seconds % 86400;
    const long hours = static_cast<long>(withinDay / 3600);
    const long minutes = static_cast<long>((withinDay / 60) % 60);
    const long secs = static_cast<long>(withinDay % 60);
    if (hours > 0)
        return format(L"%02d:%02d:%02d", hours, minutes, secs);
    if (minutes > 0) {
        std::wstring text = format(L"%02d:%02d", minutes, secs);
        text.erase(0, text.find_first_not_of(L'0'));
        return text;
    }
    return format(L"%d", secs);
}

// Built on the first request and then kept, so snapshots taken later do not appear in a graph
// already held. Graphs for a single descendant are built anew on each call.
std::shared_ptr<CGraph> ThreadItemHandler::getGraph()
{
    if (!m_graph)
        m_graph = createStatisticsGraph(0);
    return m_graph;
}

std::shared_ptr<CGraph> ThreadItemHandler::createDescendantGraph(long itemId) { return createStatisticsGraph(itemId); }

// Each snapshot becomes one series, labelled with the time since the first, and each item shown
// has the same slot k in all of them. An itemId of 0 takes in the whole subtree.
std::shared_ptr<CGraph> ThreadItemHandler::createStatisticsGraph(long itemId)
{
    auto graph = std::make_shared<CGraph>(LINE_GRAPH);
    graph->SetGraphTitle(L"Thread Statistics");
    graph->SetTickLimits(0, 5000, 1000);
    graph->SetXAxisAlignment(0);
    graph->SetXAxisLabel(L"Time");
    graph->SetYAxisLabel(L"Time (ms)");
    const ChartColour colours[] = { RGB(0, 192, 0), RGB(0, 0, 255), RGB(199, 177, 255), RGB(0, 0, 0), RGB(150, 0, 0),
        RGB(128, 0, 0), RGB(255, 153, 51) };
    for (int k = 0; k < static_cast<int>(std::size(colours)); ++k)
        graph->SetColor(k, colours[k]);

    int largest = 0;
    int seriesCount = 0;
    const ThreadItem::History& history = m_item.getHistory();
    const std::int64_t firstTime = history.empty() ? 0 : history.front()->time;
    for (const std::shared_ptr<HistoryEntry>& entry : history) {
        auto series = std::make_unique<CGraphSeries>();
        series->SetLabel(elapsedLabel(entry->time - firstTime));
        const bool first = seriesCount == 0;
        int k = 0;
        forEachPlayable(m_item, [&](ScriptItem& item, Playable& playable) {
            const Summarizable* counters = item.getSummarizable();
            // Tests the item's present counters, not the snapshot's, so the outcome is the same
            // for each entry. That keeps slot k on one item throughout and lets the first series
            // alone set the legends.
            if ((itemId != 0 && itemId != item.getId()) || !playable.isActive() || !counters
                || counters->getAttribute(L"maxResponseTime") <= 0)
                return;
            if (first)
                graph->SetLegend(k, legendOf(item, playable, m_item));
            const auto found = entry->summaries.find(item.getId());
            if (found != entry->summaries.end() && found->second) {
                const Summary& summary = *found->second;
                if (summary.getPlayed() > 0) {
                    const double average = summary.getAverageResponseTime();
                    const int value = average < 0.001 ? 1 : static_cast<int>(average);
                    series->SetData(k, value);
                    largest = std::max(largest, value);
                } else {
                    // Nothing was played in this interval; the -1 does not count towards the
                    // largest value.
                    series->SetData(k, -1);
                }
                if (summary.getFailed() > 0)
                    if (CGraphDataSet* point = series->GetDataSet(k))
                        point->AddAnnotation(CGraphDataSet::Error);
            }
            // Advances even when the snapshot lacks the item, or later items would slip into the
            // wrong slot.
            ++k;
        });
        graph->AddSeries(std::move(series));
        ++seriesCount;
    }
    // The axis ends above the largest value: 999 gives 1000, 1000 gives 2000, 2000 gives 5000, and
    // 12300 gives 15000 with a tick every 1500. An empty history gets 0 to 1000.
    int top = 0;
    if (largest < 1000)
        top = 1000;
    else if (largest < 2000)
        top = 2000;
    else
        top = (largest / 5000 + 1) * 5000;
    int step = 0;
    if (top < 500)
        step = 100;
    else if (top < 5000)
        step = 500;
    else if (top <= 10000)
        step = 1000;
    else
        step = top / 10;
    graph->SetTickLimits(0, top, step);
    // Applies from the sixteenth snapshot on, which is 75 seconds after the first.
    if (seriesCount > MANY_SERIES)
        graph->SetNoPoints(1);
    return graph;
}

} // namespace ostrel
