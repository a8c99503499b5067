/*
 * Makes script items from class names through ClassRegistry and compares an item's class with a
 * name by walking the RuntimeClass::base chain.
 */
#include "app/tree/ItemByClass.h"

#include "core/archive/Persistent.h"
#include "core/model/ScriptItem.h"

namespace ostrel {

std::unique_ptr<ScriptItem> createItemOfClass(ScriptDocument& document, std::string_view className)
{
    std::unique_ptr<Persistent> object = ClassRegistry::create(className);
    auto* item = dynamic_cast<ScriptItem*>(object.get());
    if (!item)
        return nullptr;
    // Ownership passes from the Persistent pointer to the ScriptItem one only after the cast has
    // succeeded; until then object still deletes whatever was made.
    static_cast<void>(object.release());
    std::unique_ptr<ScriptItem> made(item);
    made->setDocument(&document);
    return made;
}

bool isCreatableItemClass(std::string_view className)
{
    const RuntimeClass* found = ClassRegistry::find(className);
    return found && found->create;
}

bool isItemOfClass(const ScriptItem& item, std::string_view className)
{
    for (const RuntimeClass* runtimeClass = &item.getRuntimeClass(); runtimeClass; runtimeClass = runtimeClass->base)
        if (runtimeClass->name == className)
            return true;
    return false;
}

} // namespace ostrel
