#pragma once
// Counting the requests the page itself started (its XHRs and fetches included): browsers that
// watch their page's network (the embedded view, the off-screen engine). Thread: the browser's.

#include "core/browser/BrowserCapability.h"
#include "core/browser/BrowserHandles.h"

namespace ostrel {

class RequestCountCapability {
public:
    static constexpr BrowserCapability KIND = BrowserCapability::RequestCounts;

    RequestCountCapability() = default;
    RequestCountCapability(const RequestCountCapability&) = delete;
    RequestCountCapability& operator=(const RequestCountCapability&) = delete;
    virtual ~RequestCountCapability() = default;

    // The page's requests since the browse began (resetState); none started before a page.
    [[nodiscard]] virtual PageRequestCounts getRequestCounts() = 0;
};

} // namespace ostrel
