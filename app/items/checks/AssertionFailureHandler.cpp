/*
 * Labels the tree node of a failure record with a copy of its description, taken on construction
 * and again whenever updateLabel runs.
 */
#include "app/items/checks/AssertionFailureHandler.h"

#include "app/items/checks/AssertionFailure.h"
#include "app/tree/HandlerRegistry.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(AssertionFailure, AssertionFailureHandler)

AssertionFailureHandler::AssertionFailureHandler(HandlerFactory& factory, AssertionFailure& failure)
    : ItemHandler(factory, failure)
    , m_failure(failure)
{
    updateLabel();
}

void AssertionFailureHandler::updateLabel() { m_label = m_failure.getDescription(); }

} // namespace ostrel
