/*
 * Lets the reply to a result stop the worker that sent it: execute passes the request on, and
 * Serialize adds no fields.
 */
#include "app/loadtest/ThreadCommand.h"

#include "app/loadtest/LoadTestWorker.h"
#include "base/Logging.h"

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(StopThreadCommand, "StopThreadCommand", 1 | VERSIONABLE_SCHEMA)

log4cpp::Category& StopThreadCommand::log = logCategory("StopThreadCommand");

void StopThreadCommand::execute(LoadTestWorker& worker)
{
    logInfo(log, L"Executing Stop Command");
    worker.stop();
}

void StopThreadCommand::Serialize(CXArchive& /*archive*/) { }

} // namespace ostrel
