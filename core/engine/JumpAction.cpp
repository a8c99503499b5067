/*
 * Registers the class under its stored name and defines its overridable operations as no-ops.
 */
#include "core/engine/JumpAction.h"

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(JumpAction, "JumpAction", 1)

JumpAction::~JumpAction() = default;

void JumpAction::Serialize(CXArchive& /*archive*/) { }

void JumpAction::jump(PlayDocument* /*document*/) { }

} // namespace ostrel
