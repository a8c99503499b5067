/*
 * Reads, compares and rewrites raw header text with plain string searches and keeps no state
 * between calls. contentTypeOf takes the value out of a block, and mediaTypeOf and charsetOf then
 * take such a value apart. contentTypeOf and maskSecrets share the line walker forEachLine, which
 * hands out the line end apart from the line so that maskSecrets can rebuild the block with its
 * own line ends. ensureCrlf alone changes its argument in place.
 */
#include "core/browser/HeaderText.h"

#include "base/Text.h"
#include "platform/http/Headers.h"

#include <algorithm>
#include <cwctype>

namespace ostrel {

namespace {
constexpr std::wstring_view CONTENT_TYPE = L"content-type";
constexpr std::wstring_view CHARSET = L"charset";
constexpr std::wstring_view BLANKS = L" \t\r\n";

// The result is a view into the argument, so it must not outlive that text. Text made of blanks
// only gives an empty view.
std::wstring_view trim(std::wstring_view text)
{
    const auto first = text.find_first_not_of(BLANKS);
    if (first == std::wstring_view::npos)
        return {};
    const auto last = text.find_last_not_of(BLANKS);
    return text.substr(first, last - first + 1);
}

bool equalsIgnoreCase(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
        return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
    });
}

std::wstring lower(std::wstring_view text)
{
    std::wstring result(text);
    for (wchar_t& c : result)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return result;
}

// Calls the visitor with each line of the block (without its line end) and the line end itself.
template <typename Visitor> void forEachLine(std::wstring_view block, const Visitor& visitor)
{
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t end = block.find(L'\n', start);
        const std::size_t next = end == std::wstring_view::npos ? block.size() : end + 1;
        if (end == std::wstring_view::npos)
            end = block.size();
        // "A: 1\r\nB" is visited as "A: 1" with "\r\n", then as "B" with an empty line end. The
        // test against start keeps an empty line from taking a character of the line before it.
        std::size_t lineEnd = end;
        if (lineEnd > start && block[lineEnd - 1] == L'\r')
            --lineEnd;
        visitor(block.substr(start, lineEnd - start), block.substr(lineEnd, next - lineEnd));
        start = next;
    }
}
} // namespace

std::wstring HeaderText::contentTypeOf(std::wstring_view headerBlock)
{
    std::wstring result;
    bool found = false;
    forEachLine(headerBlock, [&](std::wstring_view line, std::wstring_view) {
        // The walker cannot be stopped early, so the flag skips the later lines: the first match
        // wins, even when its value is empty.
        if (found)
            return;
        const auto colon = line.find(L':');
        if (colon == std::wstring_view::npos || !equalsIgnoreCase(line.substr(0, colon), CONTENT_TYPE))
            return;
        // A bare CR ends the value too: it is no part of any header value.
        const std::wstring_view value = line.substr(colon + 1);
        result = trim(value.substr(0, value.find(L'\r')));
        found = true;
    });
    return result;
}

std::wstring HeaderText::mediaTypeOf(std::wstring_view contentType)
{
    return lower(trim(contentType.substr(0, contentType.find(L';'))));
}

std::wstring HeaderText::charsetOf(std::wstring_view contentType)
{
    std::size_t position = contentType.find(L';');
    while (position != std::wstring_view::npos) {
        const std::size_t next = contentType.find(L';', position + 1);
        const std::wstring_view parameter = contentType.substr(
            position + 1, next == std::wstring_view::npos ? std::wstring_view::npos : next - position - 1);
        const auto equals = parameter.find(L'=');
        if (equals != std::wstring_view::npos && equalsIgnoreCase(trim(parameter.substr(0, equals)), CHARSET)) {
            std::wstring_view value = trim(parameter.substr(equals + 1));
            // A lone quote is both front and back of the value; the size test leaves it as it is.
            if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"')
                value = value.substr(1, value.size() - 2);
            return std::wstring(trim(value));
        }
        position = next;
    }
    return {};
}

bool HeaderText::sameCharset(std::wstring_view a, std::wstring_view b) { return equalsIgnoreCase(trim(a), trim(b)); }

void HeaderText::ensureCrlf(std::wstring& block)
{
    // The blank line goes but the line end of the last header stays: "A: 1\r\n\r\n" becomes "A:
    // 1\r\n". An empty block becomes a single CR LF.
    if (block.size() >= 4 && block.ends_with(L"\r\n\r\n"))
        block.resize(block.size() - 2);
    else if (!block.ends_with(L"\r\n"))
        block += L"\r\n";
}

std::wstring HeaderText::maskSecrets(std::wstring_view block)
{
    std::wstring result;
    result.reserve(block.size());
    forEachLine(block, [&](std::wstring_view line, std::wstring_view lineEnd) {
        const auto colon = line.find(L':');
        if (colon != std::wstring_view::npos) {
            const std::string name = toUtf8(trim(line.substr(0, colon)));
            const std::string value = toUtf8(trim(line.substr(colon + 1)));
            const std::string masked = http::maskHeaderValue(name, value);
            // Only a line whose value the masking changed is written anew, with exactly one blank
            // after the colon. Other lines are copied untouched, so their spacing survives.
            if (masked != value) {
                result += line.substr(0, colon);
                result += L": ";
                result += fromUtf8(masked);
                result += lineEnd;
                return;
            }
        }
        result += line;
        result += lineEnd;
    });
    return result;
}

} // namespace ostrel
