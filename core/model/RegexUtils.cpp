#include "core/model/RegexUtils.h"

#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/MiscUtils.h"

#include <array>
#include <functional>
#include <locale>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace ostrel::MiscUtils {
namespace {

// The user's locale; a plain "C" locale knows no letters beyond ASCII, so it is widened to
// C.UTF-8 where that exists.
const std::locale& regexLocale()
{
    static const std::locale locale = [] {
        try {
            std::locale user("");
            if (user.name() != "C" && user.name() != "POSIX")
                return user;
        } catch (const std::runtime_error&) {
        }
        try {
            return std::locale("C.UTF-8");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    return locale;
}

// Patterns can be page-sized; a message names only their start.
std::wstring shortPattern(std::wstring_view pattern)
{
    constexpr std::size_t SHOWN = 200;
    return pattern.size() <= SHOWN ? std::wstring(pattern) : std::wstring(pattern.substr(0, SHOWN)) + L"...";
}

// Runs one Boost call and turns the library's errors (a match whose backtracking exceeds the
// library's bound, memory exhaustion) into a GenericException naming the pattern.
template <typename Call> auto guarded(std::wstring_view pattern, Call call) -> decltype(call())
{
    try {
        return call();
    } catch (const boost::regex_error& e) {
        throw GenericException(L"Invalid regular expression \"%s\": %s", shortPattern(pattern), e.what());
    } catch (const std::runtime_error& e) {
        throw GenericException(L"Unable to match regular expression \"%s\": %s", shortPattern(pattern), e.what());
    }
}

std::wstring patternOf(const boost::wregex& expression)
{
    return expression.empty() ? std::wstring() : expression.str();
}

// Play compiles the same few patterns again for every page (automatic variables, checks, error
// filters), and compiling costs far more than matching a page. A compiled expression is
// immutable, shared by its copies and safe to match from several threads at once, so one cache
// serves the whole process. Bounded: page-sized patterns stay out, and a full cache starts over.
class CompiledRegexCache {
public:
    static constexpr std::size_t MAX_ENTRIES = 256;
    static constexpr std::size_t MAX_PATTERN_LENGTH = 1024;

    [[nodiscard]] std::optional<boost::wregex> find(std::wstring_view pattern, RegexCase letterCase) const
    {
        std::lock_guard guard(m_lock);
        const auto& entries = m_entries[index(letterCase)];
        const auto found = entries.find(pattern);
        if (found == entries.end())
            return std::nullopt;
        return found->second;
    }
    void add(std::wstring_view pattern, RegexCase letterCase, const boost::wregex& expression)
    {
        if (pattern.size() > MAX_PATTERN_LENGTH)
            return;
        std::map<std::wstring, boost::wregex, std::less<>> dropped;
        {
            std::lock_guard guard(m_lock);
            auto& entries = m_entries[index(letterCase)];
            if (entries.size() >= MAX_ENTRIES)
                dropped.swap(entries);
            entries.emplace(pattern, expression);
        }
        // The dropped expressions die outside the lock.
    }

private:
    static std::size_t index(RegexCase letterCase) { return letterCase == RegexCase::Insensitive ? 1 : 0; }

    mutable std::mutex m_lock;
    std::array<std::map<std::wstring, boost::wregex, std::less<>>, 2> m_entries;
};

CompiledRegexCache& compiledRegexes()
{
    static CompiledRegexCache cache;
    return cache;
}

} // namespace

boost::wregex compileRegex(std::wstring_view pattern, RegexCase letterCase)
{
    if (std::optional<boost::wregex> cached = compiledRegexes().find(pattern, letterCase))
        return std::move(*cached);
    boost::wregex compiled = guarded(pattern, [&] {
        boost::wregex expression;
        expression.imbue(regexLocale());
        boost::regex_constants::syntax_option_type flags = boost::regex_constants::perl;
        if (letterCase == RegexCase::Insensitive)
            flags |= boost::regex_constants::icase;
        expression.assign(pattern.begin(), pattern.end(), flags);
        return expression;
    });
    compiledRegexes().add(pattern, letterCase, compiled);
    return compiled;
}

bool checkRegexMatch(std::wstring_view text, const boost::wregex& expression)
{
    if (expression.empty() || expression.status() != 0)
        return false;
    return guarded(patternOf(expression), [&] { return boost::regex_search(text.begin(), text.end(), expression); });
}

bool checkRegexMatch(std::wstring_view text, std::wstring_view pattern, RegexCase letterCase)
{
    if (pattern.empty()) {
        logInfo(log, L"Attempt to match empty regex");
        return true;
    }
    return checkRegexMatch(text, compileRegex(pattern, letterCase));
}

bool matchRegex(std::wstring_view text, std::wstring_view pattern, std::vector<std::wstring>& results)
{
    if (pattern == L".*") {
        results.emplace_back(text);
        return true;
    }
    const boost::wregex expression = compileRegex(pattern);
    const bool hasGroup = expression.mark_count() >= 1;
    guarded(pattern, [&] {
        auto start = text.begin();
        auto flags = boost::match_default;
        boost::match_results<std::wstring_view::const_iterator> match;
        while (boost::regex_search(start, text.end(), match, expression, flags)) {
            const auto& taken = hasGroup ? match[1] : match[0];
            results.emplace_back(taken.matched ? taken.str() : std::wstring());
            if (match[0].second == start)
                break; // an empty match where this search began would repeat forever
            start = match[0].second;
            flags = boost::match_prev_avail | boost::match_not_bob;
        }
        return 0;
    });
    return !results.empty();
}

std::string leadingLiteral(std::wstring_view pattern)
{
    // Any alternation may let a match start elsewhere; knowing where it applies would need a parse.
    if (pattern.find(L'|') != std::wstring_view::npos)
        return {};
    constexpr std::wstring_view SPECIAL = L"\\^$.|?*+()[]{}";
    std::string literal;
    std::size_t at = 0;
    for (; at < pattern.size(); ++at) {
        const wchar_t c = pattern[at];
        if (c < 0x20 || c > 0x7e || SPECIAL.find(c) != std::wstring_view::npos)
            break;
        literal += static_cast<char>(c);
    }
    // "ab?", "ab*" and "ab{0,2}" need not contain the b; "ab+" does.
    if (!literal.empty() && at < pattern.size() && (pattern[at] == L'?' || pattern[at] == L'*' || pattern[at] == L'{'))
        literal.pop_back();
    return literal;
}

bool extract(std::wstring_view text, const boost::wregex& expression, std::wstring& result)
{
    if (expression.empty() || expression.status() != 0)
        return false;
    boost::match_results<std::wstring_view::const_iterator> match;
    const bool found = guarded(
        patternOf(expression), [&] { return boost::regex_search(text.begin(), text.end(), match, expression); });
    if (!found || expression.mark_count() < 1)
        return false;
    result = match[1].matched ? match[1].str() : std::wstring();
    return true;
}

std::wstring replace(std::wstring_view text, std::wstring_view pattern, std::wstring_view replacement)
{
    const boost::wregex expression = compileRegex(pattern);
    return guarded(pattern, [&] {
        std::wstring out;
        boost::regex_replace(std::back_inserter(out), text.begin(), text.end(), expression, std::wstring(replacement),
            boost::match_default | boost::format_all);
        return out;
    });
}

} // namespace ostrel::MiscUtils
