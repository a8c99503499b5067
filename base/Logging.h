#pragma once
// Logging through log4cpp. Each class that logs owns one category named exactly like the class,
// held in its static member `log`:
//     log4cpp::Category& ScriptItem::log = ostrel::logCategory("ScriptItem");
// Messages are wide printf-style texts, built only when the priority is enabled.

#include "base/Text.h"

#include <log4cpp/Category.hh>
#include <log4cpp/Priority.hh>

#include <atomic>
#include <cstdint>
#include <string>

namespace ostrel {

// An object's address as the "0x%x" of the load-test log lines shows it.
[[nodiscard]] inline unsigned logAddress(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object));
}

// The category of that name, created on first use. Safe during static initialisation.
[[nodiscard]] log4cpp::Category& logCategory(const std::string& name);
[[nodiscard]] log4cpp::Category& logCategory(std::wstring_view name);

// Applies the user's logging settings: with `enabled`, one file appender with a basic layout on
// the root category, at the threshold's priority (0 debug and above, 1 info and above, 2 errors
// only, any other value only the most severe). Without it, nothing is written. Returns false
// when the log file cannot be opened (logging stays off).
bool configureLogging(bool enabled, int threshold, const std::wstring& logFile);
// The log4cpp priority a "Log Threshold" value stands for.
[[nodiscard]] log4cpp::Priority::Value thresholdPriority(int threshold);

// Sets a category's priority. Call this rather than the category's own setPriority: the checks
// below pass over a priority that no category takes without asking the category.
void setLogPriority(log4cpp::Category& category, log4cpp::Priority::Value priority);

namespace logging_detail {
// The least severe priority any category takes (log4cpp: the greater value), as the last
// setLogPriority or configureLogging left it; every priority until the first.
extern std::atomic<int> leastSevereEnabled;
} // namespace logging_detail

// Whether the category takes messages of that priority. Made many times per request of a load
// test, with logging off: one load answers for a priority that nothing takes, without the
// category's walk up its parents.
[[nodiscard]] inline bool logEnabled(const log4cpp::Category& category, log4cpp::Priority::Value priority)
{
    return priority <= logging_detail::leastSevereEnabled.load(std::memory_order_relaxed)
        && category.isPriorityEnabled(priority);
}

// The format is taken as given and measured only when the message is made: a literal's length
// costs a scan of it (wide literals are not measured at compile time), and most calls log nothing.
// The message is made out of line: its strings would otherwise take room in the frame of every
// function that logs, including those a load-test session waits in with its stack kept.
template <typename Format, typename... Args> [[gnu::noinline, gnu::cold]] void logMessage(
    log4cpp::Category& category, log4cpp::Priority::Value priority, const Format& fmt, const Args&... args)
{
    const std::wstring_view text(fmt);
    category.log(priority, toUtf8(sizeof...(Args) == 0 ? std::wstring(text) : format(text, args...)));
}
template <typename Format, typename... Args>
void logAt(log4cpp::Category& category, log4cpp::Priority::Value priority, const Format& fmt, const Args&... args)
{
    if (logEnabled(category, priority))
        logMessage(category, priority, fmt, args...);
}
template <typename Format, typename... Args> void logDebug(log4cpp::Category& c, const Format& fmt, const Args&... args)
{
    logAt(c, log4cpp::Priority::DEBUG, fmt, args...);
}
template <typename Format, typename... Args> void logInfo(log4cpp::Category& c, const Format& fmt, const Args&... args)
{
    logAt(c, log4cpp::Priority::INFO, fmt, args...);
}
template <typename Format, typename... Args> void logWarn(log4cpp::Category& c, const Format& fmt, const Args&... args)
{
    logAt(c, log4cpp::Priority::WARN, fmt, args...);
}
template <typename Format, typename... Args> void logError(log4cpp::Category& c, const Format& fmt, const Args&... args)
{
    logAt(c, log4cpp::Priority::ERROR, fmt, args...);
}

} // namespace ostrel
