#pragma once
// A script document that plays: what the engine and the playable items need of a document
// beside the model's part: variables expanded for an execution record, the engine, the current
// step, the item-played signal, and the browsers an item plays against (found by window name;
// opaque to the engine) with the signal of their completed browses.
// Every document is one: the program's document and the tests' derive from it, and nothing else
// derives from ScriptDocument (tests/layers holds the tree to that). So an item or a handler
// that holds its document as a ScriptDocument reaches this side with playDocumentOf, a cast that
// cannot fail, not with a lookup.

#include "core/engine/ExecutionContext.h"
#include "core/engine/NavigationCompleteSignal.h"
#include "core/model/LazySignal.h"
#include "core/model/ScriptDocument.h"
#include "core/model/VariableExpansion.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ostrel {

class Browser;
class Playable;
class ScriptEngine;
class Step;

class PlayDocument : public ScriptDocument {
public:
    PlayDocument() = default;
    PlayDocument(const PlayDocument&) = delete;
    PlayDocument& operator=(const PlayDocument&) = delete;
    ~PlayDocument() override = default;

    // An item finished playing. Fires on the document's thread, through announceItemPlayed.
    LazySignal<void(Playable*)> itemPlayedSignal;
    // Counts the item's play as finished, then fires itemPlayedSignal.
    void announceItemPlayed(Playable* item)
    {
        ++m_itemsPlayed;
        itemPlayedSignal(item);
    }
    // The plays announced so far. Whoever only waits for the end of the item it started compares
    // this, where a slot of its own would be one more call at every item's end.
    [[nodiscard]] std::uint64_t itemsPlayed() const { return m_itemsPlayed; }
    // A browse of a browser window has completed and is quiet. Fires on the document's thread.
    NavigationCompleteSignal navigationCompleteSignal;

    // The playing items waiting for navigations: told in their place among the slots of the
    // signal above, after the browsers' own listeners (made on the first call, then kept). The
    // document's thread only.
    [[nodiscard]] const std::shared_ptr<NavigationListeners>& navigationListeners()
    {
        return navigationCompleteSignal.listeners();
    }

    using ScriptDocument::expandVariables;
    // The text with every "${name}" reference replaced, for that execution record (none when null).
    [[nodiscard]] std::wstring expandVariables(std::wstring_view text, ExecutionContext* context)
    {
        return ostrel::expandVariables(variableSource(), text, context ? &context->getVariables() : nullptr);
    }
    // The document's engine; null for a document without one.
    [[nodiscard]] virtual ScriptEngine* getScriptEngine() = 0;
    // Remembers the step's id as the current step; null changes nothing.
    virtual void setCurrentStep(Step* step) = 0;
    // By window name, or by position in the browser list as ":n".
    [[nodiscard]] virtual Browser* findBrowser(std::wstring_view windowName) = 0;
    // The active browser of the browser list, else the primary one.
    [[nodiscard]] virtual Browser* getActiveBrowser() = 0;

private:
    std::uint64_t m_itemsPlayed = 0;
};

// The document as the one that plays (see above); null stays null, for an item without one.
[[nodiscard]] inline PlayDocument& playDocumentOf(ScriptDocument& document)
{
    return static_cast<PlayDocument&>(document);
}
[[nodiscard]] inline PlayDocument* playDocumentOf(ScriptDocument* document)
{
    return static_cast<PlayDocument*>(document);
}
// Never looked up (and so never missing): a lookup of it does not compile.
template <> PlayDocument* ScriptDocument::find<PlayDocument>() const = delete;

} // namespace ostrel
