#pragma once
// What the assertion and the timer need of the program's document beyond ScriptDocument: the
// signal of new browses, the pending timers that hold play, completing the item that a cascading
// wait held, the failure sheet and the load-test results channel, which the screenshot posts its
// pictures to as well (apart from the checks and the captures, as the assertion takes screenshots
// and the screenshot posts through this). The program's document implements it beside
// ScriptDocument; items find it with hostOf. Without a host (a document that offers none) the
// items do without: no new-browse reset, no held play, the alert goes through the browser's
// message. Called on the thread that plays the document.

#include "core/model/LazySignal.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace ostrel {

class AssertionFailure;
class BrowseContext;
class Playable;
class ScriptDocument;

class CheckPlayHost {
public:
    using NewBrowseSignal = LazySignal<void(std::shared_ptr<BrowseContext>)>;

    CheckPlayHost() = default;
    CheckPlayHost(const CheckPlayHost&) = delete;
    CheckPlayHost& operator=(const CheckPlayHost&) = delete;
    virtual ~CheckPlayHost() = default;

    // Fires when any browser of the document starts a new browse.
    [[nodiscard]] virtual NewBrowseSignal& getNewBrowseSignal() = 0;
    // A cascading timer holds play while it is pending.
    virtual void addPendingTimer(long id) = 0;
    // Returns how many remain.
    virtual std::size_t removePendingTimer(long id) = 0;
    [[nodiscard]] virtual bool hasPendingTimers() = 0;
    // The Playing state's completion of the item a cascading wait held.
    virtual void completePlayingItem(Playable* item) = 0;
    // Shows the record's page in the modal failure sheet when the primary browser is the embedded
    // view: true for OK. None when the document has no such view (the caller falls back to the
    // browser's message).
    [[nodiscard]] virtual std::optional<bool> showFailureSheet(AssertionFailure& record) = 0;
    // Hands a new failure record to the load-test results channel when one is active.
    virtual void postResult(long id) = 0;

    // The document's host, or null.
    [[nodiscard]] static CheckPlayHost* hostOf(ScriptDocument* document);
};

} // namespace ostrel
