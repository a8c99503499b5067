#pragma once
// Serves the "ostrel" window property for one view's page: puts it on each frame whose document
// may have it (an origin allowed by the preference "Automation Allowed Origins", read at each use,
// or the program's own pages) when the frame's document completes, and answers the calls that
// arrive through its binding, refusing those of any other origin: the binding function reaches
// every frame's window, the property's calls are checked again on arrival. A new document has no
// property until it completes and is allowed itself. GUI thread only.

#include "core/browser/BrowserHandles.h"
#include "core/browser/PageAutomation.h"
#include "base/RateLimit.h"

#include <functional>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class CBrowserView;
class DevToolsPage;
class ScriptDocument;

class ViewAutomation {
public:
    // Adds the binding to the page (the view and its page outlive this object, which the view
    // keeps for as long as it lives). Throws
    // devtools::DevToolsError.
    ViewAutomation(CBrowserView& view, DevToolsPage& page);
    ViewAutomation(const ViewAutomation&) = delete;
    ViewAutomation& operator=(const ViewAutomation&) = delete;

    // The frame's document completed: the property goes in when its origin may have it.
    void onDocumentComplete(const FrameId& frame);
    // Answers the program's own calls (opening, play, summaries, and the calls `offered` beyond
    // those every server reads); the program's automation object sets it once for every view. It
    // gives its answer, text, to `answer`, at once or later (empty for calls without one).
    using Answer = std::function<void(const std::wstring& value)>;
    using ProgramCalls = std::function<void(const AutomationCall& call, Answer answer)>;
    static void setProgramCalls(ProgramCalls calls, PageCalls offered = {});

    // Whether a document of that origin may have the property now.
    [[nodiscard]] bool isAllowed(const std::string& origin) const;

    static log4cpp::Category& log;

private:
    void onCall(const FrameId& frame, const std::string& origin, const std::string& payload);
    void serve(const FrameId& frame, const AutomationCall& call);
    void reply(const FrameId& frame, long long id, const std::wstring& value);
    [[nodiscard]] OriginAllowList allowList() const;

    // Logs a refused call, a few a second at most: any page may call the binding in a loop.
    void logRefused(const std::wstring& text);

    CBrowserView& m_view;
    DevToolsPage& m_page;
    RateLimit m_refusals { 5, std::chrono::seconds(10) };
};

} // namespace ostrel
