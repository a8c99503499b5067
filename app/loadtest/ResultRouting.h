#pragma once
// Where the items that load-test workers send back end up in the listener's document: each
// received item goes under the item whose id travelled with it; a target that has gone takes
// nothing and the item is dropped. The result's own item is the "source"; the thread item above
// it is marked modified so that its views refresh.
//
// Runs on the document's thread, which alone changes the live tree: the listener and the workers
// queue what they receive for it.

#include "core/model/Forward.h"

namespace log4cpp {
class Category;
}

namespace ostrel {

class ThreadResult;

// The item a travelling item is to be attached under at the listener: its nearest playable
// ancestor, or its parent when none is playable; null for a root.
[[nodiscard]] const ScriptItem* findResultTarget(const ScriptItem& item);
// Where a received item goes below its target: the target's responses item for a response under
// a playable target, the target itself otherwise.
[[nodiscard]] ScriptItem& findAttachPoint(const ScriptItem& item, ScriptItem& target);

// Attaches every entry of the result to its target in the document (the document owns them from
// then on) and returns the result's own item, or null. Nothing is routed without a document or
// for a result whose item id is 0.
ScriptItem* routeResult(ScriptDocument* document, ThreadResult& result);
// The same for a result from a process that no worker of this program started: afterwards the
// nearest "ThreadItem" above the source is marked modified; a missing source is logged.
void routeForeignResult(ScriptDocument* document, ThreadResult& result);

// The category "ResultRouting".
extern log4cpp::Category& resultRoutingLog;

} // namespace ostrel
