// The page of a manual review item: the screen shot's own "Screen Shot" page (the class is a
// screen shot flagged for review under a name of its own).
#include "app/items/capture/ScreenShot.h"
#include "ui/items/ItemPageRegistry.h"
#include "ui/items/ScreenShotPropertiesDlg.h"

namespace ostrel {

namespace {

[[maybe_unused]] const bool s_manualReviewPageRegistered
    = ItemPageRegistry::add([]() -> const RuntimeClass& { return ManualReviewItem::s_runtimeClass; },
        [](ScriptItem& item, QWidget* parent) -> CBasePropertyPage* {
            auto* shot = dynamic_cast<ManualReviewItem*>(&item);
            return shot ? new ScreenShotPropertiesDlg(*shot, parent) : nullptr;
        });

} // namespace

} // namespace ostrel
