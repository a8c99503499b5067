#include "app/browserhost/LoadingRequestHandler.h"

#include "core/browser/Browser.h"
#include "core/browser/MessageBoxCapability.h"

#include "app/browserhost/RecordingHost.h"
#include "app/browserhost/RecordingRequest.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerRegistry.h"
#include "core/browser/BrowseContext.h"
#include "core/browser/RequestUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/browser/BrowserDocument.h"
#include "core/engine/PlayDocument.h"
#include "base/Logging.h"
#include "base/MsTimer.h"
#include "base/Text.h"

#include <vector>

namespace ostrel {

OSTREL_REGISTER_HANDLER(RecordingRequest, LoadingRequestHandler)

namespace {

log4cpp::Category& loadingRequestHandlerLog = logCategory("LoadingRequestHandler");

void collectPlaceholders(ScriptItem& item, std::vector<long>& ids)
{
    if (dynamic_cast<RecordingRequest*>(&item))
        ids.push_back(item.getId());
    for (const auto& child : item.getSubItems())
        collectPlaceholders(*child, ids);
}

long nowMs() { return MsTimer().absoluteMs(); }

} // namespace

LoadingRequestHandler::LoadingRequestHandler(HandlerFactory& factory, RecordingRequest& placeholder)
    : ItemHandler(factory, placeholder, DESCRIPTION)
    , m_placeholder(placeholder)
    , m_protocol(RequestUtils::getRequestProtocol(placeholder.getUrl()))
    , m_startMs(nowMs())
{
    m_label = placeholder.getUrl();
    PlayDocument& document = factory.getPlayDocument();
    m_documentComplete = document.get<BrowserDocument>().documentCompleteSignal.connect(
        [this](std::shared_ptr<BrowseContext> context) { onDocumentComplete(context); });
    m_navigationComplete = document.navigationCompleteSignal.connect(
        [this](const std::shared_ptr<PlayedBrowse>& browse) { onNavigationComplete(BrowseContext::from(browse)); });
    m_tick = document.tickSignal.connect([this] { onTick(); });
}

LoadingRequestHandler::~LoadingRequestHandler() = default;

bool LoadingRequestHandler::onCommand(unsigned command)
{
    ScriptDocument& document = getFactory().getDocument();
    if (command == COMMAND_CANCEL) {
        removeRecordingRequests(document); // destroys this handler
        return true;
    }
    if (command == COMMAND_COMPLETE) {
        document.updateViews(HINT_FORCE_COMPLETION, nullptr);
        return true;
    }
    return false;
}

bool LoadingRequestHandler::deleteItem(TreeCtrl&, bool) { return false; }

void LoadingRequestHandler::onNavigationComplete(const std::shared_ptr<BrowseContext>&)
{
    m_label = format(L"%s (Waiting...)", m_placeholder.getUrl());
    getFactory().getDocument().updateViews(HINT_REFRESH, nullptr);
}

void LoadingRequestHandler::onDocumentComplete(const std::shared_ptr<BrowseContext>& context)
{
    m_tick.disconnect();
    const long navigations = context ? static_cast<long>(context->getNavigations().size()) : 0;
    m_label = format(L"%s (%d)", m_placeholder.getUrl(), navigations);
    getFactory().getDocument().updateViews(HINT_REFRESH, nullptr);
}

void LoadingRequestHandler::onTick()
{
    logDebug(loadingRequestHandlerLog, L"tick");
    if (m_protocol != L"javascript" || nowMs() - m_startMs <= JAVASCRIPT_COMPLETION_MS)
        return;
    const std::shared_ptr<BrowseContext> context = m_placeholder.getBrowseContext();
    PlayDocument& document = getPlayDocument();
    if (!context || !context->getBrowser()
        || context->getBrowser() != document.get<BrowserDocument>().getPrimaryBrowser())
        return;
    // A message box the page opened holds the completion back: the browse goes on once it is
    // answered.
    if (const MessageBoxCapability* boxes = context->getBrowser()->as<MessageBoxCapability>();
        boxes && boxes->isShowingMessageBox())
        return;
    m_tick.disconnect();
    document.navigationCompleteSignal(context);
}

void removeRecordingRequests(ScriptDocument& document)
{
    ScriptItem* root = document.getScript();
    if (!root)
        return;
    std::vector<long> ids;
    collectPlaceholders(*root, ids);
    auto* host = document.find<RecordingHost>();
    for (const long id : ids)
        if (std::unique_ptr<ScriptItem> removed = root->removeItem(id); removed && host)
            host->forgetItem(*removed);
    document.updateViews(LoadingRequestHandler::HINT_REMOVED, nullptr);
}

} // namespace ostrel
