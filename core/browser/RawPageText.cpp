/*
 * Searches page text with fixed Boost patterns and copies what they capture into strings and
 * links. For frames, a cheap scan for the word runs first, then each matched tag is searched again
 * for its name. For links, collectLinks cuts out whole anchors and hands each to findHref,
 * findLinkText and findTarget, which share firstGroup. The public functions search inside guarded,
 * so a std::runtime_error from the matcher reaches the caller as a GenericException. The compiled
 * patterns are the only shared state.
 */
#include "core/browser/RawPageText.h"

#include "core/browser/RequestUtils.h"
#include "base/GenericException.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/regex.hpp>

#include <algorithm>

namespace ostrel::RawPageText {

namespace {

constexpr auto FLAGS = boost::regex_constants::perl | boost::regex_constants::icase | boost::regex_constants::mod_s;

// Each pattern is compiled once for the process (a compiled Boost expression may be shared by
// threads for matching): compiling the frame-tag pattern took more time than scanning a page.
const boost::regex& frameTagPattern()
{
    static const boost::regex pattern(R"re(<i*frame.*?src="(.*?)".*?>)re", FLAGS);
    return pattern;
}
const boost::regex& frameNamePattern()
{
    static const boost::regex pattern(R"re(name.*?=.*?['"](.*?)['"])re", FLAGS);
    return pattern;
}
const boost::wregex& anchorPattern()
{
    static const boost::wregex pattern(LR"re(< *a.*?href.*?</a>)re", FLAGS);
    return pattern;
}
const boost::wregex& hrefPattern()
{
    // The group runs up to a blank or ">", so it takes a closing quote with it: href="a.htm">
    // captures a.htm" and stripQuotes removes the rest. The target pattern works the same way.
    static const boost::wregex pattern(LR"re(href *= *['"]?([^ >]+)[>'"]?)re", FLAGS);
    return pattern;
}
const boost::wregex& linkTextPattern()
{
    // The text may hold no "<", so an anchor whose text is wrapped in another tag, such as <a
    // href="x"><b>Go</b></a>, gives no match.
    static const boost::wregex pattern(LR"re(<a [^<]*?>([^<]*)</a>)re", FLAGS);
    return pattern;
}
const boost::wregex& targetPattern()
{
    static const boost::wregex pattern(LR"re(target *= *['"]?([^ >]+)[>'"]?)re", FLAGS);
    return pattern;
}

// "frame" in any case, as the patterns match it (their traits fold ASCII letters only).
bool mentionsFrame(std::string_view text)
{
    // Each page fetched is looked at: find (memchr) skips to the candidates far faster than a
    // folded compare of every byte.
    constexpr std::string_view rest = "rame";
    const auto foldedEqual = [](char c, char lower) { return (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) == lower; };
    // One pass for each case of the first letter. The size test requires four more characters
    // after it, so std::equal never reads past the end: "fram" alone leaves 4, which is not more
    // than 4, and is passed over.
    for (const char first : { 'f', 'F' })
        for (std::size_t at = text.find(first); at != std::string_view::npos; at = text.find(first, at + 1))
            if (text.size() - at > rest.size()
                && std::equal(rest.begin(), rest.end(), text.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                    [&](char lower, char c) { return foldedEqual(c, lower); }))
                return true;
    return false;
}

bool isQuote(wchar_t c) { return c == L'"' || c == L'\''; }

std::wstring stripQuotes(std::wstring text)
{
    if (!text.empty() && isQuote(text.front()))
        text.erase(0, 1);
    // Tested for empty again, since the text may have been a single quote: href="" captures just
    // the closing quote, which the first step has already removed.
    if (!text.empty() && isQuote(text.back()))
        text.pop_back();
    return text;
}

// Tells no match (nullopt) from a match with an empty group. The search is bounded by pointers, so
// the view needs no terminating zero, and the result is a copy independent of it.
std::optional<std::wstring> firstGroup(std::wstring_view text, const boost::wregex& pattern)
{
    boost::wcmatch match;
    if (!boost::regex_search(text.data(), text.data() + text.size(), match, pattern))
        return std::nullopt;
    return match.str(1);
}

// Boost reports a match that would take too long as an exception of its own.
template <typename Search> auto guarded(Search search)
{
    try {
        return search();
    } catch (const std::runtime_error& e) {
        throw GenericException(L"Unable to search the page text: %s", e.what());
    }
}

} // namespace

std::vector<FrameTag> findFrameTags(std::string_view content)
{
    // Without a zero byte find returns npos, and substr then keeps the whole content.
    content = content.substr(0, content.find('\0'));
    // Every frame tag holds "frame": a page without it (most pages) needs no pattern search.
    if (!mentionsFrame(content))
        return {};
    return guarded([content] {
        std::vector<FrameTag> tags;
        for (boost::cregex_iterator it(content.data(), content.data() + content.size(), frameTagPattern()), end;
             it != end; ++it) {
            // The strings are copies, so the tags stay valid after the content is gone.
            FrameTag tag { it->str(0), it->str(1), {} };
            tag.name = frameTagName(tag.tag);
            tags.push_back(std::move(tag));
        }
        return tags;
    });
}

std::string frameTagName(std::string_view tag)
{
    return guarded([tag] {
        boost::cmatch match;
        if (!boost::regex_search(tag.data(), tag.data() + tag.size(), match, frameNamePattern()))
            return std::string();
        return match.str(1);
    });
}

std::optional<std::wstring> findHref(std::wstring_view anchor)
{
    auto href = guarded([anchor] { return firstGroup(anchor, hrefPattern()); });
    if (!href)
        return std::nullopt;
    return stripQuotes(std::move(*href));
}

std::optional<std::wstring> findLinkText(std::wstring_view anchor)
{
    auto text = guarded([anchor] { return firstGroup(anchor, linkTextPattern()); });
    if (!text)
        return std::nullopt;
    // "&amp;" must come last: "&amp;nbsp;" then ends as the literal text "&nbsp;", where the other
    // order would turn it into a blank.
    boost::replace_all(*text, L"&nbsp;", L" ");
    boost::replace_all(*text, L"&amp;", L"&");
    if (text->empty())
        return std::nullopt;
    return text;
}

std::wstring findTarget(std::wstring_view anchor)
{
    auto target = guarded([anchor] { return firstGroup(anchor, targetPattern()); });
    return target ? stripQuotes(std::move(*target)) : std::wstring();
}

std::map<std::wstring, Link, std::less<>> collectLinks(std::wstring_view content, std::wstring_view baseUrl)
{
    std::map<std::wstring, Link, std::less<>> links;
    guarded([&] {
        for (boost::wcregex_iterator it(content.data(), content.data() + content.size(), anchorPattern()), end;
             it != end; ++it) {
            const std::wstring anchor = it->str(0);
            const auto href = findHref(anchor);
            if (!href)
                continue;
            // An anchor with an href but no plain text, such as one around an image, has no key to
            // be found by and is left out.
            auto text = findLinkText(anchor);
            if (!text)
                continue;
            // The address and target are worked out even when the text is already in the map;
            // try_emplace then drops them.
            links.try_emplace(std::move(*text), RequestUtils::qualifyUrl(baseUrl, *href), findTarget(anchor));
        }
        return 0;
    });
    return links;
}

} // namespace ostrel::RawPageText
