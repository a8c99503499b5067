#pragma once
// Serves the "ostrel" window property for the off-screen engine's page: puts it on each frame
// whose document's origin the allow list names when the document completes (and before a script
// of the playing script runs in a frame), and answers the calls that arrive through its binding
// from the engine's document. The engine plays without a window: the calls that need the
// program's window (openFile2, play, playAll) are not served there. Calls are checked again on
// arrival, as the binding reaches every frame. Runs on the engine's thread: the calls are served
// while the engine delivers its page's events, answers go out without waiting for the page.

#include "core/browser/BrowserHandles.h"
#include "core/browser/PageAutomation.h"
#include "base/RateLimit.h"

#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class DevToolsPage;
class PlayDocument;

class EngineAutomation {
public:
    // Adds the binding to the page; the page and the document outlive this object. Throws
    // devtools::DevToolsError.
    EngineAutomation(DevToolsPage& page, PlayDocument* document, OriginAllowList origins);
    EngineAutomation(const EngineAutomation&) = delete;
    EngineAutomation& operator=(const EngineAutomation&) = delete;

    // The property goes into the frame's document when its origin may have it (and the document
    // has none yet): when the document completes, and before the script runs a script of its own
    // there. Blocks for one call to the page at most. Never throws.
    void install(const FrameId& frame);
    // Whether a document of that origin may have the property.
    [[nodiscard]] bool isAllowed(const std::string& origin) const { return m_origins.allows(origin); }

    static log4cpp::Category& log;

private:
    void onCall(const FrameId& frame, const std::string& origin, const std::string& payload);
    void serve(const FrameId& frame, const std::string& origin, const AutomationCall& call);
    void reply(const FrameId& frame, const std::string& origin, long long id, const std::wstring& value);
    // Logs a refused call, a few a second at most: any page may call the binding in a loop.
    void logRefused(const std::wstring& text);

    DevToolsPage& m_page;
    PlayDocument* m_document;
    OriginAllowList m_origins;
    RateLimit m_refusals { 5, std::chrono::seconds(10) };
};

} // namespace ostrel
