#include "ui/items/ItemPageRegistry.h"

#include "ui/toolkit/CBasePropertyPage.h"

#include <map>

namespace ostrel {

namespace {

std::map<int, ItemPageRegistry::Creator>& pages()
{
    static std::map<int, ItemPageRegistry::Creator> all;
    return all;
}

} // namespace

bool ItemPageRegistry::add(int templateId, Creator create)
{
    return pages().emplace(templateId, std::move(create)).second;
}

CBasePropertyPage* ItemPageRegistry::create(int templateId, ScriptItem& item, QWidget* parent)
{
    const auto found = pages().find(templateId);
    return found == pages().end() ? nullptr : found->second(item, parent);
}

} // namespace ostrel
