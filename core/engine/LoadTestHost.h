#pragma once
// What a script document asks of the load-test side of the program, which sits above it: the
// document holds one host (made by the factory the load-test side registers at start-up) and
// reaches the load-test containers of its tree and its workers only through it. The host is the
// owner of the document's load-test state (workers, the result queue, the results listener) and
// ends it before the document goes.
//
// Threads: the document's, except postResult.

#include "core/model/Forward.h"

#include <memory>
#include <optional>

namespace ostrel {

class LoadTestHost {
public:
    LoadTestHost() = default;
    LoadTestHost(const LoadTestHost&) = delete;
    LoadTestHost& operator=(const LoadTestHost&) = delete;
    virtual ~LoadTestHost() = default;

    // Stops every worker and the results listener and joins their threads; the document calls
    // it first thing as it goes, while its tree is whole.
    virtual void shutdown() = 0;

    // Each of these takes any item of the tree and acts only when it is a load-test container.
    // Marks it stopping (its workers are stopped on its next tick).
    virtual void stopWorkers(ScriptItem& item) = 0;
    // Its workers that are pending, running or stopping; nothing for other items.
    [[nodiscard]] virtual std::optional<int> countExecutingWorkers(ScriptItem& item) = 0;
    // Empties its history of snapshots.
    virtual void clearHistory(ScriptItem& item) = 0;

    // An item of this document (a worker's private copy) is to travel with the next result its
    // worker reports. Any thread; nothing happens for a document no worker plays.
    virtual void postResult(long id) = 0;
};

// Makes the host for a new document; null when the program has no load-test side.
using LoadTestHostFactory = std::unique_ptr<LoadTestHost> (*)(ScriptDocument& document);

// Registered once at start-up by the load-test side (returns true, for a static initialiser).
bool registerLoadTestHostFactory(LoadTestHostFactory factory);
[[nodiscard]] std::unique_ptr<LoadTestHost> makeLoadTestHost(ScriptDocument& document);

} // namespace ostrel
