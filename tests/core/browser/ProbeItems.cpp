/*
 * Registers the two probe classes for serialization by name and counts each ProbeError destroyed.
 */
#include "ProbeItems.h"

namespace ostrel::test {

OSTREL_IMPLEMENT_SERIAL(ProbeError, "ProbeError", 1, &ScriptItem::s_runtimeClass)
OSTREL_IMPLEMENT_SERIAL(ProbeMessageBox, "ProbeMessageBox", 1, &ScriptItem::s_runtimeClass)

int ProbeError::s_destroyed = 0;

ProbeError::~ProbeError() { ++s_destroyed; }

} // namespace ostrel::test
