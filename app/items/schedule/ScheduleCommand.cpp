#include "app/items/schedule/ScheduleCommand.h"

#include "base/GenericException.h"
#include "base/NumberScan.h"

namespace ostrel::schedule {

std::vector<std::string> runnerArguments(const std::filesystem::path& runner,
    const std::vector<std::pair<std::string, std::string>>& variables, const std::filesystem::path& script)
{
    // One pass, as playing the whole script once in the program does; without -i the runner
    // repeats until stopped.
    std::vector<std::string> arguments { runner.string(), "-i", "1" };
    for (const auto& [name, value] : variables) {
        arguments.emplace_back("-D");
        arguments.push_back(name + "=" + value);
    }
    // Absolute, so that the runner never reads it as one of its options.
    arguments.push_back(std::filesystem::absolute(script).lexically_normal().string());
    return arguments;
}

std::string quoteForShell(std::string_view argument)
{
    std::string quoted = "'";
    for (const char c : argument) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string jobText(const std::vector<std::string>& arguments)
{
    std::string text = "exec";
    for (const auto& argument : arguments)
        text += " " + quoteForShell(argument);
    text += '\n';
    return text;
}

std::vector<std::string> atArguments(
    const std::filesystem::path& at, const std::filesystem::path& jobFile, long long minutes)
{
    return { at.string(), "-f", jobFile.string(), "now", "+", std::to_string(minutes), "minutes" };
}

long long delayMinutes(std::wstring_view hours, std::wstring_view hoursAsStored, std::wstring_view minutes,
    std::wstring_view minutesAsStored)
{
    const std::optional<ScannedInteger> h = scanInteger(hours);
    if (!h)
        throw GenericException(L"Unable to parse hours from string %s", std::wstring(hoursAsStored));
    const std::optional<ScannedInteger> m = scanInteger(minutes);
    if (!m)
        throw GenericException(L"Unable to parse minutes from string %s", std::wstring(minutesAsStored));
    // scanInteger saturates near 2^62: the sum cannot overflow, and at refuses absurd dates itself.
    const long long total = h->value * 60 + m->value;
    if (total < 0)
        throw GenericException(L"Unable to schedule a run %d minutes in the past", static_cast<long>(-total));
    return total;
}

std::string chainEntry(std::string_view script)
{
    std::string entry;
    for (const char c : script) {
        if (c == '%')
            entry += "%25";
        else if (c == '\n')
            entry += "%0A";
        else
            entry += c;
    }
    return entry;
}

bool chainHolds(std::string_view chain, std::string_view script)
{
    const std::string entry = chainEntry(script);
    while (!chain.empty()) {
        const std::size_t end = chain.find('\n');
        if (chain.substr(0, end) == entry)
            return true;
        if (end == std::string_view::npos)
            break;
        chain.remove_prefix(end + 1);
    }
    return false;
}

std::string extendChain(std::string_view chain, std::string_view script)
{
    std::string extended(chain);
    if (!extended.empty())
        extended += '\n';
    return extended + chainEntry(script);
}

} // namespace ostrel::schedule
