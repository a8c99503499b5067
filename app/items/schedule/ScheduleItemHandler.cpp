/*
 * Supplies the text and image of a schedule item's tree node, both worked out from the item's
 * stored settings.
 */
#include "app/items/schedule/ScheduleItemHandler.h"

#include "app/items/schedule/ScheduleItem.h"
#include "app/tree/HandlerRegistry.h"
#include "base/Text.h"

namespace ostrel {

OSTREL_REGISTER_HANDLER(ScheduleItem, ScheduleItemHandler)

ScheduleItemHandler::ScheduleItemHandler(HandlerFactory& factory, ScheduleItem& item)
    : ItemHandler(factory, item, DESCRIPTION)
    , m_item(item)
{
    // Within the constructor this calls this class's own version, and m_item is already bound by
    // then.
    updateLabel();
}

int ScheduleItemHandler::getImageIndex()
{
    return m_item.getScheduleDelayType() == ScheduleItem::DELAY_LATER ? IMAGE_LATER : IMAGE_NOW;
}

void ScheduleItemHandler::updateLabel()
{
    std::wstring target = L"this Script";
    if (m_item.getScriptType() == ScheduleItem::ANOTHER_SCRIPT) {
        // Scripts written on Windows keep their backslashes: either separator ends a folder.
        const std::wstring& file = m_item.getScriptFile();
        // "C:\scripts\login.ol" is shown as "Script login.ol". scheduleItemLabel() in
        // ScheduleItem.cpp builds the same wording, so a change belongs in both.
        const std::size_t slash = file.find_last_of(L"\\/");
        target = L"Script " + (slash == std::wstring::npos ? file : file.substr(slash + 1));
    }
    if (m_item.getScheduleDelayType() == ScheduleItem::DELAY_LATER)
        m_label = format(L"Schedule %s in %s hrs %s mins", target, m_item.getDelayHours(), m_item.getDelayMinutes());
    else
        m_label = format(L"Run %s", target);
}

} // namespace ostrel
