#pragma once
// What a browser over a rendered page with a script engine can do: run scripts in the page, read
// its frames and elements, its window, its rendering, its own requests and keys typed into it.
// Every page engine has all of it (the embedded view, the off-screen engine); the raw engine keeps
// text only and has none of it. Asked for with Browser::as<PageCapability>(), or with
// Browser::require<PageCapability>(use), where the use (Scripts, Elements ...) names what is
// missing in the one "<what> not available in this engine" text. Thread: the browser's.

#include "core/browser/BrowserCapability.h"
#include "core/browser/BrowserHandles.h"
#include "core/browser/KeyStrokes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class OperationResult;

class PageCapability {
public:
    PageCapability() = default;
    PageCapability(const PageCapability&) = delete;
    PageCapability& operator=(const PageCapability&) = delete;
    virtual ~PageCapability() = default;

    // --- scripts (BrowserCapability::Scripts) -------------------------------------------------
    // Runs the script in the frame's main world (the top document when frame is null) and returns
    // after it has run, so that a property the script sets on the window can be read by the next
    // call. Errors thrown by the script are reported as the browse's "Scripting Error" entries,
    // not thrown here. Throws GenericException when the frame's window cannot be reached.
    virtual void executeScript(const std::wstring& script, const FrameId& frame = {}) = 0;
    // Runs the script as executeScript does (in the given frame, else the top document) and then
    // returns what the bound document's takeScriptResult hands back: the result that the script
    // reported through the document's method "result" during the run, or null. Calls from the page
    // to the document that arrive while the script runs are delivered before this returns.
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

    // --- frames and elements (BrowserCapability::Elements) ------------------------------------
    // A handle whose document has gone gives the exception "element is gone" (elements) or an
    // empty answer (frames), as each operation says.
    //
    // The page's frames in document order, depth first, top document first; empty without a
    // page. Blocks. Frames that have gone meanwhile are left out.
    [[nodiscard]] virtual FrameTree getFrames() = 0;
    // The top document of the page (what old code called the page document): none when the page
    // is no HTML document. Throws GenericException "Unable to retrieve document object from
    // browser" when the browser has no page at all.
    [[nodiscard]] virtual std::optional<FrameId> getTopFrame() = 0;
    // The source of that frame's document as received (bytes, for PDFs too); empty when the frame
    // has gone. Blocks.
    [[nodiscard]] virtual std::vector<std::uint8_t> getFrameSource(const FrameId& frame) = 0;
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
    // The element at a point of the viewport (CSS pixels), descending into frames; none when the
    // point hits nothing. Blocks.
    [[nodiscard]] virtual std::optional<ElementHandle> elementFromPoint(int x, int y) = 0;

    // --- the browser's own window (BrowserCapability::Windows) --------------------------------
    // The embedded view and its popups, the off-screen engine and its popup engines.
    //
    // Closes the browser's window when it is a popup; a popup showing a message box stays open
    // and the playing item gets the warning "Cannot close window because it is displaying a
    // message box". The off-screen engine's popups close with their page's own window.close().
    virtual void close() = 0;
    // Whether the name of the browser's top window (window.name) equals the name exactly (an
    // unnamed window matches only the empty name). False, after the warning "Error while matching
    // window name: %s", when the page cannot be read. Blocks (one round trip).
    [[nodiscard]] virtual bool matchWindowName(const std::wstring& name) = 0;
    // True for a browser whose window a page opened (window.open, a link with a target), the
    // off-screen engine's popup engines included; false for the windows the program opened.
    // Never blocks.
    [[nodiscard]] virtual bool isPopup() = 0;

    // --- the page as rendered (BrowserCapability::Screenshots) --------------------------------
    // PNG bytes of the page as rendered (the viewport, or the whole scrollable page). Blocks.
    [[nodiscard]] virtual std::vector<std::uint8_t> captureScreenshot(ScreenshotArea area) = 0;

    // --- the page's own requests (BrowserCapability::RequestCounts) ---------------------------
    // The requests the page itself started (its XHRs and fetches included) since the browse began
    // (resetState); none started before a page.
    [[nodiscard]] virtual PageRequestCounts getRequestCounts() = 0;

    // --- keys typed into the page -------------------------------------------------------------
    // As a tester's keyboard would type them (trusted events to the page's focused element).
    //
    // Whether keys typed now belong to this browser's page: its window has the keyboard focus, or
    // it has no window on the desktop (the off-screen engine, a view shown offscreen).
    [[nodiscard]] virtual bool hasKeyboardFocus() = 0;
    // Presses or releases one key in the page. Modifier keys pressed before stay held for the
    // keys after them until released. Blocks (one round trip).
    virtual void sendKey(const KeyEvent& event) = 0;
};

} // namespace ostrel
