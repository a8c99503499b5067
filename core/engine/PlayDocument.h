#pragma once
// What the engine and the playable items need of a script document while it plays: variables
// expanded for an execution record, the engine, the current step, the item-played signal, and
// the browsers an item plays against (found by window name; opaque to the engine) with the
// signal of their completed browses.
// The program's document (and the tests' document) implements it and registers it; callers reach
// it with document.get<PlayDocument>() (find when a document may lack it).

#include "core/engine/NavigationCompleteSignal.h"
#include "core/model/LazySignal.h"

#include <memory>
#include <string>
#include <string_view>

namespace ostrel {

class Browser;
class ExecutionContext;
class Playable;
class ScriptEngine;
class Step;

class PlayDocument {
public:
    PlayDocument() = default;
    PlayDocument(const PlayDocument&) = delete;
    PlayDocument& operator=(const PlayDocument&) = delete;
    virtual ~PlayDocument() = default;

    // An item finished playing. Fires on the document's thread.
    LazySignal<void(Playable*)> itemPlayedSignal;
    // A browse of a browser window has completed and is quiet. Fires on the document's thread.
    NavigationCompleteSignal navigationCompleteSignal;

    // The playing items waiting for navigations: told in their place among the slots of the
    // signal above, after the browsers' own listeners (made on the first call, then kept). The
    // document's thread only.
    [[nodiscard]] const std::shared_ptr<NavigationListeners>& navigationListeners()
    {
        return navigationCompleteSignal.listeners();
    }

    // The text with every "${name}" reference replaced, for that execution record.
    [[nodiscard]] virtual std::wstring expandVariables(std::wstring_view text, ExecutionContext* context) = 0;
    // The document's engine; null for a document without one.
    [[nodiscard]] virtual ScriptEngine* getScriptEngine() = 0;
    // Remembers the step's id as the current step; null changes nothing.
    virtual void setCurrentStep(Step* step) = 0;
    // By window name, or by position in the browser list as ":n".
    [[nodiscard]] virtual Browser* findBrowser(std::wstring_view windowName) = 0;
    // The active browser of the browser list, else the primary one.
    [[nodiscard]] virtual Browser* getActiveBrowser() = 0;
};

} // namespace ostrel
