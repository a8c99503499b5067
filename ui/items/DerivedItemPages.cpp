// The pages of item classes that are another class under a name of their own: an e-mail item is a
// save item that sends by mail, an aggregate item a schedule item preset to run another script.
#include "app/items/save/SaveItem.h"
#include "app/items/schedule/ScheduleItem.h"
#include "core/model/PropertyFields.h"
#include "ui/items/ItemPageRegistry.h"
#include "ui/items/SaveItemPropertiesDlg.h"
#include "ui/items/TablePropertyPage.h"

namespace ostrel {

namespace {

[[maybe_unused]] const bool s_emailPageRegistered
    = ItemPageRegistry::add([]() -> const RuntimeClass& { return EmailItem::s_runtimeClass; },
        [](ScriptItem& item, QWidget* parent) -> CBasePropertyPage* {
            auto* typed = dynamic_cast<SaveItem*>(&item);
            return typed ? new SaveItemPropertiesDlg(*typed, parent) : nullptr;
        });

[[maybe_unused]] const bool s_aggregatePageRegistered
    = ItemPageRegistry::add([]() -> const RuntimeClass& { return AggregateItem::s_runtimeClass; },
        [](ScriptItem& item, QWidget* parent) -> CBasePropertyPage* {
            const auto fields = PropertyFields::find(ScheduleItem::s_runtimeClass);
            return fields && fields->hasPage() ? new TablePropertyPage(item, fields, parent) : nullptr;
        });

} // namespace

} // namespace ostrel
