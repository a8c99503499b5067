#include "core/engine/LoadTestHost.h"

#include <atomic>

namespace ostrel {

namespace {

// A function, not state: set during static initialisation, read as documents are made.
std::atomic<LoadTestHostFactory> s_factory { nullptr };

} // namespace

bool registerLoadTestHostFactory(LoadTestHostFactory factory)
{
    s_factory.store(factory);
    return true;
}

std::unique_ptr<LoadTestHost> makeLoadTestHost(ScriptDocument& document)
{
    const LoadTestHostFactory factory = s_factory.load();
    return factory ? factory(document) : nullptr;
}

} // namespace ostrel
