#pragma once
// The DOM inspector's reach into a page: reads a frame's document as a tree of the elements
// whose tags are shown (an element whose tag is hidden gives its children to the nearest shown
// ancestor), follows frame elements into their frames' documents (matched by order, as the
// browser lists them), and acts on one element found again by its place: the highlight border,
// its computed styles and a change of its inline style.
//
// An element is named by its frame and the child indices that lead to it from the document's
// body, so nothing of the page is held between calls. Runs on the browser's thread (the GUI
// thread for the view); each call is a page call of the browser's own.

#include "core/browser/BrowserHandles.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Browser;

// An element of a frame, by the child indices from the body down to it.
struct DomPlace {
    FrameId frame;
    std::vector<int> path;
    friend bool operator==(const DomPlace&, const DomPlace&) = default;
};

struct DomNode {
    std::wstring tag; // upper case
    std::wstring label; // the tag and what tells the element apart
    DomPlace place;
    // For a frame element: the frame its document was read from (empty: none was left).
    std::optional<FrameInfo> frame;
    std::vector<DomNode> children;
};

// What the element's information popup tells of it: tag, id, classes, its box on the page (CSS
// pixels of its frame's viewport) and a few of its computed styles, by name.
struct DomElementInfo {
    std::wstring tag;
    std::wstring id;
    std::wstring className;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // Where the element's frame stands in the top window's viewport (0, 0 for the top document).
    int frameLeft = 0;
    int frameTop = 0;
    std::vector<std::pair<std::wstring, std::wstring>> styles;
};

// The border an element had before it was highlighted: style, width, colour of its inline style.
struct DomBorder {
    std::wstring style;
    std::wstring width;
    std::wstring color;
    // Whether the element had a style attribute at all: one the highlight made goes again.
    bool hadStyle = true;
};

class DomPageReader {
public:
    // The tags shown when the tester chose none: the built-in default.
    static constexpr std::wstring_view DEFAULT_FILTER_TEXT = L"/";
    static constexpr std::wstring_view RAN_OUT_OF_FRAMES
        = L"Ran out of frames to populate for child frame with label %s";

    // The browser must outlive the reader.
    explicit DomPageReader(Browser& browser);

    // The page's frames, top document first (empty without a page).
    [[nodiscard]] FrameTree frames() const;
    // The document of `frame` with its child frames' documents below their frame elements.
    [[nodiscard]] std::vector<DomNode> read(const FrameInfo& frame, const std::set<std::wstring>& filter) const;
    // The same below one element, for a node whose own filter changed.
    [[nodiscard]] std::vector<DomNode> readBelow(const DomPlace& place, const std::set<std::wstring>& filter) const;

    // Puts the highlight border on the element and answers the border it had; none when the
    // element is gone.
    std::optional<DomBorder> highlight(const DomPlace& place) const;
    void restoreBorder(const DomPlace& place, const DomBorder& border) const;
    // The element's computed value of each named property (empty when it has none).
    [[nodiscard]] std::vector<std::wstring> computedStyles(
        const DomPlace& place, const std::vector<std::wstring>& names) const;
    // Sets a property of the element's inline style; false when the element is gone.
    bool setInlineStyle(const DomPlace& place, const std::wstring& name, const std::wstring& value) const;

    // The element of a place, for the browser's element calls; none when it has gone.
    [[nodiscard]] std::optional<ElementHandle> element(const DomPlace& place) const;
    // The place of an element the browser handed out (by a pick); none when it is outside the
    // body of its document.
    [[nodiscard]] std::optional<DomPlace> placeOf(const ElementHandle& element) const;
    // The element's markup as the page serialises it now; none when it has gone.
    [[nodiscard]] std::optional<std::wstring> outerHtml(const DomPlace& place) const;
    // What the information popup shows of the element; none when it has gone.
    [[nodiscard]] std::optional<DomElementInfo> describe(const DomPlace& place) const;
    // The computed styles describe() reads, in the order the popup template names them.
    [[nodiscard]] static const std::vector<std::wstring>& describedStyles();

    // The script expression that finds the element of a place again (null when it has gone).
    [[nodiscard]] static std::wstring locateExpression(const DomPlace& place);

    // The filter of a saved text: "/" the built-in default, else tag names joined by ",".
    [[nodiscard]] static std::set<std::wstring> filterFromText(std::wstring_view text);

    static log4cpp::Category& log;

private:
    [[nodiscard]] std::string evaluate(const FrameId& frame, const std::wstring& expression) const;
    void readFrame(const FrameInfo& frame, const FrameTree& all, const std::set<std::wstring>& filter,
        std::vector<DomNode>& into, const std::vector<int>& below) const;

    Browser& m_browser;
};

} // namespace ostrel
