/*
 * Turns a played item's browse into a Response and settles who owns it: the item's responses
 * container if that records the item's responses, otherwise the returned FiledResponse.
 */
#include "core/browser/ResponseFiling.h"

#include "core/browser/Response.h"
#include "core/engine/Playable.h"
#include "core/engine/ResponsesItem.h"
#include "base/GenericException.h"
#include "base/Logging.h"

namespace ostrel {

namespace {
constexpr std::wstring_view SUPPRESSED = L"Response suppressed by filter";
constexpr std::wstring_view NOT_CREATED = L"Unable to create Response for item %d: %s";
} // namespace

FiledResponse ResponsesItemFiling::addResponse(Playable* item, BrowseContext& context, ResponseFilter* filter)
{
    if (!item)
        return {};
    std::unique_ptr<Response> response;
    try {
        // Only a GenericException becomes an empty result; any other exception reaches the caller.
        response = std::make_unique<Response>(item->getDocument(), context);
    } catch (const GenericException& e) {
        logWarn(ResponsesItem::log, NOT_CREATED, item->getId(), e.getMessage());
        return {};
    }
    if (filter && !filter->accept(*response)) {
        logDebug(ResponsesItem::log, SUPPRESSED);
        return {};
    }
    ResponsesItem& responses = ResponsesItem::of(*item, ResponsesItem::TYPE_RESPONSES);
    if (responses.recordsResponsesOf(item))
        return FiledResponse(static_cast<Response*>(responses.addItem(std::move(response))));
    // The summary must be read before the next line moves the response away and leaves this
    // pointer null.
    responses.countNonRecorded(response->getSummary());
    return FiledResponse(std::move(response));
}

} // namespace ostrel
