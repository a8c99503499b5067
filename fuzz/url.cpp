// URLs, form values and multipart headers come from pages and servers: taking them apart,
// joining and decoding them must never crash or read out of bounds.
#include "core/browser/RequestUtils.h"
#include "base/Text.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using ostrel::RequestUtils;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t split = bytes.find('\n');
    const std::wstring url = ostrel::fromUtf8(bytes.substr(0, split));
    const std::wstring other = split == std::string::npos ? std::wstring() : ostrel::fromUtf8(bytes.substr(split + 1));

    (void)RequestUtils::getHostNoPort(RequestUtils::getRequestHost(url));
    (void)RequestUtils::getRequestProtocol(url);
    (void)RequestUtils::getRequestPath(url);
    (void)RequestUtils::qualifyUrl(url, other);
    for (const wchar_t* charset : { L"", L"utf-8", L"shift_jis", L"big5", L"x-iscii-de", L"koi8-r" }) {
        std::wstring text = url;
        RequestUtils::unescape(text, charset);
        (void)RequestUtils::URLencode(text, charset);
    }
    std::wstring xml = other;
    RequestUtils::replaceXmlEntities(xml);
    (void)RequestUtils::parseBoundary(bytes);
    (void)RequestUtils::find(bytes.data(), "--", bytes.data() + bytes.size());
    return 0;
}
