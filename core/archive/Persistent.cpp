/*
 * Maps each stored class name to its class description in one process-wide map, which add fills
 * and find and getAll read; create goes through find and calls the factory it gets.
 */
#include "core/archive/Persistent.h"

#include <map>

namespace ostrel {

Persistent::~Persistent() = default;

namespace {
// Function-local so that registrations from any unit's static initialisation find it built.
std::map<std::string, const RuntimeClass*, std::less<>>& registry()
{
    static std::map<std::string, const RuntimeClass*, std::less<>> classes;
    return classes;
}
} // namespace

bool ClassRegistry::add(const RuntimeClass& runtimeClass)
{
    // The key is a copy of the name, but the value is only the address of the description, which
    // must therefore outlive all lookups.
    return registry().emplace(runtimeClass.name, &runtimeClass).second;
}

const RuntimeClass* ClassRegistry::find(std::string_view name)
{
    const auto& classes = registry();
    // The transparent std::less<> compares the string_view with the keys directly, so no temporary
    // std::string is built.
    const auto it = classes.find(name);
    return it == classes.end() ? nullptr : it->second;
}

std::unique_ptr<Persistent> ClassRegistry::create(std::string_view name)
{
    const RuntimeClass* runtimeClass = find(name);
    if (!runtimeClass || !runtimeClass->create)
        return nullptr;
    return runtimeClass->create();
}

std::vector<const RuntimeClass*> ClassRegistry::getAll()
{
    std::vector<const RuntimeClass*> result;
    for (const auto& [name, runtimeClass] : registry())
        result.push_back(runtimeClass);
    return result;
}

} // namespace ostrel
