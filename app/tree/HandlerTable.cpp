// The class table of the handler factory: the first row whose test an item passes gives its
// handler, so a derived item class stands before its base. Rows of item types the program does
// not have yet join in their place as those types arrive.
#include "app/items/http/FormPartItem.h"
#include "app/items/http/HttpPartHandlers.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/items/http/RequestHandler.h"
#include "app/tree/CoreItemHandlers.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ScriptHandler.h"
#include "app/tree/StepHandler.h"
#include "core/browser/Response.h"
#include "core/engine/Increment.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/Script.h"
#include "core/engine/Step.h"
#include "core/engine/SuiteItem.h"

namespace ostrel {

namespace {
template <typename Item, typename Handler> HandlerFactory::HandlerRow row(const char* handlerClass)
{
    return HandlerFactory::HandlerRow { Item::s_runtimeClass.name, handlerClass,
        [](const ScriptItem& item) { return dynamic_cast<const Item*>(&item) != nullptr; },
        [](HandlerFactory& factory, ScriptItem& item) -> std::unique_ptr<ItemHandler> {
            return std::make_unique<Handler>(factory, dynamic_cast<Item&>(item));
        } };
}
} // namespace

const std::vector<HandlerFactory::HandlerRow>& HandlerFactory::getHandlerTable()
{
    static const std::vector<HandlerRow> table {
        row<Script, ScriptHandler>("ScriptHandler"),
        row<Request, RequestHandler>("RequestHandler"),
        row<Step, StepHandler>("StepHandler"),
        row<Parameter, ParameterHandler>("ParameterHandler"),
        row<Response, ResponseHandler>("ResponseHandler"),
        row<Increment, IncrementHandler>("IncrementHandler"),
        row<FormPartItem, FormPartItemHandler>("FormPartItemHandler"),
        row<ResponsesItem, ResponsesItemHandler>("ResponsesItemHandler"),
        row<ResponseError, ResponseErrorHandler>("ResponseErrorHandler"),
        row<SuiteItem, SuiteItemHandler>("SuiteItemHandler"),
    };
    return table;
}

} // namespace ostrel
