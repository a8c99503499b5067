/*
 * Converts time values to text and back by plain integer arithmetic. Formatting turns a value into
 * seconds since 1970, which civilFromSeconds splits into calendar fields; parsing reads the
 * fields, has validDate check them, and only then lets daysFromCivil count the days. File times
 * take the same path, shifted by the seconds between 1601 and 1970.
 */
#include "core/archive/XmlTime.h"

#include <cstdio>

namespace ostrel {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (Howard Hinnant's algorithms);
// exact for every year, with no dependence on the time zone or the C library's limits.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as months of the previous year, which puts the leap day at the
    // very end of a year.
    y -= m <= 2;
    // Rounds down for negative years too, so the year of the era stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year becomes 1969, era 4, day of era 135080: 4 * 146097 + 135080 - 719468
    // = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month, day, hour, minute, second;
};

Civil civilFromSeconds(std::int64_t seconds)
{
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division truncates toward zero, so times before 1970 borrow a day: -1 gives day -1 and rest
    // 86399, that is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    return { y, m, d, static_cast<unsigned>(rest / 3600), static_cast<unsigned>(rest / 60 % 60),
        static_cast<unsigned>(rest % 60) };
}

bool validDate(long long y, int mo, int d, int h, int mi, int s)
{
    static constexpr int monthDays[] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // The month is checked before it indexes the table. February passes with 29 days here; the
    // leap year test below settles it.
    if (mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59
        || y < -100000 || y > 100000)
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return !(mo == 2 && d == 29 && !leap);
}

constexpr std::int64_t TICKS_PER_MS = 10000;
constexpr std::int64_t EPOCH_SECONDS_FROM_1601
    = static_cast<std::int64_t>(CFileTime::UNIX_EPOCH_TICKS / CFileTime::TICKS_PER_SECOND);

} // namespace

std::string formatUtcTime(const CTime& time)
{
    const Civil c = civilFromSeconds(time.seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u:%02u", static_cast<long long>(c.year), c.month, c.day,
        c.hour, c.minute, c.second);
    return text;
}

std::optional<CTime> parseUtcTime(std::string_view text)
{
    // sscanf needs a terminated string, which a string_view does not promise.
    const std::string s(text);
    long long y = 0;
    int mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    if (std::sscanf(s.c_str(), "%lld-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &sec) != 6
        || !validDate(y, mo, d, h, mi, sec))
        return std::nullopt;
    const std::int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    return CTime { days * 86400 + h * 3600 + mi * 60 + sec };
}

std::string formatFileTime(const CFileTime& time)
{
    // Ticks below a millisecond are dropped, so a formatted time parses back to the whole
    // millisecond.
    const auto ms = static_cast<std::int64_t>(time.ticks / TICKS_PER_MS);
    const Civil c = civilFromSeconds(ms / 1000 - EPOCH_SECONDS_FROM_1601);
    char text[80];
    // The last field is a count of milliseconds, not a decimal fraction: 5 ms is written ".5" and
    // parseFileTime reads it back as 5 ms.
    std::snprintf(text, sizeof text, "%lld-%u-%u %u:%u:%u.%u", static_cast<long long>(c.year), c.month, c.day, c.hour,
        c.minute, c.second, static_cast<unsigned>(ms % 1000));
    return text;
}

std::optional<CFileTime> parseFileTime(std::string_view text)
{
    const std::string s(text);
    short y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    const int fields = std::sscanf(s.c_str(), "%hd-%hd-%hd %hd:%hd:%hd.%hd", &y, &mo, &d, &h, &mi, &sec, &ms);
    if (fields < 6)
        return std::nullopt;
    if (fields == 6)
        ms = 0;
    // Ticks count from 1601 and are unsigned, so an earlier year would make the sum negative.
    if (y < 1601 || ms < 0 || ms > 999 || !validDate(y, mo, d, h, mi, sec))
        return std::nullopt;
    const std::int64_t seconds
        = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + sec;
    const auto ticks = (seconds + EPOCH_SECONDS_FROM_1601) * 1000 * TICKS_PER_MS + ms * TICKS_PER_MS;
    return CFileTime { static_cast<std::uint64_t>(ticks) };
}

} // namespace ostrel
