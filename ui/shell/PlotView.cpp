/*
 * Keeps the chart in step with one script item, remembered by id and not by pointer, so an item
 * that has left the script is simply no longer found. Document hints arrive in onUpdate, which
 * decides whether they touch that item and passes on to showItem or refresh. showItem has the
 * item's handler drop its old graph where needed, then fetches the new one if the page is visible.
 * While hidden, only the id and the dropped graph are kept up to date; showEvent catches up.
 */
#include "ui/shell/PlotView.h"

#include "app/chart/CGraph.h"
#include "app/shell/DocumentHints.h"
#include "app/shell/ItemSelection.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerFactoryOwner.h"
#include "app/tree/ItemHandler.h"
#include "base/Logging.h"
#include "base/MsTimer.h"
#include "core/engine/Step.h"
#include "core/model/ScriptDocument.h"
#include "ui/chart/ChartView.h"

#include <QVBoxLayout>

namespace ostrel {

log4cpp::Category& PlotView::log = logCategory("PlotView");

PlotView::PlotView(ScriptDocument& document, ItemSelection& selection, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_selection(selection)
    , m_chart(new ChartView(this))
{
    m_chart->setObjectName(QStringLiteral("GraphChart"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chart);
}

PlotView::~PlotView() = default;

const std::shared_ptr<CGraph>& PlotView::graph() const { return m_chart->chart(); }

// Id 0 stands for no item, so the script is not searched for it.
ScriptItem* PlotView::currentItem() const { return m_itemId != 0 ? m_document.getScript()->find(m_itemId) : nullptr; }

void PlotView::showItem(ScriptItem* item, Rebuild rebuild)
{
    if (!item)
        return;
    HandlerFactory* factory = findHandlerFactory(m_document);
    ItemHandler* handler = factory ? factory->getHandler(item->getId()) : nullptr;
    // This comes before the visibility check, so a hidden page also drops a graph that is out of
    // date. The same item with Rebuild::No keeps the handler's graph.
    if (handler && (item->getId() != m_itemId || rebuild == Rebuild::Yes))
        handler->releaseGraph();
    m_itemId = item->getId();
    if (!isVisible())
        return; // fetched when the page is shown
    std::shared_ptr<CGraph> graph;
    if (handler) {
        PerfTimer timer(L"CreateGraph");
        try {
            graph = handler->getGraph();
        } catch (const std::exception& error) {
            // A graph that cannot be made leaves the page empty.
            logWarn(log, L"No graph for item %d: %s", m_itemId, fromUtf8(error.what()));
        }
    }
    // The graph is still null when there is no handler or getGraph threw, and setting it then
    // clears the previous item's chart.
    m_chart->setChart(std::move(graph));
}

void PlotView::refresh()
{
    if (ScriptItem* item = currentItem())
        showItem(item, Rebuild::Yes);
    else
        m_chart->setChart(nullptr); // the item left the script
}

void PlotView::onUpdate(long hint, Persistent* object)
{
    auto* changed = dynamic_cast<ScriptItem*>(object);
    ScriptItem* current = currentItem();
    switch (hint) {
    case hints::ITEM_PLAYED:
        // A step is also redrawn for items played beneath it: with step 7 shown and its item 12
        // played, findUp(7) from item 12 finds the step. A shown item that is not a step needs
        // itself or a selected item to have played.
        if (changed && current
            && (changed == current || m_selection.isSelected(changed->getId())
                || (dynamic_cast<Step*>(current) && changed->findUp(current->getId()))))
            showItem(current, Rebuild::Yes);
        break;
    case hints::TREE_SELECTION_CHANGED:
        if (changed)
            showItem(changed);
        else
            m_chart->setChart(nullptr);
        break;
    case hints::ANNOTATIONS_SWITCHED:
    case hints::SELECTION_CLEARED:
    case hints::RESPONSES_CLEARED:
        // A hidden page can skip this, because showEvent refreshes with a rebuild.
        if (isVisible())
            refresh();
        break;
    case hints::DOCUMENT_OPENED:
    case hints::DOCUMENT_RESET:
        // Ids start again in another script: the old one may name an unrelated item.
        m_itemId = 0;
        m_chart->setChart(nullptr);
        break;
    case hints::LOAD_TEST_CHANGED:
        // Results of the load test reached the tree: only its own items draw from them.
        if (changed && current && (changed == current || current->findUp(changed->getId())))
            showItem(current, Rebuild::Yes);
        break;
    default:
        break;
    }
}

void PlotView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

} // namespace ostrel
