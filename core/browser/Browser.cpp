#include "core/browser/Browser.h"

#include "base/GenericException.h"

namespace ostrel {

Browser::~Browser() = default;

void Browser::setInputFiles(const ElementHandle&, const std::vector<std::wstring>&)
{
    throw GenericException(L"This browser cannot fill file input fields");
}

} // namespace ostrel
