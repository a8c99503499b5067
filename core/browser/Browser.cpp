#include "core/browser/Browser.h"

namespace ostrel {

Browser::~Browser() = default;

} // namespace ostrel
