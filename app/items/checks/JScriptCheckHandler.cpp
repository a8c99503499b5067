/*
 * Builds the tree label of a JScript check from the script's shortened first line, once on
 * construction and again at each updateLabel call, reading the script through a reference to the
 * check.
 */
#include "app/items/checks/JScriptCheckHandler.h"

#include "app/items/checks/JScriptCheck.h"
#include "app/tree/HandlerRegistry.h"
#include "base/Text.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(JScriptCheck, JScriptCheckHandler)

JScriptCheckHandler::JScriptCheckHandler(HandlerFactory& factory, JScriptCheck& check)
    : CheckItemHandler(factory, check, DESCRIPTION)
    , m_check(check)
{
    updateLabel();
}

void JScriptCheckHandler::updateLabel()
{
    m_label = format(L"Check JScript [ %s ] returns true", JScriptCheck::labelOf(m_check.getScript()));
}

} // namespace ostrel
