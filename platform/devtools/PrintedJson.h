#pragma once
// The text of a JSON value as sent to or logged from Chromium.

#include <nlohmann/json.hpp>

#include <string>

namespace ostrel::devtools {

// Chromium's texts are outside input: a stray byte in a string is replaced, never thrown over.
[[nodiscard]] inline std::string printedJson(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace ostrel::devtools
