/*
 * Defines the virtual destructor through which derived transports are destroyed.
 */
#include "platform/devtools/Transport.h"

namespace ostrel::devtools {

Transport::~Transport() = default;

} // namespace ostrel::devtools
