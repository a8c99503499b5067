#pragma once
// The script worlds of one page through its DevTools Runtime domain (this class owns Runtime.*):
// the main-world execution context of each frame as contexts are created and destroyed, script
// evaluation in a frame, element handles (remote objects tied to the context that made them) and
// calls on them, and the page's uncaught script errors. Used on the connection's thread.

#include "core/browser/BrowserHandles.h"
#include "core/browser/PageChannel.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

// An error a page's script raised: the message, where it was raised (1-based) and in what.
struct ScriptError {
    FrameId frame;
    std::wstring message;
    int line = 0;
    int column = 0;
    std::wstring url;
};

// How a script error reads wherever it is shown or kept: message " : line " line " char " column.
[[nodiscard]] std::wstring scriptErrorText(const ScriptError& error);

class ExecutionContexts {
public:
    // Uncaught errors of the page's own scripts and of scripts we run for the caller.
    using ErrorCallback = std::function<void(const ScriptError& error)>;
    // The text of the error an operation on a handle of a destroyed document throws.
    static const wchar_t* const ELEMENT_GONE_TEXT;

    // Enables the Runtime domain. Throws devtools::DevToolsError.
    ExecutionContexts(PageChannel channel, ErrorCallback onError);
    ExecutionContexts(const ExecutionContexts&) = delete;
    ExecutionContexts& operator=(const ExecutionContexts&) = delete;
    ~ExecutionContexts();

    // Evaluates the expression in the frame's main world (the top document for a null frame),
    // awaiting a promise, and returns its value. Throws GenericException naming the frame when it
    // has no document, or carrying the script's error text when the expression throws. Blocks.
    [[nodiscard]] nlohmann::json evaluate(const FrameId& frame, const std::wstring& expression);
    // Runs a script for its effects: an error it throws is reported through the error callback
    // (like the page's own errors), not thrown. Throws GenericException when the frame has no
    // document. Blocks until the script has run.
    void execute(const FrameId& frame, const std::wstring& script);
    // The same, but only into a document of an origin `allowed` accepts: the origin is checked on
    // the very context the script goes to, and again on the frame's next document when the one
    // checked was replaced meanwhile (never the check on one document and the run in the next).
    // False when it did not run.
    using OriginCheck = std::function<bool(const std::string& origin)>;
    bool executeFor(const FrameId& frame, const std::wstring& script, const OriginCheck& allowed);
    // A handle of the element the expression yields; none when it yields something else or throws.
    [[nodiscard]] std::optional<ElementHandle> evaluateElement(const FrameId& frame, const std::wstring& expression);
    // A handle of the script object (element, window, any object) the expression yields.
    [[nodiscard]] std::optional<ElementHandle> evaluateObject(const FrameId& frame, const std::wstring& expression);
    // Calls the function (JavaScript source) with `this` the element and the arguments, and returns
    // its value. Throws GenericException ELEMENT_GONE_TEXT when the element's document has gone,
    // or the script's error text. Blocks.
    nlohmann::json callOn(const ElementHandle& element, const std::wstring& function, const nlohmann::json& arguments);
    // Like callOn, but the value is an object (a page element, the window, any script object):
    // its handle, or none for null, undefined and plain values. Throws as callOn.
    [[nodiscard]] std::optional<ElementHandle> callOnForObject(
        const ElementHandle& element, const std::wstring& function, const nlohmann::json& arguments);
    // A handle for a remote object of the frame's document (DOM resolution gives these).
    [[nodiscard]] ElementHandle adopt(const FrameId& frame, const std::string& objectId);
    // The main-world context of the frame, waiting a moment for one being created. Blocks.
    [[nodiscard]] std::optional<long long> contextOf(const FrameId& frame);

    // Puts a function of that name on the window of every frame's main world (documents made
    // later included); each call of it with a text reaches `onCall` with the calling frame, at
    // the next delivery of the page's events. The page's scripts can call it too: whatever
    // arrives is outside input. Throws devtools::DevToolsError.
    using BindingCallback = std::function<void(const FrameId& frame, const std::string& payload)>;
    void addBinding(const std::string& name, BindingCallback onCall);
    // The same, also telling the security origin of the calling document (as Chromium reports it
    // for its context: "https://host:port", "null" for opaque ones), which is the caller's own even
    // when its frame has moved on to another document since.
    using OriginBindingCallback
        = std::function<void(const FrameId& frame, const std::string& origin, const std::string& payload)>;
    void addOriginBinding(const std::string& name, OriginBindingCallback onCall);
    // The security origin of the frame's current main-world document; empty when it has none.
    [[nodiscard]] std::string originOf(const FrameId& frame) const;
    // Sends the script to the frame's current main-world document without waiting for it to run,
    // when that document's origin is `origin` (an answer meant for one document never reaches the
    // next); false when it was not sent. Its outcome is not reported. Never blocks.
    bool postTo(const FrameId& frame, const std::string& origin, const std::wstring& script);

    // The command that switches the domain on, for a window that must not run before it is on.
    [[nodiscard]] static devtools::Connection::Command enableCommand();

    static log4cpp::Category& log;

private:
    void onCreated(const nlohmann::json& params);
    void onDestroyed(long long contextId);
    void onExceptionThrown(const nlohmann::json& params);
    [[nodiscard]] long long requireContext(const FrameId& frame);
    // Runtime.evaluate in the frame's main world (the top document's for a null frame), once more
    // in the frame's new context when the one we knew has gone; `context` receives the one used.
    // With `allowed`, only in a known context whose origin it accepts: none when it ran nowhere.
    [[nodiscard]] std::optional<nlohmann::json> evaluateIn(const FrameId& frame, nlohmann::json params,
        long long* context = nullptr, const OriginCheck* allowed = nullptr);
    // execute and executeFor.
    bool runScript(const FrameId& frame, const std::wstring& script, const OriginCheck* allowed);
    [[nodiscard]] nlohmann::json callFunction(
        const ElementHandle& element, const std::wstring& function, const nlohmann::json& arguments, bool byValue);
    [[nodiscard]] long long liveContextOf(const ElementHandle& element);
    [[nodiscard]] ScriptError errorOf(const FrameId& frame, const nlohmann::json& details) const;
    [[nodiscard]] std::optional<ElementHandle> handleOf(
        const FrameId& frame, long long context, const nlohmann::json& reply, bool nodesOnly);
    [[nodiscard]] std::optional<ElementHandle> evaluateHandle(
        const FrameId& frame, const std::wstring& expression, bool nodesOnly);

    PageChannel m_channel;
    ErrorCallback m_onError;
    std::map<FrameId, long long> m_frameContexts; // main world only
    std::map<long long, FrameId> m_contextFrames; // every live main-world context
    std::map<std::string, long long> m_handles; // remote object id -> context that made it
    std::map<long long, std::string> m_contextOrigins; // by main-world context
    std::map<std::string, OriginBindingCallback> m_bindings; // by name
    std::vector<devtools::Subscription> m_subscriptions;
};

} // namespace ostrel
