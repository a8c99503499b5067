#pragma once
// Commands a results listener sends back to the load-test worker that reported to it, as the
// reply to a result. Only StopThreadCommand exists; workers execute nothing else.

#include "core/archive/Persistent.h"

namespace log4cpp {
class Category;
}

namespace ostrel {

class LoadTestWorker;

class ThreadCommand : public Persistent {
public:
    // Runs on the worker's own thread, with the worker that received the reply.
    virtual void execute(LoadTestWorker& worker) = 0;
};

// Asks the worker to stop. Travels without data.
class StopThreadCommand : public ThreadCommand {
    OSTREL_DECLARE_SERIAL(StopThreadCommand)
public:
    void execute(LoadTestWorker& worker) override;
    void Serialize(CXArchive& archive) override;

    static log4cpp::Category& log;
};

} // namespace ostrel
