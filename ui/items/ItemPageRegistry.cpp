/*
 * Collects page registrations in a list and, on the first lookup, turns them into a map keyed by
 * class name. create walks from the item's class up through its bases until a class offers a page;
 * hasOwnPage asks the same two sources, the map and the property table, about one class only.
 */
#include "ui/items/ItemPageRegistry.h"

#include "core/model/PropertyFields.h"
#include "core/model/ScriptItem.h"
#include "ui/items/TablePropertyPage.h"
#include "ui/toolkit/CBasePropertyPage.h"

#include <map>
#include <string>
#include <vector>

namespace ostrel {

namespace {

struct Registration {
    ItemPageRegistry::ClassOf itemClass = nullptr;
    ItemPageRegistry::Creator create;
};

// The function-local static is built on the first call, so add works from the static initialisers
// of other files, whatever order they run in.
std::vector<Registration>& registrations()
{
    static std::vector<Registration> all;
    return all;
}

// Class name -> hand-written page, built from the registrations on first use (the classes'
// names are statics of other files, not to be read during static initialisation).
const std::map<std::string, ItemPageRegistry::Creator, std::less<>>& pages()
{
    // Built once: a registration added after the first lookup does not reach this map.
    static const auto byClass = [] {
        std::map<std::string, ItemPageRegistry::Creator, std::less<>> all;
        for (const Registration& registration : registrations())
            all.emplace(registration.itemClass().name, registration.create);
        return all;
    }();
    return byClass;
}

} // namespace

bool ItemPageRegistry::add(ClassOf itemClass, Creator create)
{
    for (const Registration& registration : registrations())
        if (registration.itemClass == itemClass)
            return false;
    registrations().push_back({ itemClass, std::move(create) });
    return true;
}

CBasePropertyPage* ItemPageRegistry::create(ScriptItem& item, QWidget* parent)
{
    // Both sources are tried for a class before its base, so a class whose own table describes a
    // page gets that page even if its base has a hand-written one.
    for (const RuntimeClass* itemClass = &item.getRuntimeClass(); itemClass; itemClass = itemClass->base) {
        const auto found = pages().find(itemClass->name);
        // A null from the creator is returned as it is; the search does not go on to the base.
        if (found != pages().end())
            return found->second(item, parent);
        const auto fields = PropertyFields::find(*itemClass);
        if (fields && fields->hasPage())
            return new TablePropertyPage(item, fields, parent);
    }
    return nullptr;
}

bool ItemPageRegistry::hasOwnPage(const RuntimeClass& itemClass)
{
    if (pages().contains(itemClass.name))
        return true;
    const auto fields = PropertyFields::find(itemClass);
    return fields && fields->hasPage();
}

} // namespace ostrel
