#pragma once
// What the raw engine finds in a page's text without parsing it: frame tags (to fetch their
// sources) and anchors (to resolve links by their visible text). Fixed regular expressions, matched
// without letter case, "." matching line breaks too; pages that scripts build are invisible here.
// Pure functions over outside input; thread-safe.

#include "core/browser/Link.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::RawPageText {

struct FrameTag {
    std::string tag; // the whole <frame ...> or <iframe ...> tag
    std::string source; // its src attribute as written
    std::string name; // its name attribute, empty when it has none
};

// Every frame tag with a double-quoted src, in page order, searched in the content up to its first
// zero byte. Throws GenericException when a match is too complex to finish.
[[nodiscard]] std::vector<FrameTag> findFrameTags(std::string_view content);
// The name attribute of a frame tag, or empty.
[[nodiscard]] std::string frameTagName(std::string_view tag);

// Of one anchor ("<a ...>...</a>"): the href value without one leading and one trailing quote (none
// when there is no href), the visible text with "&nbsp;" as a blank and "&amp;" as "&" (none when
// empty), and the target without quotes (empty when there is none).
[[nodiscard]] std::optional<std::wstring> findHref(std::wstring_view anchor);
[[nodiscard]] std::optional<std::wstring> findLinkText(std::wstring_view anchor);
[[nodiscard]] std::wstring findTarget(std::wstring_view anchor);

// The links of a page by their visible text, addresses made absolute against baseUrl; of two
// anchors with the same text the first is kept. Anchors without href or text are skipped.
[[nodiscard]] std::map<std::wstring, Link, std::less<>> collectLinks(
    std::wstring_view content, std::wstring_view baseUrl);

} // namespace ostrel::RawPageText
