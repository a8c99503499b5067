#pragma once
// The one way load-test results reach a live document: in-process workers post copies of their
// results and the counts of their plays, the results listener and external workers post what
// runner processes reported, all here, in posting order, under one short lock. The document's
// thread drains the queue on its tick and alone changes the tree (LoadTestContext::fileResults).
//
// Threads: any thread posts; drain runs on the document's thread. The lock guards the list only:
// drain takes the entries out, offers them with no lock held, and puts back those not taken.

#include "core/model/Summary.h"

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ostrel {

class ScriptItem;
class ThreadResult;

class ThreadResultQueue {
public:
    // The counts of plays of one main item (see Entry::Kind::COUNTS).
    struct PlayCounts {
        long itemId = 0;
        std::optional<Summary> counts;
    };

    struct Entry {
        enum class Kind {
            // `item` (owned, of no document) goes under the item `itemId`.
            ITEM,
            // For each of `plays`, in order: its counts (when any) of plays not recorded go to its
            // item, whose parent is then marked modified.
            COUNTS,
            // `received` from a runner process is routed into the tree; the thread item
            // `itemId` (0: none known) is then marked modified.
            RECEIVED,
            // The item `itemId` is marked modified (its views refresh).
            MODIFIED,
        };
        Kind kind = Kind::ITEM;
        long itemId = 0;
        std::unique_ptr<ScriptItem> item;
        std::vector<PlayCounts> plays;
        std::shared_ptr<ThreadResult> received;
    };

    static constexpr std::size_t MAX_PENDING_RECEIVED = 10000;
    static constexpr std::size_t MAX_PENDING_RECEIVED_BYTES = 256u * 1024u * 1024u;

    ThreadResultQueue();
    ThreadResultQueue(const ThreadResultQueue&) = delete;
    ThreadResultQueue& operator=(const ThreadResultQueue&) = delete;
    ~ThreadResultQueue();

    // Any thread.
    void queueResult(long itemId, std::unique_ptr<ScriptItem> result);
    // The counts of plays, in this order, as one entry: a session hands over its plays in batches
    // rather than one by one, and a batch waits as one allocation (hundreds of sessions pausing
    // alike each post theirs at once).
    void queueCounts(std::vector<PlayCounts> batch);
    // False, and nothing queued, while MAX_PENDING_RECEIVED results or MAX_PENDING_RECEIVED_BYTES
    // of them (as they came over the network) wait: workers reporting faster than the document
    // files must not fill the memory.
    [[nodiscard]] bool queueReceived(std::shared_ptr<ThreadResult> result, long threadItemId);
    void queueModified(long itemId);

    // Offers every queued entry in order; the taker returns true when it took the entry, false to
    // leave it queued (before anything posted meanwhile). No lock is held while the taker runs,
    // so it may post, wait or show a message.
    void drain(const std::function<bool(Entry& entry)>& taker);
    // Number of entries waiting.
    [[nodiscard]] std::size_t size() const;

private:
    mutable std::mutex m_lock;
    std::list<Entry> m_entries;
    // Received results queued or being drained, and their size on the wire.
    std::size_t m_receivedCount = 0;
    std::size_t m_receivedBytes = 0;
};

} // namespace ostrel
