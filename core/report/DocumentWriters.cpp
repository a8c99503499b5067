#include "core/report/DocumentWriters.h"

#include <map>
#include <mutex>

namespace ostrel {

namespace {
// Filled during static initialisation from several files: a function-local static is built before
// its first use whatever the order of the files.
struct Registry {
    std::mutex lock;
    std::map<std::string, DocumentWriters::Factory, std::less<>> factories;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}
} // namespace

bool DocumentWriters::add(std::string_view className, Factory factory)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return r.factories.emplace(std::string(className), factory).second;
}

std::unique_ptr<DocumentWriter> DocumentWriters::create(std::string_view className)
{
    Registry& r = registry();
    Factory factory = nullptr;
    {
        std::lock_guard guard(r.lock);
        const auto found = r.factories.find(className);
        if (found == r.factories.end())
            return nullptr;
        factory = found->second;
    }
    return factory();
}

} // namespace ostrel
