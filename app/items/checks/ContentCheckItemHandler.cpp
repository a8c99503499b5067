/*
 * Words the node of a content check and flips the check between its two types on command. A flip
 * changes the check first and then tells the document's views.
 */
#include "app/items/checks/ContentCheckItemHandler.h"

#include "app/items/checks/ContentCheckItem.h"
#include "app/tree/HandlerRegistry.h"
#include "core/model/ScriptDocument.h"
#include "base/Text.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(ContentCheckItem, ContentCheckItemHandler)

ContentCheckItemHandler::ContentCheckItemHandler(HandlerFactory& factory, ContentCheckItem& check)
    : CheckItemHandler(factory, check, DESCRIPTION)
    , m_check(check)
{
    updateLabel();
}

bool ContentCheckItemHandler::onCommand(unsigned command)
{
    if (command != COMMAND_INVERT)
        return false;
    invert();
    return true;
}

void ContentCheckItemHandler::updateLabel()
{
    m_label = format(
        m_check.getType() == ContentCheckItem::TYPE_CONTAINS ? L"Check for text \"%s\"" : L"Check for no text \"%s\"",
        m_check.getPattern());
}

void ContentCheckItemHandler::invert()
{
    // Any type other than "contains" becomes "contains", so two calls restore either of the two
    // regular types.
    m_check.setType(m_check.getType() == ContentCheckItem::TYPE_CONTAINS ? ContentCheckItem::TYPE_NOT_CONTAINS
                                                                         : ContentCheckItem::TYPE_CONTAINS);
    ScriptDocument* document = getDocument();
    document->updateViews(HINT_ITEM_CHANGED, &m_check);
    // The parent is refreshed too, because an assertion with a single check uses that check's
    // label. A check without a parent skips this.
    if (ScriptItem* parent = m_check.getParent())
        document->updateViews(HINT_ITEM_CHANGED, parent);
}

} // namespace ostrel
