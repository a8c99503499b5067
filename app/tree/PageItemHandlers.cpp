#include "app/tree/PageItemHandlers.h"
#include "app/tree/DocumentCommandHost.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerRegistry.h"
#include "app/tree/PropertySheetHost.h"
#include "app/tree/FormFieldHighlight.h"
#include "app/tree/TreeCtrl.h"
#include "app/tree/ValueVariables.h"
#include "base/Text.h"
#include "core/model/MessagePresenter.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/model/Variable.h"

#include "core/browser/Browser.h"
#include "core/browser/ClickItem.h"
#include "core/browser/SpiderItem.h"
#include "core/browser/DownloadHandlerItem.h"
#include "core/browser/FormPopulator.h"
#include "core/browser/FormValue.h"
#include "core/browser/Navigation.h"

#include <cwchar>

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
    , m_populator(populator)
{
}

bool FormPopulatorHandler::onCommand(unsigned command)
{
    if (command != COMMAND_RECAPTURE)
        return ItemHandler::onCommand(command);
    if (DocumentCommandHost* commands = DocumentCommandHost::of(getHost()))
        commands->recaptureForm(m_populator, KeepValues::Yes);
    if (ScriptDocument* document = getDocument())
        document->updateViews(HINT_REFRESH, nullptr);
    return true;
}

FormValueHandler::FormValueHandler(HandlerFactory& factory, FormValue& value)
    : ItemHandler(factory, value, DESCRIPTION)
    , m_value(value)
{
    updateLabel();
}

void FormValueHandler::updateLabel() { m_label = m_value.getName() + L"=" + m_value.getValue(); }

void FormValueHandler::highlightElement()
{
    const auto tell = [](std::wstring_view text) {
        static_cast<void>(MiscUtils::showMessage(std::wstring(text), MB_OK | MB_ICONWARNING));
    };
    auto* populator = dynamic_cast<FormPopulator*>(m_value.getParent());
    if (!populator) {
        tell(NOT_IN_POPULATOR);
        return;
    }
    if (populator->isAnonymous()) {
        tell(ANONYMOUS_FORM);
        return;
    }
    DocumentCommandHost* commands = DocumentCommandHost::of(getHost());
    Browser* browser = populator->getTargetBrowser();
    if (!commands || !browser) {
        tell(NOT_RESOLVED);
        return;
    }
    ScriptDocument* document = getDocument();
    const std::wstring index
        = document ? document->expandVariables(populator->getFormIndex()) : populator->getFormIndex();
    const unsigned long position = std::wcstoul(index.c_str(), nullptr, 10);
    const std::wstring script = formfield::highlightScript(
        m_value, populator->getFormName(), populator->getUseRegex(), static_cast<unsigned>(position));
    // The answer may come after this handler is gone: it shows messages only.
    commands->evaluateLater(*browser, script, [tell](std::optional<std::wstring> answer) {
        if (answer && *answer == formfield::NO_FORM)
            tell(NO_FORM_FOUND);
        else if (!answer || *answer != formfield::FOUND)
            tell(NOT_RESOLVED);
    });
}

bool FormValueHandler::onCommand(unsigned command)
{
    if (command == COMMAND_HIGHLIGHT) {
        highlightElement();
        return true;
    }
    if (command != COMMAND_ADD_LINKED_VARIABLE)
        return ItemHandler::onCommand(command);
    ScriptDocument* document = getDocument();
    if (!document)
        return true;
    const std::shared_ptr<Variable> variable
        = valuevariables::askForVariable(getHost(), *document, m_value.getName(), m_value.getValue(), true);
    if (!variable)
        return true;
    valuevariables::addLinkedVariable(getHost(), *document, variable, m_value.getValue());
    if (m_value.getValue().empty())
        m_value.setValue(valuevariables::referenceTo(*variable));
    m_value.setModified(m_value.getId());
    getHost().setDocumentModified();
    document->updateViews(valuevariables::HINT_LINKED, nullptr);
    return true;
}

} // namespace ostrel
