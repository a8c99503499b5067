// The windows' saved layout text and the address history's shortcut files are read back from the
// user's files, which other programs or a crash may have damaged: reading them must never crash,
// and a layout read back must write and read again to the same bars.
#include "ui/toolkit/ControlBarLayout.h"
#include "ui/toolkit/UrlHistory.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)ostrel::UrlHistory::parseShortcut(bytes);

    static log4cpp::Category& log = ostrel::logCategory("ControlBarLayoutFuzz");
    const std::wstring text = ostrel::fromUtf8(bytes);
    const auto bars = ostrel::ControlBarLayout::parseBars(text, log);
    const auto again = ostrel::ControlBarLayout::parseBars(ostrel::ControlBarLayout::formatBars(bars), log);
    if (again != bars)
        std::abort();
    const std::wstring title = ostrel::ControlBarLayout::unescapeTitle(text);
    (void)ostrel::ControlBarLayout::escapeTitle(title);
    if (ostrel::ControlBarLayout::unescapeTitle(ostrel::ControlBarLayout::escapeTitle(text)) != text)
        std::abort();
    return 0;
}
