// Raw header blocks come from servers and browsers: the content type, its charset, the line-end
// normalisation and the secret masking of the request log must take any block without a crash,
// and keep their promises: a content type never spans lines, masking keeps every line.
#include "core/browser/HeaderText.h"
#include "core/browser/RequestInfo.h"
#include "base/Text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using ostrel::HeaderText;
    const std::wstring block = ostrel::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));

    const std::wstring contentType = HeaderText::contentTypeOf(block);
    if (contentType.find_first_of(L"\r\n") != std::wstring::npos)
        std::abort();
    (void)HeaderText::mediaTypeOf(contentType);
    const std::wstring charset = HeaderText::charsetOf(contentType);
    if (!HeaderText::sameCharset(charset, charset))
        std::abort();
    (void)HeaderText::charsetOf(block);

    const std::wstring masked = HeaderText::maskSecrets(block);
    if (std::count(masked.begin(), masked.end(), L'\n') != std::count(block.begin(), block.end(), L'\n'))
        std::abort();

    std::wstring normalised = block;
    HeaderText::ensureCrlf(normalised);
    if (!normalised.ends_with(L"\r\n"))
        std::abort();

    const ostrel::RequestInfoUrlMatch match(block);
    auto record = std::make_shared<ostrel::RequestInfo>();
    record->url = block;
    if (!match(record))
        std::abort(); // a URL always contains what is left of itself
    return 0;
}
