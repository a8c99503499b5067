#pragma once
// The "Graph" page of the tab view: the response-time graph of the item selected in the script
// tree, as that item's handler builds it. The graph is fetched only while the page is visible,
// and again whenever play or a load test brings results for the item it shows. An item without
// a graph (or none selected) leaves the page empty.
//
// Threads: the interface thread only; the main window hands it the document's view updates
// there.

#include <QWidget>

#include <memory>

namespace log4cpp {
class Category;
}

namespace ostrel {

class CGraph;
class ChartView;
class ItemSelection;
class ScriptDocument;
class Persistent;
class ScriptItem;

class PlotView : public QWidget {
    Q_OBJECT
public:
    // The document must outlive the view.
    // `selection` is the document's selection of the script tree.
    PlotView(ScriptDocument& document, ItemSelection& selection, QWidget* parent = nullptr);
    ~PlotView() override;

    // Shows the item's graph. A new item makes its handler build the graph afresh; with
    // Rebuild::Yes the same item does too (its results changed). Null changes nothing.
    enum class Rebuild { No, Yes };
    void showItem(ScriptItem* item, Rebuild rebuild = Rebuild::No);
    // The item shown, looked up again (results may have come in).
    void refresh();
    // A view update of the document: the selection, played items, results of a load test and
    // cleared responses redraw the item shown.
    void onUpdate(long hint, Persistent* object);

    [[nodiscard]] long shownItemId() const { return m_itemId; }
    // The graph on the page; null while the page is empty.
    [[nodiscard]] const std::shared_ptr<CGraph>& graph() const;

    static log4cpp::Category& log;

protected:
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] ScriptItem* currentItem() const;

    ScriptDocument& m_document;
    ItemSelection& m_selection;
    ChartView* m_chart; // a child of the view
    long m_itemId = 0;
};

} // namespace ostrel
