#pragma once
// Which handler class draws the items of each item class. Every handler class registers itself in
// its own source file (OSTREL_REGISTER_HANDLER), keyed by the run-time class of the items it
// draws; the handler of an item is the one registered for the most derived class along the item's
// registered class chain (RuntimeClass::base). An item class without a handler of its own thereby
// takes its nearest ancestor's; a class whose chain holds no registration gets no handler and no
// node. A class that describes its node beside it (OSTREL_DESCRIBE_NODE) and registers no handler
// counts as registered with DescribedItemHandler.
//
// Registrations run during static initialisation of the program's object files, in no defined
// order: the registry is built on first use and a registration reads nothing of the item class
// yet (that class may not be constructed at that moment). Lookups come later and need no lock.

#include "core/archive/Persistent.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class HandlerFactory;
class ItemHandler;
class ScriptItem;

struct HandlerRegistration {
    using Creator = std::unique_ptr<ItemHandler> (*)(HandlerFactory&, ScriptItem&);

    const RuntimeClass* itemClass = nullptr;
    const char* handlerClass = nullptr;
    // Gives null when the item is not of the registered class after all (a wrong recorded base).
    Creator create = nullptr;
    // The handler's node may be made before the handler (Handler::NODE_ON_DEMAND).
    bool nodeOnDemand = false;
};

class HandlerRegistry {
public:
    // Records the handler of one item class. A second handler for the same class is refused and
    // remembered (see getRefused): which one won would depend on link order.
    static bool add(const RuntimeClass& itemClass, const char* handlerClass, HandlerRegistration::Creator create,
        bool nodeOnDemand = false);
    // The registration of exactly that class, or null.
    [[nodiscard]] static const HandlerRegistration* findOwn(const RuntimeClass& itemClass);
    // The registration of the most derived class along the chain from itemClass, or null.
    [[nodiscard]] static const HandlerRegistration* find(const RuntimeClass& itemClass);
    // Every registration, in no particular order.
    [[nodiscard]] static std::vector<HandlerRegistration> getAll();
    // The handler classes whose registration was refused because their item class had one.
    [[nodiscard]] static std::vector<std::string> getRefused();
};

} // namespace ostrel

// In the handler's source file, at namespace scope:   OSTREL_REGISTER_HANDLER(Step, StepHandler)
// The handler's constructor takes (HandlerFactory&, Item&). The registration sits beside the
// handler's code in the same object file, which both programs link whole (ostapp is an object
// library), so the linker cannot leave it out.
#define OSTREL_REGISTER_HANDLER(Item, Handler)                                                                         \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool s_handlerRegistered_##Handler = ::ostrel::HandlerRegistry::add(                        \
        Item::s_runtimeClass, #Handler,                                                                                \
        [](::ostrel::HandlerFactory& factory, ::ostrel::ScriptItem& item) -> std::unique_ptr<::ostrel::ItemHandler> {  \
            auto* typed = dynamic_cast<Item*>(&item);                                                                  \
            return typed ? std::make_unique<Handler>(factory, *typed) : nullptr;                                       \
        },                                                                                                             \
        Handler::NODE_ON_DEMAND);                                                                                      \
    }
