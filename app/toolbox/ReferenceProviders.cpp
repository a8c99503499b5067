/*
 * Keeps one process-wide list of reference providers, which registering, listing and clearing all
 * share.
 */
#include "app/toolbox/ReferenceProviders.h"

#include "base/Logging.h"

namespace ostrel {

namespace {
log4cpp::Category& referenceProvidersLog = logCategory("References");
constexpr std::wstring_view MISSING = L"Name or provider missing from addProvider call";

std::vector<ReferenceProvider>& providers()
{
    // Built on the first call, so it is ready whichever code asks first.
    static std::vector<ReferenceProvider> list;
    return list;
}
} // namespace

const std::vector<ReferenceProvider>& ReferenceProviders::all() { return providers(); }

long ReferenceProviders::add(const std::wstring* name, const std::wstring* provider)
{
    // Only null pointers are rejected; empty texts are stored.
    if (!name || !provider) {
        logError(referenceProvidersLog, MISSING);
        return 1;
    }
    providers().push_back({ *name, *provider });
    return 0;
}

void ReferenceProviders::clear() { providers().clear(); }

} // namespace ostrel
