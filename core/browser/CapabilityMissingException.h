#pragma once
// Thrown where an operation needs a capability the browser lacks (Browser::require): the one
// failure for "not available in this engine", whichever engine and capability.

#include "core/browser/BrowserCapability.h"
#include "base/GenericException.h"

namespace ostrel {

class CapabilityMissingException : public GenericException {
public:
    explicit CapabilityMissingException(BrowserCapability capability)
        : GenericException(notAvailableText(capability))
        , m_capability(capability)
    {
    }

    [[nodiscard]] BrowserCapability getCapability() const noexcept { return m_capability; }

private:
    BrowserCapability m_capability;
};

} // namespace ostrel
