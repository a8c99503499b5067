#pragma once
// MiscUtils: the one flavour of regular expressions in the system. Boost.Regex on wide text, Perl
// syntax, the user's locale for character classes and case folding; a search, not a whole-text
// match; patterns compiled on every call. A pattern that does not compile, or a match too complex
// to finish, throws GenericException naming the pattern and the reason.

#include <boost/regex.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace ostrel::MiscUtils {

enum class RegexCase { Sensitive, Insensitive };

// Compiles `pattern` in the system's flavour; throws GenericException when it is invalid.
[[nodiscard]] boost::wregex compileRegex(std::wstring_view pattern, RegexCase letterCase = RegexCase::Sensitive);

// True when `expression` matches anywhere in `text`; false for an expression that never compiled.
[[nodiscard]] bool checkRegexMatch(std::wstring_view text, const boost::wregex& expression);
// An empty pattern matches every text (and logs "Attempt to match empty regex").
[[nodiscard]] bool checkRegexMatch(std::wstring_view text, std::wstring_view pattern, RegexCase letterCase);
// Appends group 1 of every match (the whole match when the pattern has no group) to `results`,
// which is not cleared; ".*" appends the whole text. Stops after an empty match at the search
// position. True when `results` is not empty afterwards.
bool matchRegex(std::wstring_view text, std::wstring_view pattern, std::vector<std::wstring>& results);
// The ASCII text every match of `pattern` (compiled case-sensitive in the system's flavour) starts
// with, or empty when none is known. Conservative: it stops at the first character that is not a
// plain printable ASCII literal, gives up on any alternation, and leaves out a last character
// that a quantifier makes optional. A text without it has no match, so a caller may skip
// decoding and searching it.
[[nodiscard]] std::string leadingLiteral(std::wstring_view pattern);
// Group 1 of the first match into `result`; false (and `result` unchanged) when nothing matches
// or the expression has no group.
bool extract(std::wstring_view text, const boost::wregex& expression, std::wstring& result);
// Every match replaced by `replacement` in Boost's extended format ($1, $&, ?1 conditionals,
// escapes); the rest copied unchanged.
[[nodiscard]] std::wstring replace(std::wstring_view text, std::wstring_view pattern, std::wstring_view replacement);

} // namespace ostrel::MiscUtils
