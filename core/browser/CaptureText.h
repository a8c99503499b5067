#pragma once
// The texts a capture record is made of, built from the fields of the browser's Network events:
// header blocks, the request line, the request body. Pure functions over outside input (header
// values and bodies come from the pages and servers under test); thread-safe.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

class CaptureText {
public:
    CaptureText() = delete;

    // One "Name: value" CR LF line per value of a headers object; Chromium joins the values of a
    // repeated header with line feeds. Anything but an object gives an empty block.
    [[nodiscard]] static std::wstring headerLines(const nlohmann::json& headers);
    // "GET /path?query HTTP/1.1" CR LF: the start of the raw request headers of old.
    [[nodiscard]] static std::wstring requestLine(const std::string& method, const std::string& url);
    // The body of a request object: its base64 entries joined, else its text.
    [[nodiscard]] static std::vector<std::uint8_t> postData(const nlohmann::json& request);
};

} // namespace ostrel
