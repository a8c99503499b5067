/*
 * Shows a colour check as a tree node whose label is built from the check's colour, sense and
 * point, and flips that sense on command. Inverting edits the check and tells the document's
 * views; it leaves m_label as it is, and the new text comes when updateLabel next runs.
 */
#include "app/items/capture/BitmapCheckItemHandler.h"

#include "app/items/capture/BitmapCheckItem.h"
#include "app/tree/HandlerRegistry.h"
#include "base/Text.h"
#include "core/model/ScriptDocument.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(BitmapCheckItem, BitmapCheckItemHandler)

BitmapCheckItemHandler::BitmapCheckItemHandler(HandlerFactory& factory, BitmapCheckItem& check)
    : CheckItemHandler(factory, check, DESCRIPTION)
    , m_check(check)
{
    updateLabel();
}

bool BitmapCheckItemHandler::onCommand(unsigned command)
{
    if (command != COMMAND_INVERT)
        return CheckItemHandler::onCommand(command);
    invert();
    return true;
}

void BitmapCheckItemHandler::updateLabel()
{
    m_label = format(L"Check Color RGB(%d,%d,%d) %sat %d,%d", m_check.getR(), m_check.getG(), m_check.getB(),
        m_check.getType() != BitmapCheckItem::TYPE_FOUND ? L"Not " : L"", m_check.getX(), m_check.getY());
}

void BitmapCheckItemHandler::invert()
{
    // Any stored type other than TYPE_FOUND becomes TYPE_FOUND, in line with updateLabel, which
    // shows "Not " for all those values.
    m_check.setType(m_check.getType() == BitmapCheckItem::TYPE_FOUND ? BitmapCheckItem::TYPE_NOT_FOUND
                                                                     : BitmapCheckItem::TYPE_FOUND);
    ScriptDocument* document = getDocument();
    document->updateViews(HINT_ITEM_CHANGED, &m_check);
    if (ScriptItem* parent = m_check.getParent())
        document->updateViews(HINT_ITEM_CHANGED, parent);
}

} // namespace ostrel
