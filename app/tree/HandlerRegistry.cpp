#include "app/tree/HandlerRegistry.h"

#include "app/tree/DescribedItemHandler.h"
#include "app/tree/ItemHandler.h"
#include "core/model/ItemNodes.h"

#include <map>

namespace ostrel {

namespace {
struct Registry {
    // Keyed by the class object's address: its name may not be built yet when a handler registers.
    std::map<const RuntimeClass*, HandlerRegistration> byClass;
    std::vector<std::string> refused;
};

// Function-local so that registrations from any object file's static initialisation find it built.
Registry& registry()
{
    static Registry instance;
    return instance;
}

// The classes that describe their node instead of registering a handler class, built on first
// use (after static initialisation, when the descriptions are complete). A class with a handler
// of its own keeps it.
const std::map<const RuntimeClass*, HandlerRegistration>& described()
{
    static const auto byClass = [] {
        std::map<const RuntimeClass*, HandlerRegistration> all;
        for (const DescribedNode& node : ItemNodes::all())
            if (!registry().byClass.contains(node.itemClass))
                all.emplace(node.itemClass,
                    HandlerRegistration {
                        node.itemClass, DescribedItemHandler::CLASS_NAME, &DescribedItemHandler::create });
        return all;
    }();
    return byClass;
}
} // namespace

bool HandlerRegistry::add(
    const RuntimeClass& itemClass, const char* handlerClass, HandlerRegistration::Creator create, bool nodeOnDemand)
{
    Registry& all = registry();
    if (all.byClass.emplace(&itemClass, HandlerRegistration { &itemClass, handlerClass, create, nodeOnDemand }).second)
        return true;
    all.refused.emplace_back(handlerClass);
    return false;
}

const HandlerRegistration* HandlerRegistry::findOwn(const RuntimeClass& itemClass)
{
    const auto& byClass = registry().byClass;
    if (const auto it = byClass.find(&itemClass); it != byClass.end())
        return &it->second;
    const auto& byDescription = described();
    const auto it = byDescription.find(&itemClass);
    return it == byDescription.end() ? nullptr : &it->second;
}

const HandlerRegistration* HandlerRegistry::find(const RuntimeClass& itemClass)
{
    for (const RuntimeClass* runtimeClass = &itemClass; runtimeClass; runtimeClass = runtimeClass->base)
        if (const HandlerRegistration* registration = findOwn(*runtimeClass))
            return registration;
    return nullptr;
}

std::vector<HandlerRegistration> HandlerRegistry::getAll()
{
    std::vector<HandlerRegistration> result;
    for (const auto& [runtimeClass, registration] : registry().byClass)
        result.push_back(registration);
    for (const auto& [runtimeClass, registration] : described())
        result.push_back(registration);
    return result;
}

std::vector<std::string> HandlerRegistry::getRefused() { return registry().refused; }

} // namespace ostrel
