#pragma once
// Which page edits the items of each class. A hand-written page registers itself for its item
// class in its own source file (OSTREL_REGISTER_ITEM_PAGE); a class without one whose property
// table describes a plain page (PropertyFields) gets a page laid out from the table. Handlers and
// pages thus meet by the item's class, never by a page number written in two places.
// Registrations run during static initialisation and are resolved on first use, so lookups later
// need no lock. GUI thread only for create.

#include <QWidget>

#include <functional>

namespace ostrel {

class CBasePropertyPage;
class ScriptItem;
struct RuntimeClass;

class ItemPageRegistry {
public:
    // Gives null when the item is not of the class the page edits.
    using Creator = std::function<CBasePropertyPage*(ScriptItem&, QWidget*)>;
    // The item class, asked only after static initialisation (its name is a static of its own).
    using ClassOf = const RuntimeClass& (*)();

    // A second page for one class is refused: which one won would depend on link order.
    static bool add(ClassOf itemClass, Creator create);
    // A new page (a Qt child of `parent`) for the item: the hand-written page of its class or of
    // its nearest base class that has one, else the page laid out from its table; null when
    // neither exists.
    [[nodiscard]] static CBasePropertyPage* create(ScriptItem& item, QWidget* parent);
    // Whether items of exactly this class have a page of their own (hand-written or laid out).
    [[nodiscard]] static bool hasOwnPage(const RuntimeClass& itemClass);
};

} // namespace ostrel

// In the page's source file, at namespace scope: OSTREL_REGISTER_ITEM_PAGE(Timer, TimerPropertiesDlg).
// The page has a constructor (Item&, QWidget* parent).
#define OSTREL_REGISTER_ITEM_PAGE(Item, Page)                                                                          \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool s_pageRegistered_##Page                                                                \
        = ::ostrel::ItemPageRegistry::add([]() -> const ::ostrel::RuntimeClass& { return Item::s_runtimeClass; },      \
            [](::ostrel::ScriptItem& item, QWidget* parent) -> ::ostrel::CBasePropertyPage* {                          \
                auto* typed = dynamic_cast<Item*>(&item);                                                              \
                return typed ? new Page(*typed, parent) : nullptr;                                                     \
            });                                                                                                        \
    }
