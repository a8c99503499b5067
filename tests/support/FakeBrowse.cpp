#include "tests/support/FakeBrowse.h"

#include "core/engine/BrowseContextHooks.h"

namespace ostrel::test {

// The fake travels as a BrowseContext pointer that is never dereferenced as one: the hooks turn
// it back into the fake (a round trip of the same address).
std::shared_ptr<BrowseContext> FakeBrowseContext::make(std::shared_ptr<FakeBrowseContext> fake)
{
    auto* opaque = reinterpret_cast<BrowseContext*>(fake.get());
    return std::shared_ptr<BrowseContext>(std::move(fake), opaque);
}

FakeBrowseContext& FakeBrowseContext::of(const BrowseContext& context)
{
    return *reinterpret_cast<FakeBrowseContext*>(const_cast<BrowseContext*>(&context));
}

void FakeBrowseContext::installHooks()
{
    BrowseContextHooks hooks;
    hooks.getErrorFlag = [](const BrowseContext& c) { return of(c).errorFlag; };
    hooks.getDuration = [](const BrowseContext& c) { return of(c).duration; };
    hooks.setDuration = [](BrowseContext& c, long ms) { of(c).duration = ms; };
    hooks.getState = [](const BrowseContext& c) { return of(c).state; };
    hooks.getQuiescenceTime = [](const BrowseContext& c) { return of(c).quiescenceTime; };
    BrowseContextHooks::install(std::move(hooks));
}

} // namespace ostrel::test
