/*
 * Turns the JSON of network events into the header block, request line and body bytes of a capture
 * record. The functions keep no state and do not call each other; text results come out wide with
 * CR LF line ends, while the body stays raw bytes.
 */
#include "core/browser/CaptureText.h"

#include "core/browser/JsonFields.h"
#include "base/Text.h"

namespace ostrel {

namespace field = jsonfield;

std::wstring CaptureText::headerLines(const nlohmann::json& headers)
{
    std::wstring block;
    if (!headers.is_object())
        return block;
    for (const auto& [name, value] : headers.items()) {
        const std::wstring values
            = fromUtf8(value.is_string() ? value.get<std::string>()
                                         : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = values.find(L'\n', start);
            // For "a=1", line feed, "b=2" the first pass takes 3 characters from 0 and the next
            // starts at 4. There end is npos, and substr cuts the oversized count to what remains.
            block += fromUtf8(name) + L": " + values.substr(start, end - start) + L"\r\n";
            if (end == std::wstring::npos)
                break;
            start = end + 1;
        }
    }
    return block;
}

std::wstring CaptureText::requestLine(const std::string& method, const std::string& url)
{
    const std::size_t scheme = url.find("://");
    const std::size_t path = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
    std::string target = path == std::string::npos ? "/" : url.substr(path);
    if (const std::size_t fragment = target.find('#'); fragment != std::string::npos)
        target.erase(fragment);
    return fromUtf8(method + " " + target + " HTTP/1.1") + L"\r\n";
}

std::vector<std::uint8_t> CaptureText::postData(const nlohmann::json& request)
{
    const auto entries = request.is_object() ? request.find("postDataEntries") : request.end();
    if (request.is_object() && entries != request.end() && entries->is_array()) {
        std::vector<std::uint8_t> bytes;
        for (const nlohmann::json& entry : *entries) {
            const std::vector<std::uint8_t> part = field::base64Bytes(field::text(entry, "bytes"));
            bytes.insert(bytes.end(), part.begin(), part.end());
        }
        // An entries array decides the body even when it is empty; the text field is read only
        // when there is no such array.
        return bytes;
    }
    const std::string text = field::text(request, "postData");
    return { text.begin(), text.end() };
}

} // namespace ostrel
