/*
 * Unwraps the JSON text that evaluate returns into a wide string, for expressions whose value
 * should be text.
 */
#include "core/browser/PageCapability.h"

#include "base/Text.h"

#include <nlohmann/json.hpp>

namespace ostrel {

std::optional<std::wstring> PageCapability::evaluateText(const FrameId& frame, const std::wstring& expression)
{
    // Malformed JSON gives none instead of throwing; exceptions from evaluate itself pass through.
    const nlohmann::json value = nlohmann::json::parse(evaluate(frame, expression), nullptr, false);
    if (!value.is_string())
        return std::nullopt;
    return fromUtf8(value.get_ref<const std::string&>());
}

} // namespace ostrel
