#include "core/engine/EngineStates.h"

#include "core/model/Logging.h"

namespace ostrel {

log4cpp::Category& BaseState::log = logCategory("BaseState");

BaseState::~BaseState() = default;

} // namespace ostrel
