#include "core/browser/Browser.h"

#include "base/GenericException.h"
#include "base/Text.h"

#include <nlohmann/json.hpp>

namespace ostrel {

Browser::~Browser() = default;

void Browser::setInputFiles(const ElementHandle&, const std::vector<std::wstring>&)
{
    throw GenericException(L"This browser cannot fill file input fields");
}

std::optional<std::wstring> Browser::evaluateText(const FrameId& frame, const std::wstring& expression)
{
    const nlohmann::json value = nlohmann::json::parse(evaluate(frame, expression), nullptr, false);
    if (!value.is_string())
        return std::nullopt;
    return fromUtf8(value.get_ref<const std::string&>());
}

} // namespace ostrel
