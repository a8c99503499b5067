/*
 * Turns the text before the caret into a completion request and sizes the editor's scroll range,
 * as plain functions on strings that keep no state. findTarget yields the expression; fixedWords
 * answers for three known names, and for the rest completionScript builds the page script that
 * collects the members. Both sources give the same form, one string of words separated by blanks,
 * so a caller can treat them alike.
 */
#include "ui/toolkit/ScriptCompletion.h"

#include "base/Text.h"

#include <algorithm>

namespace ostrel::scriptcompletion {

namespace {
constexpr std::wstring_view DEFAULT_TARGET = L"window";
// Neither "." nor any bracket is listed: a dot belongs to a chain such as a.b.c, and the brackets
// are counted by findTarget instead.
constexpr std::wstring_view STOP_CHARACTERS = L"{} \t\n\r;'#&%^*+-/=!|<>,?";

constexpr std::wstring_view OSTREL_WORDS
    = L"addValue eval clearResponses deleteVariable getVariable getVariableNames getVariableProperty info isPlaying "
      L"playAll quit saveResponseTimes seek setSilent setUIOption setVariableProperty summary record version progress";
constexpr std::wstring_view MATH_WORDS = L"abs acos asin atan atan2 ceil cos E exp floor LN10 log LOG10E LOG2E max min "
                                         L"PI pow random round sin sqrt SQRT_1_2 SQRT2 tan";
constexpr std::wstring_view DATE_WORDS = L"parse UTC";

// Kept byte for byte, "clearTImeout" included: the list pages have always been offered.
constexpr std::wstring_view COMPLETION_SCRIPT
    = L"try {var _x = %s;var output = '';\nif(typeof _x == 'string') { output='charAt charCodeAt concat indexOf "
      L"lastIndexOf match replace search slice split substring substr toLowerCase toUpperCase'; }\nelse\n"
      L"if(_x.toLocaleTimeString) { output='getDate getDay getFullYear getHours getMilliseconds getMinutes getMonth "
      L"getSeconds getTime getUTCDate getUTCDay getUTCFullYear getUTCHours getUTCMilliseconds getUTCMinutes "
      L"getUTCMonth getUTCSeconds getTimezoneOffset getYear setDate setFullYear setHours setMilliseconds setMinutes "
      L"setMonth setSeconds setTime setDate setFullYear setHours setMilliseconds setMinutes setMonth setSeconds "
      L"setYear toDateString toGMTString toLocaleDateString toLocaleString toLocaleTimeString toString toTimeString "
      L"toUTCString valueOf';}\nelse {\n  var completions = new Array();\n  if(_x.clientInformation && _x.moveBy) { "
      L"completions=['alert','blur','clearInterval','clearTImeout','close','confirm','focus','moveBy','moveTo','open',"
      L"'prompt','resizeBy','resizeTo','scroll','scrollBy','scrollTo','setInterval','setTimeout'];}  for(i in _x) { "
      L"completions.push(i);  }\n  completions.sort( function (j,k) { if(j==k) return 0; return "
      L"j.toLowerCase()<k.toLowerCase() ? -1 : 1; } );\n  output = completions.join(' ');\n}\n"
      L"ostrel.result('getCompletions', 0, output);\n} catch(e){ ostrel.result('getCompletions', 1, ''); }";
} // namespace

Target findTarget(std::wstring_view line)
{
    const std::size_t dot = line.rfind(L'.');
    if (dot == std::wstring_view::npos)
        return { std::wstring(DEFAULT_TARGET), 0 };
    const std::wstring_view before = line.substr(0, dot);
    int parentheses = 0;
    int brackets = 0;
    std::size_t start = before.size();
    while (start > 0) {
        const wchar_t c = before[start - 1];
        if (c == L')')
            ++parentheses;
        else if (c == L']')
            ++brackets;
        else if (c == L'(')
            --parentheses;
        else if (c == L'[')
            --brackets;
        // A count below zero means an opening bracket whose partner is not to its left-hand text,
        // so the expression starts just after it: "foo(document.body." gives "document.body".
        if (parentheses < 0 || brackets < 0)
            break;
        // Stop characters count only outside brackets. In "x = a[i + 1].na" the blanks and "+"
        // inside the brackets are passed over, the blank before "a" ends the walk, and the result
        // is "a[i + 1]" with 2 characters typed.
        if (parentheses == 0 && brackets == 0 && STOP_CHARACTERS.find(c) != std::wstring_view::npos)
            break;
        --start;
    }
    std::wstring expression(before.substr(start));
    if (expression.empty())
        expression = DEFAULT_TARGET;
    return { std::move(expression), line.size() - dot - 1 };
}

// The comparison is exact and case-sensitive. The views returned point at string literals, so they
// stay valid after the call.
std::optional<std::wstring_view> fixedWords(std::wstring_view expression)
{
    if (expression == L"ostrel")
        return OSTREL_WORDS;
    if (expression == L"Math")
        return MATH_WORDS;
    if (expression == L"Date")
        return DATE_WORDS;
    return std::nullopt;
}

// The expression replaces the script's single %s as it stands and is evaluated once, into _x. A
// percent sign added to the script text would be read as part of the format.
std::wstring completionScript(std::wstring_view expression) { return format(COMPLETION_SCRIPT, expression); }

int scrollWidth(std::wstring_view text)
{
    std::size_t longest = 0;
    std::size_t start = 0;
    // Each CR or LF ends a line, so a CR LF pair merely adds an empty line that cannot be the
    // longest. Past the last break, end is the text size and start moves beyond it, which ends the
    // loop. A longest line of 30 characters gives 240, one of 20 gives the minimum of 200.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(L"\r\n", start), text.size());
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    return static_cast<int>(std::max<std::size_t>(200, 8 * longest));
}

} // namespace ostrel::scriptcompletion
