#pragma once
// Tolerant reads of fields of DevTools messages: the browser is outside input, so a missing field
// or one of another type reads as empty instead of throwing; base64 fields read as bytes.

#include "base/Base64Coder.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::jsonfield {

[[nodiscard]] inline std::string text(const nlohmann::json& object, const char* name)
{
    if (!object.is_object())
        return {};
    const auto field = object.find(name);
    return field != object.end() && field->is_string() ? field->get<std::string>() : std::string();
}

[[nodiscard]] inline long long integer(const nlohmann::json& object, const char* name, long long fallback = 0)
{
    if (!object.is_object())
        return fallback;
    const auto field = object.find(name);
    return field != object.end() && field->is_number() ? field->get<long long>() : fallback;
}

[[nodiscard]] inline bool flag(const nlohmann::json& object, const char* name)
{
    if (!object.is_object())
        return false;
    const auto field = object.find(name);
    return field != object.end() && field->is_boolean() && field->get<bool>();
}

[[nodiscard]] inline const nlohmann::json& object(const nlohmann::json& parent, const char* name)
{
    static const nlohmann::json empty = nlohmann::json::object();
    if (!parent.is_object())
        return empty;
    const auto field = parent.find(name);
    return field != parent.end() && field->is_object() ? *field : empty;
}

// The bytes of a base64 field (bodies, screenshots, post data entries).
[[nodiscard]] inline std::vector<std::uint8_t> base64Bytes(const std::string& text)
{
    Base64Coder coder;
    coder.Decode(text);
    return { coder.DecodedMessage(), coder.DecodedMessage() + coder.DecodedLength() };
}

} // namespace ostrel::jsonfield
