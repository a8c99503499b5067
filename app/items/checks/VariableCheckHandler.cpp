/*
 * Keeps the tree label of a variable check, built from the stored name and expression on
 * construction and again on each updateLabel call, so edits show only after that call.
 */
#include "app/items/checks/VariableCheckHandler.h"

#include "app/items/checks/VariableCheck.h"
#include "app/tree/HandlerRegistry.h"
#include "base/Text.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(VariableCheck, VariableCheckHandler)

VariableCheckHandler::VariableCheckHandler(HandlerFactory& factory, VariableCheck& check)
    : CheckItemHandler(factory, check, DESCRIPTION)
    , m_check(check)
{
    updateLabel();
}

void VariableCheckHandler::updateLabel()
{
    m_label = format(L"Check $%s matches regex(%s)", m_check.getVariableName(), m_check.getRegex());
}

} // namespace ostrel
