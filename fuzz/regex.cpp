// Regular expressions come from scripts and are matched against page content: a bad or hostile
// pattern must end in a GenericException, never a crash or a hang.
#include "base/GenericException.h"
#include "core/model/RegexUtils.h"
#include "base/Text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t split = bytes.find('\n');
    const std::wstring pattern = ostrel::fromUtf8(bytes.substr(0, split));
    const std::wstring text
        = split == std::string::npos ? L"id=1 id=22 caf\u00e9" : ostrel::fromUtf8(bytes.substr(split + 1));
    namespace M = ostrel::MiscUtils;
    try {
        (void)M::checkRegexMatch(text, pattern, M::RegexCase::Insensitive);
        std::vector<std::wstring> results;
        (void)M::matchRegex(text, pattern, results);
        std::wstring group;
        (void)M::extract(text, M::compileRegex(pattern), group);
        (void)M::replace(text, pattern, L"[$1$&?1x:y\\n]");
    } catch (const ostrel::GenericException&) {
    }
    return 0;
}
