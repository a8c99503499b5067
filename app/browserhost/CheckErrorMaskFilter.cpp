#include "app/browserhost/CheckErrorMaskFilter.h"

#include "app/tree/CoreItemHandlers.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerFactoryOwner.h"
#include "app/tree/ItemHandler.h"
#include "base/Logging.h"
#include "core/browser/Response.h"
#include "core/engine/Playable.h"
#include "core/model/ScriptDocument.h"

#include <ctime>
#include <memory>

namespace ostrel {

log4cpp::Category& CheckErrorMaskFilter::log = logCategory("CheckErrorMaskFilter");

CheckErrorMaskFilter::CheckErrorMaskFilter(Playable& item)
    : m_item(item)
{
}

bool CheckErrorMaskFilter::accept(Response& response)
{
    if (!response.getErrorFlag())
        return true;
    // The label the tree shows: from a handler of its own (the response is in no tree yet), or,
    // for a document without a tree, as the response's handler writes it.
    std::wstring label;
    ScriptDocument* document = m_item.getDocument();
    HandlerFactory* factory = document ? findHandlerFactory(*document) : nullptr;
    if (const std::unique_ptr<ItemHandler> handler = factory ? factory->createHandler(response) : nullptr) {
        handler->updateLabel();
        label = handler->getLabel();
    } else {
        label = ResponseHandler::formatCaption(response, std::time(nullptr));
    }
    if (m_item.isIgnorableError(label)) {
        logInfo(log, SUPPRESSING, label);
        response.setErrorFlag(false);
    }
    return true;
}

} // namespace ostrel
