#include "app/tree/PageItemHandlers.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerRegistry.h"
#include "app/tree/PropertySheetHost.h"
#include "app/tree/TreeCtrl.h"
#include "base/Text.h"
#include "core/model/ScriptDocument.h"

#include "core/browser/ClickItem.h"
#include "core/browser/SpiderItem.h"
#include "core/browser/DownloadHandlerItem.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "core/browser/Navigation.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(Navigation, NavigationHandler)
OSTREL_REGISTER_HANDLER(FormPopulator, FormPopulatorHandler)
OSTREL_REGISTER_HANDLER(FormValue, FormValueHandler)
OSTREL_REGISTER_HANDLER(ClickItem, ClickItemHandler)
OSTREL_REGISTER_HANDLER(DownloadHandlerItem, DownloadHandlerItemHandler)
OSTREL_REGISTER_HANDLER(SpiderItem, SpiderItemHandler)

DownloadHandlerItemHandler::DownloadHandlerItemHandler(HandlerFactory& factory, DownloadHandlerItem& handler)
    : ItemHandler(factory, handler, DESCRIPTION)
{
}

ClickItemHandler::ClickItemHandler(HandlerFactory& factory, ClickItem& click)
    : ItemHandler(factory, click, DESCRIPTION)
{
}

SpiderItemHandler::SpiderItemHandler(HandlerFactory& factory, SpiderItem& spider)
    : ItemHandler(factory, spider, DESCRIPTION)
    , m_spider(spider)
{
    SpiderItemHandler::updateLabel();
}

void SpiderItemHandler::updateLabel()
{
    const std::size_t remaining = m_spider.getPlan().size();
    m_label = remaining == 0 ? std::wstring(IDLE_LABEL) : format(CRAWLING_LABEL, remaining);
}

bool SpiderItemHandler::onCommand(unsigned command)
{
    switch (command) {
    case COMMAND_DELETE:
        if (TreeCtrl* ctrl = getFactory().getTreeCtrl())
            static_cast<void>(deleteItem(*ctrl, true));
        return true;
    case COMMAND_RESET:
        m_spider.clearPlan();
        getDocument()->updateViews(HINT_REFRESH, nullptr);
        return true;
    case COMMAND_SHOW_PLAN:
        if (PropertySheetHost* sheets = getHost().getSheetHost())
            sheets->showSpiderPlan(m_spider);
        return true;
    default:
        return ItemHandler::onCommand(command);
    }
}

namespace spiderplan {

std::vector<Row> rows(SpiderItem& spider)
{
    std::vector<Row> shown;
    ScriptDocument* document = spider.getDocument();
    if (!document)
        return shown;
    // Labels only: a factory without a tree, whose handlers are dropped row by row.
    DefaultHandlerHost host;
    HandlerFactory factory(*document, nullptr, host);
    const auto add = [&](const SpiderItem::Actions& actions, bool executed) {
        for (const auto& action : actions) {
            Row row;
            row.executed = executed;
            if (const std::unique_ptr<ItemHandler> handler = factory.createHandler(*action)) {
                // The display text: actions often carry no label of their own, only a name.
                handler->updateLabel();
                row.label = handler->getDisplayText();
                row.image = handler->getImageIndex();
            }
            shown.push_back(std::move(row));
        }
    };
    add(spider.getExecutedActions(), true);
    add(spider.getPlan(), false);
    return shown;
}

std::unique_ptr<SpiderItem> samplePlan(const SpiderItem& spider)
{
    std::unique_ptr<ScriptItem> copy = spider.clone();
    auto* sample = dynamic_cast<SpiderItem*>(copy.get());
    if (!sample)
        return nullptr;
    static_cast<void>(copy.release());
    std::unique_ptr<SpiderItem> result(sample);
    result->buildPlan();
    return result;
}

} // namespace spiderplan

namespace spiderpage {

Enabled enabledControls(bool links, int targetType)
{
    return { links, links, targetType == SpiderItem::TARGET_NAMED_FRAME };
}

bool isAddableExclusion(std::wstring_view text)
{
    return text.find_first_not_of(L" \t\r\n") != std::wstring_view::npos;
}

} // namespace spiderpage

NavigationHandler::NavigationHandler(HandlerFactory& factory, Navigation& navigation)
    : ItemHandler(factory, navigation, DESCRIPTION)
{
}

FormPopulatorHandler::FormPopulatorHandler(HandlerFactory& factory, FormPopulator& populator)
    : ItemHandler(factory, populator, DESCRIPTION)
{
}

FormValueHandler::FormValueHandler(HandlerFactory& factory, FormValue& value)
    : ItemHandler(factory, value, DESCRIPTION)
    , m_value(value)
{
    updateLabel();
}

void FormValueHandler::updateLabel() { m_label = m_value.getName() + L"=" + m_value.getValue(); }

} // namespace ostrel
