#pragma once
// The one interface through which the library drives a web page. Implemented by the embedded
// view (Qt WebEngine plus a DevTools session on the same page), the off-screen engine (headless
// Chromium over DevTools) and the raw engine (libcurl, no scripting, no DOM).
//
// Threads: a browser is used only on the thread that owns it (the GUI thread for the view, the
// session's thread for the engines). Operations marked "blocks" return once the answer is there;
// the view waits for it in a nested event loop (the GUI thread is never blocked), the engines on
// their pipe or socket. Every blocking operation has a deadline of the implementation's choosing
// and then throws GenericException naming the operation.
//
// Errors: GenericException (or a subclass) when the browser or its page cannot be reached (no
// page, closed, crashed, deadline passed). Expected outcomes (nothing found, no result, no frame of
// that name) are values: empty, null or false. A handle whose document has gone gives the
// exception "element is gone" (elements) or an empty answer (frames), as each operation says.
//
// Handles replace the COM pointers of old: a frame is a FrameId, an element an ElementHandle
// (BrowserHandles.h); none of them is parsed by callers.

#include "core/browser/BrowserHandles.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class BrowseContext;
class BrowserElements;
class Link;
class OperationResult;
class Response;
class ScriptDocument;

// An answer about the browser's window that not every browser can give. The raw engine
// has no windows: it can neither name its window nor tell whether a page opened it, and says so
// instead of guessing. Callers decide what "unsupported" means for them (BrowserList does for
// finding by name and visiting popups).
enum class WindowAnswer : std::uint8_t { No, Yes, Unsupported };

class Browser {
public:
    using BrowseSignal = boost::signals2::signal<void(std::shared_ptr<BrowseContext>)>;

    Browser() = default;
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;
    // A browser must have left every BrowserList before it is destroyed.
    virtual ~Browser();

    // A browse completed and the page stayed quiet long enough. Fires on the owning thread.
    BrowseSignal browseCompleteSignal;
    // A browse started (a navigate call, or the page navigated while the context was NEW).
    // Fires on the owning thread.
    BrowseSignal browseStartedSignal;

    // --- browsing -------------------------------------------------------------------------------
    // Starts a navigation of the named frame or window (the top document when targetFrame is
    // empty) with the extra headers and, when postData holds bytes, as a POST. The view and the
    // off-screen engine return at once and report progress through their BrowseContext and the
    // browse signals; the raw engine fetches the page and its frames within the call.
    // Throws when the browser cannot start a navigation (closed, crashed).
    virtual void navigate(const NavigationRequest& request) = 0;
    // One HTTP request outside the page (POST when body holds bytes, else GET) with the browser's
    // cookies for the URL. Returns at once (view, off-screen engine) or after the fetch (raw).
    virtual void xhr(const std::wstring& url, const std::vector<std::uint8_t>& body) = 0;
    // The Response of the last xhr once it has finished, handed to the caller; null while there is
    // none or it is still running. Each result is handed out once. Never blocks.
    [[nodiscard]] virtual std::unique_ptr<Response> getXHRResult() = 0;
    // Address of the page shown (the top document); empty before the first page. Never blocks on
    // the engines (they track it from events); the view reads its own page.
    [[nodiscard]] virtual std::wstring getCurrentLocation() = 0;
    // Waits for the given time where the implementation supports it: the view keeps its event
    // loop running, the raw engine blocks its thread, the off-screen engine returns at once.
    virtual void sleep(long milliseconds) = 0;
    // True when the page and every frame in it have finished loading (every frame's readyState
    // "complete"). Blocks (one call per page). The raw engine always answers true; the view
    // answers true, after a warning, when its page cannot be read.
    [[nodiscard]] virtual bool checkCompleteState() = 0;
    // Forgets the current browse: the browse context is cleared or replaced so a new one begins.
    virtual void resetState() = 0;

    // --- page content -------------------------------------------------------------------------
    // A snapshot of the page: each document's source as received, its size, and one child per
    // frame, recursively. Never null for the engines (content for "about:blank" or "blank.html"
    // before the first page). Blocks (one round trip per frame).
    [[nodiscard]] virtual std::shared_ptr<BrowserElements> getBrowserElements() = 0;
    // The page's frames in document order, depth first, top document first; empty for a browser
    // without a DOM (raw engine) or without a page. Blocks. Frames that have gone meanwhile
    // are left out.
    [[nodiscard]] virtual FrameTree getFrames() = 0;
    // The top document of the page (what old code called the page document): none for a browser
    // without a DOM or when the page is no HTML document. Throws GenericException "Unable to
    // retrieve document object from browser" when the browser has no page at all.
    [[nodiscard]] virtual std::optional<FrameId> getTopFrame() = 0;
    // The source of that frame's document as received (bytes, for PDFs too); empty when the frame
    // has gone or the engine kept none. Blocks.
    [[nodiscard]] virtual std::vector<std::uint8_t> getFrameSource(const FrameId& frame) = 0;
    // The first link of the page whose visible text equals the text; null when none matches or
    // there is no page. Blocks.
    [[nodiscard]] virtual std::shared_ptr<Link> resolveLink(const std::wstring& text) = 0;

