#pragma once
// The searches of a content check over what a browser shows: the page source as received (a
// BrowserElements snapshot, one node per document) and the live body markup of the page and its
// frames (read through the browser's script evaluation). Sources are decoded as UTF-8 when they
// are valid UTF-8, else in the 8-bit ANSI code page.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel {

class Browser;
class BrowserElements;

namespace pagesearch {

// The bytes as UTF-8 when they are valid UTF-8, else in the 8-bit ANSI code page.
[[nodiscard]] std::wstring decodeText(std::string_view bytes);
// The searchable text of one node: the text extracted from a PDF, Word or PowerPoint document
// the engine marked search-filtered while the node's filtering is on, else its content decoded.
[[nodiscard]] std::wstring nodeText(const BrowserElements& node);
// The texts of one snapshot's nodes, each decoded at its first use and kept: many patterns
// searched over one page (a pass of automatic variables) decode it once. Keyed by node address:
// the snapshot must outlive it and stay unchanged meanwhile.
class DecodedTexts {
public:
    [[nodiscard]] const std::wstring& of(const BrowserElements& node);

private:
    std::unordered_map<const BrowserElements*, std::wstring> m_texts;
};

// Case-sensitive substring search of the node's text; an empty text is found everywhere.
[[nodiscard]] bool rawFind(const BrowserElements& node, std::wstring_view text);
// rawFind on the node, then on each child frame, depth first.
[[nodiscard]] bool findRecursive(const BrowserElements& node, std::wstring_view text);
// Appends the node's matches of the pattern (capture group 1 when the pattern has one, else the
// whole match; ".*" appends the whole text). A pattern that does not compile is logged and
// appends nothing. With `texts`, the node's text is taken from (and kept in) it.
void matchRegex(const BrowserElements& node, std::wstring_view pattern, std::vector<std::wstring>& matches,
    DecodedTexts* texts = nullptr);
// matchRegex on the node, then on each child frame, depth first.
void matchRegexRecursive(const BrowserElements& node, std::wstring_view pattern, std::vector<std::wstring>& matches,
    DecodedTexts* texts = nullptr);

// The literal every match of the pattern starts with (MiscUtils::leadingLiteral), or "" when
// there is none; throws GenericException when the pattern does not compile, so that a pattern
// which would be reported as invalid is never skipped by its literal.
[[nodiscard]] std::string searchLiteral(std::wstring_view pattern);

// Whether the node or one of its child frames may hold a match of a pattern whose every match
// starts with `literal` (MiscUtils::leadingLiteral): false when none of their searched bytes hold
// it, so matchRegexRecursive would find nothing there. An empty literal may match anywhere.
[[nodiscard]] bool mayHoldRecursive(const BrowserElements& node, std::string_view literal);

// Calls `found` with the live body markup (inner HTML, line breaks removed) of the top document,
// then, when subframes are asked for, of each frame in document order, until it answers true;
// true then. Besides the markup it gets the depth (0 for the top document, 1 for frames) and the
// frame's window name (empty for the top document and unnamed frames). Frames that cannot be read
// are logged and skipped. A browser without a document object model (no frames) sets `supported`
// false and finds nothing.
using LiveBodyVisitor = std::function<bool(const std::wstring& body, int depth, const std::wstring& frameName)>;
bool searchLiveBodies(Browser& browser, bool subframes, bool& supported, const LiveBodyVisitor& found);

} // namespace pagesearch
} // namespace ostrel
