#pragma once
// The two time values archives store. CTime: whole seconds since 1970-01-01 UTC. CFileTime:
// 100-nanosecond ticks since 1601-01-01 UTC. Both are plain values so that they take their own
// archive operations (a bare 64-bit integer would be archived as one).

#include <cstdint>
#include <ctime>

namespace ostrel {

struct CTime {
    std::int64_t seconds = 0;
    [[nodiscard]] static CTime fromTimeT(std::time_t t) { return CTime { static_cast<std::int64_t>(t) }; }
    [[nodiscard]] std::time_t toTimeT() const { return static_cast<std::time_t>(seconds); }
    friend bool operator==(const CTime&, const CTime&) = default;
};

struct CFileTime {
    std::uint64_t ticks = 0;
    // Ticks between 1601-01-01 and 1970-01-01.
    static constexpr std::uint64_t UNIX_EPOCH_TICKS = 116444736000000000ULL;
    static constexpr std::uint64_t TICKS_PER_SECOND = 10000000ULL;
    friend bool operator==(const CFileTime&, const CFileTime&) = default;
};

} // namespace ostrel