    // --- scripts and elements -----------------------------------------------------------------
    // Runs the script in the frame's main world (the top document when frame is null) and returns
    // after it has run, so that a property the script sets on the window can be read by the next
    // call. Errors thrown by the script are reported as the browse's "Scripting Error" entries,
    // not thrown here. Throws GenericException when the frame's window cannot be reached. The
    // raw engine runs nothing.
    virtual void executeScript(const std::wstring& script, const FrameId& frame = {}) = 0;
    // Runs the script as executeScript does (in the given frame, else the top document) and then
    // returns what the bound document's takeScriptResult hands back: the result that the script
    // reported through the document's method "result" during the run, or null. Calls from the page
    // to the document that arrive while the script runs are delivered before this returns.
    // The raw engine runs nothing and returns null.
    [[nodiscard]] virtual std::shared_ptr<OperationResult> executeScriptCommand(
        const std::wstring& script, const FrameId& frame = {})
        = 0;
    // Evaluates a JavaScript expression in the frame's main world and returns its value as JSON
    // text ("null" for undefined); element tables and recorder snapshots come back this way, one
    // round trip per frame. Throws GenericException when the frame has gone or the expression
    // throws (the message carries the script's error). Blocks.
    [[nodiscard]] virtual std::string evaluate(const FrameId& frame, const std::wstring& expression) = 0;
    // The same for an expression whose value is text: none when the value is not a string.
    [[nodiscard]] std::optional<std::wstring> evaluateText(const FrameId& frame, const std::wstring& expression);
    // Evaluates an expression that yields an element; none when it yields no element or throws.
    // Blocks.
    [[nodiscard]] virtual std::optional<ElementHandle> evaluateElement(
        const FrameId& frame, const std::wstring& expression)
        = 0;
    // Calls `function (this = the element, arguments from argumentsJson, a JSON array) in the
    // element's frame and returns the result as JSON text. Throws "element is gone" when its
    // document has gone. Blocks.
    virtual std::string callOnElement(
        const ElementHandle& element, const std::wstring& function, const std::string& argumentsJson)
        = 0;
    // A trusted mouse click in the middle of the element (scrolled into view first). Throws
    // "element is gone" as above. Returns once the input was dispatched, not when a navigation it
    // starts has finished.
    virtual void clickElement(const ElementHandle& element) = 0;
    // Gives a file input the files (absolute paths of existing files) as a user's choice in the
    // file dialog would, with the input and change events that choice fires. Throws "element is
    // gone" as above, and GenericException for a browser that cannot fill file inputs (the
    // default). Blocks.
    virtual void setInputFiles(const ElementHandle& element, const std::vector<std::wstring>& paths);
    // The element at a point of the viewport (CSS pixels), descending into frames; none when the
    // point hits nothing. Blocks.
    [[nodiscard]] virtual std::optional<ElementHandle> elementFromPoint(int x, int y) = 0;

    // --- windows, dialogs, images -------------------------------------------------------------
    // Closes the browser's window when it is a popup; a popup showing a message box stays open
    // and the playing item gets the warning "Cannot close window because it is displaying a
    // message box". The engines do nothing.
    virtual void close() = 0;
    // The view shows text + caption with OK and Cancel and returns the button pressed (1 for OK);
    // the engines show nothing and return 1. Blocks the caller (the view in a nested loop).
    virtual unsigned message(const std::wstring& text, const std::wstring& caption) = 0;
    // Whether the name of the browser's top window (window.name) equals the name exactly (an
    // unnamed window matches only the empty name). No, after the warning "Error while matching
    // window name: %s", when the page cannot be read. Unsupported for the raw engine.
    // Blocks (one round trip).
    [[nodiscard]] virtual WindowAnswer matchWindowName(const std::wstring& name) = 0;
    // Yes for a browser whose window a page opened (window.open, a link with a target), the
    // off-screen engine's popup engines included; No for the windows the program opened.
    // Unsupported for the raw engine. Never blocks.
    [[nodiscard]] virtual WindowAnswer isPopup() = 0;
    // Message-box responses the playing items expect (the view's set; the engines ignore them).
    virtual void AddMessageBoxResponse(long id) = 0;
    virtual void RemoveMessageBoxResponse(long id) = 0;
    // PNG bytes of the page as rendered (the viewport, or the whole scrollable page); empty for
    // a browser that renders nothing (raw engine). Blocks.
    [[nodiscard]] virtual std::vector<std::uint8_t> captureScreenshot(ScreenshotArea area) = 0;

    // --- cookies ------------------------------------------------------------------------------
    // Removes the cookies of the current page's host (the raw engine empties its whole jar;
    // the engines also drop session cookies, as the end of a browsing run would).
    virtual void clearCookies() = 0;
    // Every cookie of the jar, or those sent to the URL when one is given. Blocks.
    [[nodiscard]] virtual std::vector<BrowserCookie> getCookies(const std::wstring& url = {}) = 0;
    // The page's requests since the browse began (resetState), XHRs and fetches included; none
    // from a browser that does not count them.
    [[nodiscard]] virtual std::optional<PageRequestCounts> getRequestCounts() { return std::nullopt; }

    // --- binding ------------------------------------------------------------------------------
    // Binds an engine to a script document (the off-screen engine starts its browser then); the
    // view, which belongs to its document from the start, ignores it.
    virtual void setDocument(ScriptDocument* document) = 0;
    [[nodiscard]] virtual ScriptDocument* getDocument() = 0;
    // A background session has finished with the engine.
    virtual void passivate() = 0;

    // True while a plug-in or a script item drives the browser (it is then not recorded).
    [[nodiscard]] virtual bool isPlugin() const { return m_plugin; }
    virtual void setPlugin(bool plugin) { m_plugin = plugin; }
    // True when the browser's navigations carry the identity of the window that made them (a
    // FrameId); false for the raw engine. A browse counts as passive only when this is true.
    [[nodiscard]] virtual bool supportsDispatchPtr() const { return true; }

private:
    bool m_plugin = false;
};

} // namespace ostrel
