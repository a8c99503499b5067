/*
 * Keeps item classes with their node descriptions in one list, filled by describe and searched
 * from the front by find.
 */
#include "core/model/ItemNodes.h"

namespace ostrel {

namespace {

struct Registration {
    // A function, since the class object may not be constructed yet when describe runs.
    ItemNodes::ClassOf itemClass = nullptr;
    ItemNode node;
};

// Filled during static initialisation only, read after it: no lock.
std::vector<Registration>& registrations()
{
    // Made on the first call, so source files can register in any initialisation order.
    static std::vector<Registration> all;
    return all;
}

} // namespace

bool ItemNodes::describe(ClassOf itemClass, const ItemNode& node)
{
    registrations().push_back({ itemClass, node });
    return true;
}

const ItemNode* ItemNodes::find(const RuntimeClass& itemClass)
{
    // Compares addresses: a derived class does not find its base's description.
    for (const Registration& registration : registrations())
        if (&registration.itemClass() == &itemClass)
            return &registration.node;
    return nullptr;
}

std::vector<DescribedNode> ItemNodes::all()
{
    std::vector<DescribedNode> result;
    result.reserve(registrations().size());
    for (const Registration& registration : registrations())
        result.push_back({ &registration.itemClass(), registration.node });
    return result;
}

} // namespace ostrel
