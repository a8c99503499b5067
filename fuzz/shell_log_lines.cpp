// Log files and URL paths come from servers and other programs: the log list's line splitting
// and filtering, and the mapping of a URL path below a document root, must never crash, keep
// more rows than allowed, show a row the filter refuses, or let a path climb out of its root.
#include "app/shell/SourceFinder.h"
#include "base/Text.h"
#include "ui/shell/LogLines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t split = bytes.find('\x01');
    const std::string filter
        = split == std::string::npos ? std::string() : bytes.substr(0, std::min<std::size_t>(split, 8));
    const std::string log = split == std::string::npos ? bytes : bytes.substr(split + 1);

    ostrel::LogLines lines;
    for (std::size_t at = 0; at < log.size(); at += 7)
        lines.append(std::string_view(log).substr(at, 7));
    for (const bool exclude : { false, true }) {
        static_cast<void>(lines.setFilter(filter, exclude));
        if (lines.rows().size() > ostrel::LogLines::MAX_ROWS)
            std::abort();
        for (const std::string& row : lines.rows())
            if (!lines.shows(row) || row.find('\n') != std::string::npos)
                std::abort();
    }

    if (const auto path = ostrel::SourceFinder::relativeSourcePath(ostrel::fromUtf8(log))) {
        if (path->is_absolute())
            std::abort();
        for (const auto& part : *path)
            if (part == "..")
                std::abort();
    }
    return 0;
}
