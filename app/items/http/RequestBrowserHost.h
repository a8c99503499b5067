#pragma once
// What a document may offer its requests beyond ScriptDocument: a browser of their own. The
// desktop program plays requests that name no window in its raw client, which fetches off the
// interface thread, while page items play in the view. A document implements it beside
// ScriptDocument; items find it with hostOf. Without one, requests play in the active browser
// like every other item.

#include "core/model/ScriptDocument.h"

namespace ostrel {

class Browser;

class RequestBrowserHost {
public:
    virtual ~RequestBrowserHost() = default;

    // The browser for requests that name no window; null for none. Not owned.
    [[nodiscard]] virtual Browser* getRequestBrowser() = 0;

    [[nodiscard]] static RequestBrowserHost* hostOf(ScriptDocument* document)
    {
        return dynamic_cast<RequestBrowserHost*>(document);
    }
};

} // namespace ostrel
