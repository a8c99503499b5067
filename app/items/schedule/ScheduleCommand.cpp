/*
 * Builds the texts and argument lists for running a script through a separate runner, at once or
 * delayed through at, and for handing variables over in a file. It also keeps a chain of script
 * names as newline-separated text. Apart from takeInheritedVariables, which consumes an
 * environment variable and a file, the functions only compute their results.
 */
#include "app/items/schedule/ScheduleCommand.h"

#include "base/GenericException.h"
#include "base/MiscFiles.h"
#include "base/NumberScan.h"
#include "base/Text.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

#include <unistd.h>

namespace ostrel::schedule {

std::vector<std::string> runnerArguments(const std::filesystem::path& runner, const std::filesystem::path& script)
{
    // One pass, as playing the whole script once in the program does; without -i the runner
    // repeats until stopped. Absolute, so that the runner never reads the script as one of its
    // options.
    return { runner.string(), "-i", "1", std::filesystem::absolute(script).lexically_normal().string() };
}

std::string variablesFileText(const NamedValues& variables)
{
    // An array of pairs keeps the order and any repeated names, which a JSON object would lose.
    nlohmann::json pairs = nlohmann::json::array();
    for (const auto& [name, value] : variables)
        pairs.push_back(nlohmann::json::array({ name, value }));
    // Text that is not UTF-8 goes as U+FFFD rather than failing the run.
    return pairs.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<NamedValues> parseVariablesFileText(std::string_view text)
{
    // With exceptions turned off, malformed text yields a discarded value, which is not an array
    // and so ends in nullopt.
    const nlohmann::json pairs = nlohmann::json::parse(text, nullptr, false);
    if (!pairs.is_array())
        return std::nullopt;
    NamedValues variables;
    for (const nlohmann::json& pair : pairs) {
        // One malformed pair rejects the whole text, so a caller never gets part of the variables.
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
            return std::nullopt;
        variables.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
    return variables;
}

// Takes the variables once: the environment variable is unset and the file deleted even if reading
// or parsing fails, so a second call returns an empty list.
NamedValues takeInheritedVariables()
{
    const char* named = std::getenv(VARIABLES_FILE_VARIABLE.data());
    if (!named)
        return {};
    // Copied first, since unsetenv may invalidate the pointer that getenv returned.
    const std::string path = named;
    ::unsetenv(VARIABLES_FILE_VARIABLE.data());
    std::string text;
    try {
        MiscUtils::readFile(fromUtf8(path), text);
    } catch (...) {
        ::unlink(path.c_str());
        throw;
    }
    ::unlink(path.c_str());
    std::optional<NamedValues> variables = parseVariablesFileText(text);
    if (!variables)
        throw GenericException(L"The inherited variables in %s cannot be read", fromUtf8(path));
    return std::move(*variables);
}

std::string quoteForShell(std::string_view argument)
{
    std::string quoted = "'";
    for (const char c : argument) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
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
    // exec replaces the job's shell with the command instead of keeping the shell waiting for it.
    std::string text = "exec";
    for (const auto& argument : arguments)
        text += " " + quoteForShell(argument);
    text += '\n';
    return text;
}

std::vector<std::string> atArguments(
    const std::filesystem::path& at, const std::filesystem::path& jobFile, long long minutes)
{
    // For 90 minutes this ends in the separate arguments now, +, 90 and minutes.
    return { at.string(), "-f", jobFile.string(), "now", "+", std::to_string(minutes), "minutes" };
}

// Hours 1 and minutes 30 give 90. The AsStored strings serve only the error messages.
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
    // Only the sum is checked, so a negative part may be offset by the other; 0 is accepted.
    if (total < 0)
        throw GenericException(L"Unable to schedule a run %d minutes in the past", static_cast<long>(-total));
    return total;
}

// Escaping the percent sign too keeps entries distinct: a line break becomes %0A, while a literal
// %0A in a name becomes %250A.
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
        // Compares whole entries in escaped form, so a name that is merely part of another does
        // not match. For the last entry end is npos, and substr takes the rest.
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
    // No separator goes before the first entry, as it would read back as an empty one.
    if (!extended.empty())
        extended += '\n';
    return extended + chainEntry(script);
}

} // namespace ostrel::schedule
