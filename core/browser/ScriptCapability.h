#pragma once
// Scripts in the page: running them and reading what they yield. Browsers with a script engine
// (the embedded view, the off-screen engine); the raw engine has none. Thread: the browser's.

#include "core/browser/BrowserCapability.h"
#include "core/browser/BrowserHandles.h"

#include <memory>
#include <optional>
#include <string>

namespace ostrel {

class OperationResult;

class ScriptCapability {
public:
    static constexpr BrowserCapability KIND = BrowserCapability::Scripts;

    ScriptCapability() = default;
    ScriptCapability(const ScriptCapability&) = delete;
    ScriptCapability& operator=(const ScriptCapability&) = delete;
    virtual ~ScriptCapability() = default;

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
};

} // namespace ostrel
