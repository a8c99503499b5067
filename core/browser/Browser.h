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
// page, closed, crashed, deadline passed). Expected outcomes (nothing found, no result) are
// values: empty, null or false.
//
// Capabilities: what only some browsers can do is an interface of its own (BrowserCapability.h),
// implemented where the browser has it: PageCapability (scripts, page elements, windows,
// screenshots, request counts, keys: every page engine), MessageBoxCapability,
// DesktopWindowCapability and FileInputCapability. Callers ask with as<Capability>() (null when
// missing) or require<Capability>(), which throws the one CapabilityMissingException;
// require<PageCapability>(use) says which use of the page it is for (BrowserCapability::Scripts ...).
//
// Handles replace the COM pointers of old: a frame is a FrameId, an element an ElementHandle
// (BrowserHandles.h); none of them is parsed by callers.

#include "core/browser/BrowserHandles.h"
#include "core/browser/CapabilityMissingException.h"
#include "core/engine/NavigationCompleteSignal.h"
#include "core/model/LazySignal.h"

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
class Response;
class ScriptDocument;

class Browser {
public:
    // Made on the first connect: a load-test session's engine has none connected.
    using BrowseSignal = LazySignal<void(std::shared_ptr<BrowseContext>)>;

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

    // Another object's signals on which this browser announces its browses as well, ahead of the
    // slots of its own signals (as a slot connected first would be): the document a browser plays
    // for all its life takes them without a connection and a second emit per browse. Null stops
    // the announcing. The owning thread only.
    void relayStartedTo(BrowseSignal* signal) { m_startedRelay = signal; }
    void relayCompleteTo(NavigationCompleteSignal* signal) { m_completeRelay = signal; }
    // A browse started, completed: the relay's signal, then this browser's.
    void announceStarted(const std::shared_ptr<BrowseContext>& context);
    void announceComplete(const std::shared_ptr<BrowseContext>& context);
    // How many browses this browser has announced as started.
    [[nodiscard]] std::uint64_t startedCount() const { return m_startedCount; }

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
    // Waits for the given time while the browser goes on with its own work: the view keeps its
    // event loop running, the off-screen engine delivers its page's events and completes its
    // browses, the raw engine (which has no events) waits through its sleeper or blocks its thread.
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
    // The first link of the page whose visible text equals the text; null when none matches or
    // there is no page. Blocks.
    [[nodiscard]] virtual std::shared_ptr<Link> resolveLink(const std::wstring& text) = 0;

    // --- cookies ------------------------------------------------------------------------------
    // Removes the cookies of the current page's host (the raw engine empties its whole jar;
    // the engines also drop session cookies, as the end of a browsing run would).
    virtual void clearCookies() = 0;
    // Every cookie of the jar, or those sent to the URL when one is given. Blocks.
    [[nodiscard]] virtual std::vector<BrowserCookie> getCookies(const std::wstring& url = {}) = 0;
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
    // --- capabilities ---------------------------------------------------------------------------
    // The capability when this browser has it, else null.
    template <class Capability> [[nodiscard]] Capability* as() { return dynamic_cast<Capability*>(this); }
    // The capability; throws CapabilityMissingException (NOT_AVAILABLE_TEXT for the use) when this
    // browser lacks it. PageCapability has no use of its own: its callers name theirs.
    template <class Capability> [[nodiscard]] Capability& require(BrowserCapability use = Capability::KIND)
    {
        if (Capability* capability = as<Capability>())
            return *capability;
        throw CapabilityMissingException(use);
    }

    // True when the browser's navigations carry the identity of the window that made them (a
    // FrameId); false for the raw engine. A browse counts as passive only when this is true.
    [[nodiscard]] virtual bool supportsDispatchPtr() const { return true; }

private:
    bool m_plugin = false;
    BrowseSignal* m_startedRelay = nullptr;
    NavigationCompleteSignal* m_completeRelay = nullptr;
    std::uint64_t m_startedCount = 0;
};

} // namespace ostrel
