#pragma once

#include "base/UniqueFd.h"

namespace ostrel::devtools {
using ostrel::UniqueFd;
} // namespace ostrel::devtools
