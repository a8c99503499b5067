/*
 * Builds a timer's tree node from the timer's own state. The label is stored, so it reflects the
 * settings and children as they were at the last updateLabel call, while the image follows the
 * cascade flag each time it is asked for. Drops are sorted by what the list holds before the base
 * class gets them.
 */
#include "app/items/checks/TimerHandler.h"

#include "app/items/checks/Timer.h"
#include "app/tree/CheckItemHandler.h"
#include "app/tree/HandlerRegistry.h"
#include "core/engine/CheckItem.h"
#include "base/Text.h"

#include <algorithm>

namespace ostrel {

OSTREL_REGISTER_HANDLER(Timer, TimerHandler)

TimerHandler::TimerHandler(HandlerFactory& factory, Timer& timer)
    : ItemHandler(factory, timer, DESCRIPTION)
    , m_timer(timer)
{
    updateLabel();
}

int TimerHandler::getImageIndex() { return m_timer.getCascade() ? IMAGE_CASCADE : DESCRIPTION.image; }

std::vector<ScriptItem*> TimerHandler::dropItems(TreeCtrl& ctrl, ItemList items, DropPosition position)
{
    // Each branch moves the list away and returns at once; no test may come after a move, as the
    // state of items is then unspecified.
    if (CheckItemHandler::allChecks(items))
        return dropInto(std::move(items), position);
    if (CheckItemHandler::allAssertions(items))
        return absorbChildren(std::move(items));
    return ItemHandler::dropItems(ctrl, std::move(items), position);
}

void TimerHandler::updateLabel()
{
    // Only the timer's own checks count, not those of assertions below it.
    const auto& children = m_timer.getSubItems();
    // With 1000 ms, two checks and an assertion holding three more, this gives 2 and the label
    // reads "Wait for 1000 ms and 2 Checks".
    const long checks = static_cast<long>(std::count_if(children.begin(), children.end(),
        [](const auto& child) { return dynamic_cast<const CheckItem*>(child.get()) != nullptr; }));
    const bool random = m_timer.getWaitType() == Timer::WAIT_RANDOM;
    if (checks == 0)
        m_label = random ? format(L"Wait between %s and %s ms", m_timer.getLowerMs(), m_timer.getUpperMs())
                         : format(L"Wait for %s ms", m_timer.getWaitMs());
    else
        m_label = random
            ? format(L"Wait between %s and %s ms and for %d Checks", m_timer.getLowerMs(), m_timer.getUpperMs(), checks)
            : format(L"Wait for %s ms and %d Checks", m_timer.getWaitMs(), checks);
}

} // namespace ostrel
