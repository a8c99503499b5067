#pragma once
// The node of a thread item: while idle its caption tells the configured ramp, while a load test
// runs the workers' counts by state. Its menu plays the item, stops the workers and records into
// it.

#include "app/tree/ItemHandler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ostrel {

class Playable;
class ScriptItem;
class ThreadItem;

class ThreadItemHandler : public ItemHandler {
public:
    static constexpr int IMAGE_RECORDING = 61;
    static constexpr Description DESCRIPTION {
        .menuId = itemmenus::THREAD_ITEM, .image = 60, .play = PlayCommand::PlayItem
    };
    static constexpr unsigned COMMAND_STOP_THREADS = 32926;
    static constexpr unsigned COMMAND_RECORD_HERE = 32924;
    static constexpr unsigned COMMAND_SAVE_DATA = 32944;
    static constexpr std::wstring_view SAVE_DATA_CAPTION = L"Save Data ...";
    static constexpr std::wstring_view NO_HISTORY_TEXT = L"This Thread Item does not yet have any data associated.";
    static constexpr std::wstring_view WRITE_FAILED_TEXT
        = L"An error occurred opening the file.  Please check the file has write permissions and is not locked.";

    ThreadItemHandler(HandlerFactory& factory, ThreadItem& item);

    // The description's image, or the recording one while recording goes into the item.
    [[nodiscard]] int getImageIndex() override;
    // Stop Threads, Record Here.
    bool onCommand(unsigned command) override;
    // A thread item added from the toolbox becomes the step recording adds to.
    void onInserted() override;
    // The ramp while no worker exists, else the workers' counts by state.
    void updateLabel() override;
    // "Stop Threads" is greyed while no worker runs.
    [[nodiscard]] std::optional<MenuEntries> createPopupMenu(const std::vector<long>& multiSelection) override;
    // A container: dropped items go into the thread item (or before it, above its middle);
    // pasted items join its end.
    std::vector<ScriptItem*> dropItems(TreeCtrl& /*ctrl*/, ItemList items, DropPosition position) override
    {
        return dropInto(std::move(items), position);
    }
    [[nodiscard]] ScriptItem* getDropParent(ScriptItem* /*dropped*/) override { return &getItem(); }
    std::vector<ScriptItem*> pasteItems(ItemList items) override { return appendItems(std::move(items)); }
    // The statistics of the whole thread item.
    [[nodiscard]] std::shared_ptr<CGraph> getGraph() override;
    // The statistics of that item of the subtree.
    [[nodiscard]] std::shared_ptr<CGraph> createDescendantGraph(long itemId) override;
    // A line chart of the history: one series per snapshot (labelled by the time since the
    // first), one data set per active playable item of the subtree that has played (all of them
    // for id 0, else only that one) holding its average time then, -1 when it played nothing in
    // that interval, marked when some of its plays failed.
    [[nodiscard]] std::shared_ptr<CGraph> createStatisticsGraph(long itemId);
    // The label of a series: the time since the first snapshot as "h:mm:ss" past an hour,
    // "m:ss" past a minute (no leading zero), else the seconds.
    [[nodiscard]] static std::wstring elapsedLabel(std::int64_t seconds);
    // What an item's figures are called in the graph and the saved data: a request's label, else
    // the item's name, else the fallback given.
    [[nodiscard]] static std::wstring itemSeriesName(
        const ScriptItem& item, const Playable& playable, std::wstring fallback);
    // "Save Data ...": asks for a file and writes the history there as CSV (ThreadHistoryExport.cpp).
    void exportHistory();
    // The history as CSV: "Time" and one column per active playable item of the first snapshot
    // (the thread item left out), then a line per snapshot with each item's average time.
    [[nodiscard]] std::string historyCsv();

private:
    ThreadItem& m_item;
};

} // namespace ostrel
