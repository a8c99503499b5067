#pragma once

#include "core/model/UniqueFd.h"

namespace ostrel::devtools {
using ostrel::UniqueFd;
} // namespace ostrel::devtools
