// A recorded browse hands the request builder what the page sent: its headers, its URL and its
// body, all of the page's making. None of them may crash the builder, the multipart split or the
// header filter, and the kept headers never carry a cookie or credentials.
#include "app/items/http/Request.h"
#include "base/CodePage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Three pieces separated by NUL bytes: headers, URL, body.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\0');
    const std::size_t second = first == std::string_view::npos ? first : input.find('\0', first + 1);
    ostrel::Request::Recorded recorded;
    recorded.headers = ostrel::ansiToWide(input.substr(0, first));
    if (first != std::string_view::npos)
        recorded.url = ostrel::ansiToWide(input.substr(first + 1, second - first - 1));
    if (second != std::string_view::npos)
        recorded.postData = std::string(input.substr(second + 1));
    const ostrel::Request request(nullptr, recorded);
    const std::wstring kept = ostrel::Request::recordedHeaders(recorded.headers);
    for (const std::wstring_view secret : { L"Cookie", L"Authorization" })
        for (std::size_t at = kept.find(secret); at != std::wstring::npos; at = kept.find(secret, at + 1))
            if (at == 0 || kept[at - 1] == L'\n' || kept[at - 1] == L'\r')
                std::abort();
    return 0;
}
