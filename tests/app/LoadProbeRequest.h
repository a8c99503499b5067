#pragma once
// Load-test helpers: a request that fetches its URL through the document's primary browser (the
// session's raw engine) and finishes at once, leaving an HTTP error to the recorded
// response; and a wait for a condition with a deadline.

#include "core/browser/BrowseErrorException.h"
#include "app/items/http/Request.h"
#include "core/browser/Browser.h"
#include "core/model/ScriptDocument.h"
#include "core/browser/BrowserDocument.h"

#include <chrono>
#include <thread>

namespace ostrel {

class LoadProbeRequest : public Request {
    OSTREL_DECLARE_SERIAL(LoadProbeRequest)
public:
    LoadProbeRequest() = default;
    explicit LoadProbeRequest(ScriptDocument* document)
        : Request(document)
    {
    }
    bool execute() override
    {
        try {
            getDocument()->get<BrowserDocument>().getPrimaryBrowser()->navigate({ getUrl(), {}, {}, {} });
        } catch (const BrowseErrorException&) {
        }
        return true;
    }
};

namespace test {

// Polls the condition every 10 ms until it holds (true) or the deadline passes (false).
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(30))
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace test

} // namespace ostrel
