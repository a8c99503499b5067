#pragma once
// Which window class is the own page of each template id that item handlers name
// (ItemHandler::createPropertiesPage). Every page class registers itself in its own source file
// (OSTREL_REGISTER_ITEM_PAGE); registrations run during static initialisation, so the registry is
// built on first use and lookups later need no lock. GUI thread only for create.

#include <QWidget>

#include <functional>

namespace ostrel {

class CBasePropertyPage;
class ScriptItem;

class ItemPageRegistry {
public:
    // Gives null when the item is not of the class the page edits.
    using Creator = std::function<CBasePropertyPage*(ScriptItem&, QWidget*)>;

    // A second page for one template id is refused: which one won would depend on link order.
    static bool add(int templateId, Creator create);
    // A new page (a Qt child of `parent`) for the item, or null when no page has that id or the
    // item does not fit it.
    [[nodiscard]] static CBasePropertyPage* create(int templateId, ScriptItem& item, QWidget* parent);
};

} // namespace ostrel

// In the page's source file, at namespace scope: OSTREL_REGISTER_ITEM_PAGE(Step, StepPropertiesDlg).
// The page has a TEMPLATE_ID and a constructor (Item&, QWidget* parent).
#define OSTREL_REGISTER_ITEM_PAGE(Item, Page)                                                                          \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool s_pageRegistered_##Page = ::ostrel::ItemPageRegistry::add(                             \
        Page::TEMPLATE_ID, [](::ostrel::ScriptItem& item, QWidget* parent) -> ::ostrel::CBasePropertyPage* {           \
            auto* typed = dynamic_cast<Item*>(&item);                                                                  \
            return typed ? new Page(*typed, parent) : nullptr;                                                         \
        });                                                                                                            \
    }
