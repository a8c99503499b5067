// The update server's version page is outside data: its reader must never crash, read past its
// byte limit, or take a number that the first bytes do not start with.
#include "app/shell/UpdateCheck.h"
#include "base/GenericException.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    try {
        const long long code = ostrel::updates::parseVersionAnswer(answer);
        // Whatever follows the first MAX_ANSWER_BYTES never counts.
        if (size > ostrel::updates::MAX_ANSWER_BYTES
            && ostrel::updates::parseVersionAnswer(answer.substr(0, ostrel::updates::MAX_ANSWER_BYTES)) != code)
            std::abort();
    } catch (const ostrel::GenericException&) {
        if (size >= 5 && answer.substr(0, 1).find_first_of("0123456789") == 0)
            std::abort(); // a leading digit always reads
    }
    return 0;
}
