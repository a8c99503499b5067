#pragma once
// Finds a link of a browser's page by its visible text: the first anchor, in page order (the top
// document before its frames, elements in document order), whose whole inner text equals the text
// exactly and that has an href. The text is matched as given: no trimming, no variables.

#include <memory>
#include <string>

namespace ostrel {

class Browser;
class Link;

// The link (its absolute address and target frame name), or null when no anchor matches or the
// browser shows no page document. Blocks (one round trip per frame).
[[nodiscard]] std::shared_ptr<Link> resolveLinkInPage(Browser& browser, const std::wstring& text);

} // namespace ostrel
