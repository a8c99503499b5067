#pragma once
// The one process-wide list of results that in-process load-test workers post for items of the
// main document (responses and assertion failures, each a copy made by the worker), in posting
// order, under one lock. The owner of the main document drains it on its own thread.

#include <functional>
#include <memory>

namespace ostrel {

class ScriptDocument;
class ScriptItem;

namespace ThreadResultQueue {

// Appends the result for the item with that id. Any thread.
void queueResult(long itemId, std::unique_ptr<ScriptItem> result);
// Results still bound to the document lose it (called before a worker's document goes).
void detachQueuedResults(ScriptDocument* document);
// Offers every queued result in order, under the queue's lock (the taker must not post, and
// must not wait for anything: workers wait for it); the taker returns true when it took the
// result (then it owns it), false to leave it queued for another owner.
void drain(const std::function<bool(long itemId, std::unique_ptr<ScriptItem>& result)>& taker);
// Number of results waiting.
[[nodiscard]] std::size_t size();

} // namespace ThreadResultQueue

} // namespace ostrel
