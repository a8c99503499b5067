/*
 * Shows an assertion in the tree and carries out the edits made on its node: inverting its checks,
 * taking dropped items and opening a sheet after insertion. The wording of a single check, and the
 * sheet of the first one, come from that check's own handler, made by the factory for the moment.
 * The handler reads its state from the assertion, and invertChecks reports its changes through the
 * document's views.
 */
#include "app/items/checks/AssertionHandler.h"

#include "app/items/capture/BitmapCheckItem.h"
#include "app/items/checks/Assertion.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/tree/CheckItemHandler.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerRegistry.h"
#include "core/engine/CheckItem.h"
#include "core/model/ScriptDocument.h"
#include "base/Text.h"

#include <algorithm>

namespace ostrel {

OSTREL_REGISTER_HANDLER(Assertion, AssertionHandler)

AssertionHandler::AssertionHandler(HandlerFactory& factory, Assertion& assertion)
    : ItemHandler(factory, assertion, DESCRIPTION)
    , m_assertion(assertion)
{
    updateLabel();
}

int AssertionHandler::getImageIndex()
{
    // Whether it passed counts only once the assertion has been checked; before that the cascade
    // behaviour picks the image, with 0 giving the plain one.
    if (m_assertion.getChecked())
        return m_assertion.isPassed() ? IMAGE_PASSED : IMAGE_FAILED;
    return m_assertion.getCascadeBehaviour() != 0 ? IMAGE_CASCADE_NOT_RUN : IMAGE_NOT_RUN;
}

bool AssertionHandler::onCommand(unsigned command)
{
    if (command != COMMAND_INVERT_CHECKS)
        return ItemHandler::onCommand(command);
    invertChecks();
    return true;
}

std::optional<MenuEntries> AssertionHandler::createPopupMenu(const std::vector<long>& multiSelection)
{
    std::optional<MenuEntries> menu = ItemHandler::createPopupMenu(multiSelection);
    // A missing menu, or one without this command, is returned untouched. An assertion without
    // children leaves the command enabled, since all_of is true for an empty list.
    if (MenuEntry* invert = menu ? findCommand(*menu, COMMAND_INVERT_CHECKS) : nullptr)
        invert->enabled = std::ranges::all_of(m_assertion.getSubItems(), [](const auto& child) {
            return dynamic_cast<const ContentCheckItem*>(child.get())
                || dynamic_cast<const BitmapCheckItem*>(child.get());
        });
    return menu;
}

std::vector<ScriptItem*> AssertionHandler::dropItems(TreeCtrl& ctrl, ItemList items, DropPosition position)
{
    // Both special cases must come before the base call, which takes over the list. Merging
    // ignores the drop position, as the checks join this assertion wherever the drop landed.
    if (CheckItemHandler::allChecks(items))
        return dropInto(std::move(items), position);
    if (CheckItemHandler::allAssertions(items))
        return CheckItemHandler::mergeChecks(m_assertion, std::move(items));
    return ItemHandler::dropItems(ctrl, std::move(items), position);
}

void AssertionHandler::updateLabel()
{
    // With one check the label is that check's own, such as Check for text "abc"; with none it
    // reads "Perform 0 Checks" and with three "Perform 3 Checks".
    const std::vector<CheckItem*> checks = CheckItem::checksBelow(m_assertion);
    if (checks.size() == 1) {
        // The check's own handler words it; a check without one leaves the label empty (the
        // node then shows the class name).
        const std::unique_ptr<ItemHandler> handler = getFactory().createHandler(*checks.front());
        m_label = handler ? handler->getLabel() : std::wstring();
        return;
    }
    m_label = format(L"Perform %d Checks", static_cast<long>(checks.size()));
}

void AssertionHandler::onInserted()
{
    const auto& children = m_assertion.getSubItems();
    if (children.empty()) {
        ItemHandler::onInserted();
        return;
    }
    // A handler made for the call alone: the first child's node may not exist yet.
    if (const std::unique_ptr<ItemHandler> first = getFactory().createHandler(*children.front()))
        first->onInserted();
}

void AssertionHandler::invertChecks()
{
    // Every check the command is offered for turns round: content and colour checks alike.
    ScriptDocument* document = getDocument();
    // Works on direct children only and skips other kinds without a view update. A type that is
    // not the "contains" or "found" value turns into that value.
    for (const auto& child : m_assertion.getSubItems()) {
        if (auto* content = dynamic_cast<ContentCheckItem*>(child.get()))
            content->setType(content->getType() == ContentCheckItem::TYPE_CONTAINS ? ContentCheckItem::TYPE_NOT_CONTAINS
                                                                                   : ContentCheckItem::TYPE_CONTAINS);
        else if (auto* colour = dynamic_cast<BitmapCheckItem*>(child.get()))
            colour->setType(colour->getType() == BitmapCheckItem::TYPE_FOUND ? BitmapCheckItem::TYPE_NOT_FOUND
                                                                             : BitmapCheckItem::TYPE_FOUND);
        else
            continue;
        document->updateViews(HINT_ITEM_CHANGED, child.get());
    }
    // The assertion is refreshed last, after its children have changed, because its label may
    // repeat the wording of its single check.
    document->updateViews(HINT_ITEM_CHANGED, &m_assertion);
}

} // namespace ostrel
