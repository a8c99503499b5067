#pragma once
// Text forms of the archive's time values in the XML form, always in UTC: a CTime as
// "%Y-%m-%d %H:%M:%S", a CFileTime as "%d-%d-%d %d:%d:%d.%d" (no zero padding, milliseconds last).

#include "core/archive/ArchiveTime.h"

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

[[nodiscard]] std::string formatUtcTime(const CTime& time);
// The UTC text as a time; nullopt when it is not a valid date and time of that form.
[[nodiscard]] std::optional<CTime> parseUtcTime(std::string_view text);

[[nodiscard]] std::string formatFileTime(const CFileTime& time);
// Six fields (milliseconds 0) or seven; nullopt with fewer or with an impossible date.
[[nodiscard]] std::optional<CFileTime> parseFileTime(std::string_view text);

} // namespace ostrel
