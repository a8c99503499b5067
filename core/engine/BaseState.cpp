/*
 * Defines the log category and the destructor of BaseState.
 */
#include "core/engine/EngineStates.h"

#include "base/Logging.h"

namespace ostrel {

log4cpp::Category& BaseState::log = logCategory("BaseState");

BaseState::~BaseState() = default;

} // namespace ostrel
