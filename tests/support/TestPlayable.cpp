/*
 * Supplies the implementation side of the class's serial declaration, with Playable as base.
 */
#include "tests/support/TestPlayable.h"

namespace ostrel::test {

OSTREL_IMPLEMENT_SERIAL(TestPlayable, "TestPlayable", 1, &Playable::s_runtimeClass)

} // namespace ostrel::test
