#include "app/items/checks/PageTextSearch.h"
#include "core/browser/PageCapability.h"

#include "core/browser/Browser.h"
#include "core/browser/BrowserElements.h"
#include "base/CodePage.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/RegexUtils.h"
#include "base/Text.h"
#include "base/Utf.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ostrel::pagesearch {

namespace {
log4cpp::Category& pageTextSearchLog = logCategory("BrowserElements");
constexpr std::wstring_view REGEX_ERROR = L"Unable to execute regular expression \"%s\" due to error:  %s";
constexpr std::wstring_view BODY_EXPRESSION = L"document.body ? document.body.innerHTML : null";

bool isUtf8(std::string_view bytes)
{
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* end = at + bytes.size();
    while (at < end) {
        if (*at < 0x80) {
            ++at;
            continue;
        }
        const int length = *at >= 0xF0 ? 4 : *at >= 0xE0 ? 3 : *at >= 0xC0 ? 2 : 0;
        if (length == 0 || end - at < length || !isLegalUTF8Sequence(at, at + length))
            return false;
        at += length;
    }
    return true;
}

std::wstring withoutLineBreaks(std::wstring text)
{
    std::erase_if(text, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
    return text;
}

// A document that is no page (PDF, Word, PowerPoint) is searched through the text extracted from
// it, unless the search turned filtering off (then, like any other content, as received).
bool searchesExtractedText(const BrowserElements& node)
{
    return node.getSearchFiltered() && node.getEnableFiltering() && !node.getFilterExtension().empty();
}

// What of a node is searched: its content up to the first zero byte.
std::string_view searchedBytes(const BrowserElements& node)
{
    const std::string_view bytes = node.getContent();
    return bytes.substr(0, bytes.find('\0'));
}

// Whether what searchedBytes gives holds the literal, without a pass over the whole content for
// its zero byte first: the first occurrence counts when no zero byte comes before it.
bool searchedBytesHold(const BrowserElements& node, std::string_view literal)
{
    // The bytes of an extracted document say nothing of its text.
    if (searchesExtractedText(node))
        return true;
    if (literal.find('\0') != std::string_view::npos)
        return searchedBytes(node).find(literal) != std::string_view::npos;
    const std::string_view bytes = node.getContent();
    const std::size_t at = bytes.find(literal);
    return at != std::string_view::npos && bytes.substr(0, at).find('\0') == std::string_view::npos;
}
} // namespace

std::wstring nodeText(const BrowserElements& node)
{
    return searchesExtractedText(node) ? node.getFilteredSearchContent() : decodeText(searchedBytes(node));
}

std::wstring decodeText(std::string_view bytes) { return isUtf8(bytes) ? fromUtf8(bytes) : ansiToWide(bytes); }

bool rawFind(const BrowserElements& node, std::wstring_view text)
{
    return nodeText(node).find(text) != std::wstring::npos;
}

bool findRecursive(const BrowserElements& node, std::wstring_view text)
{
    logDebug(pageTextSearchLog, L"Searching for pattern [%s] in frame [%s] content size=[%d]", text,
        node.getFrameName(), static_cast<long>(node.getContent().size()));
    if (rawFind(node, text)) {
        logDebug(pageTextSearchLog, L"Pattern %s FOUND", text);
        return true;
    }
    logDebug(pageTextSearchLog, L"Pattern %s not found in frame [%s]", text, node.getFrameName());
    logDebug(pageTextSearchLog, L"Searching %d child frames", static_cast<long>(node.getChildren().size()));
    for (const auto& child : node.getChildren()) {
        if (findRecursive(*child, text)) {
            logDebug(pageTextSearchLog, L"Child found pattern");
            return true;
        }
    }
    logDebug(pageTextSearchLog, L"Child frame search failed to find pattern [%s]", text);
    return false;
}

const std::wstring& DecodedTexts::of(const BrowserElements& node)
{
    auto [at, added] = m_texts.try_emplace(&node);
    if (added)
        at->second = nodeText(node);
    return at->second;
}

void matchRegex(
    const BrowserElements& node, std::wstring_view pattern, std::vector<std::wstring>& matches, DecodedTexts* texts)
{
    try {
        // Both decodings turn each ASCII byte into that character and nothing else into ASCII:
        // a page whose bytes lack the literal every match starts with has no match, and is
        // neither decoded nor searched (the automatic variables ask this of every response).
        if (const std::string literal = searchLiteral(pattern); !literal.empty() && !searchedBytesHold(node, literal))
            return;
        if (texts)
            static_cast<void>(MiscUtils::matchRegex(texts->of(node), pattern, matches));
        else
            static_cast<void>(MiscUtils::matchRegex(nodeText(node), pattern, matches));
    } catch (const GenericException& error) {
        logError(pageTextSearchLog, REGEX_ERROR, pattern, error.getMessage());
    }
}

void matchRegexRecursive(
    const BrowserElements& node, std::wstring_view pattern, std::vector<std::wstring>& matches, DecodedTexts* texts)
{
    matchRegex(node, pattern, matches, texts);
    for (const auto& child : node.getChildren())
        matchRegexRecursive(*child, pattern, matches, texts);
}

std::string searchLiteral(std::wstring_view pattern)
{
    std::string literal = MiscUtils::leadingLiteral(pattern);
    if (!literal.empty())
        static_cast<void>(MiscUtils::compileRegex(pattern));
    return literal;
}

bool mayHoldRecursive(const BrowserElements& node, std::string_view literal)
{
    if (literal.empty() || searchedBytesHold(node, literal))
        return true;
    return std::any_of(node.getChildren().begin(), node.getChildren().end(),
        [literal](const auto& child) { return mayHoldRecursive(*child, literal); });
}

bool searchLiveBodies(Browser& browser, bool subframes, bool& supported, const LiveBodyVisitor& found)
{
    PageCapability* page = browser.as<PageCapability>();
    // Without a DOM the caller searches the text the browser received instead.
    const FrameTree frames = page ? page->getFrames() : FrameTree {};
    supported = !frames.empty();
    int position = 0;
    for (const FrameInfo& frame : frames) {
        const bool top = frame.parent.isNull();
        if (!top && !subframes)
            continue;
        try {
            const nlohmann::json body = nlohmann::json::parse(page->evaluate(frame.id, std::wstring(BODY_EXPRESSION)));
            if (body.is_string()
                && found(withoutLineBreaks(fromUtf8(body.get<std::string>())), top ? 0 : 1, frame.name))
                return true;
        } catch (const std::exception& error) {
            // A frame that went away or whose document cannot be read is skipped.
            logDebug(pageTextSearchLog, L"Found non-frame item indicated by error %s at position %d",
                fromUtf8(error.what()), static_cast<long>(position));
        }
        ++position;
    }
    return false;
}

} // namespace ostrel::pagesearch
