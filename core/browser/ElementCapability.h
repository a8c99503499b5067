#pragma once
// The page as a document: its frames, their sources and the elements in them. Browsers with a DOM
// (the embedded view, the off-screen engine); the raw engine keeps text only. Thread: the
// browser's. A handle whose document has gone gives the exception "element is gone" (elements)
// or an empty answer (frames), as each operation says.

#include "core/browser/BrowserCapability.h"
#include "core/browser/BrowserHandles.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class ElementCapability {
public:
    static constexpr BrowserCapability KIND = BrowserCapability::Elements;

    ElementCapability() = default;
    ElementCapability(const ElementCapability&) = delete;
    ElementCapability& operator=(const ElementCapability&) = delete;
    virtual ~ElementCapability() = default;

    // The page's frames in document order, depth first, top document first; empty without a
    // page. Blocks. Frames that have gone meanwhile are left out.
    [[nodiscard]] virtual FrameTree getFrames() = 0;
    // The top document of the page (what old code called the page document): none when the page
    // is no HTML document. Throws GenericException "Unable to retrieve document object from
    // browser" when the browser has no page at all.
    [[nodiscard]] virtual std::optional<FrameId> getTopFrame() = 0;
    // The source of that frame's document as received (bytes, for PDFs too); empty when the frame
    // has gone. Blocks.
    [[nodiscard]] virtual std::vector<std::uint8_t> getFrameSource(const FrameId& frame) = 0;
    // Evaluates an expression that yields an element; none when it yields no element or throws.
    // Blocks.
    [[nodiscard]] virtual std::optional<ElementHandle> evaluateElement(
        const FrameId& frame, const std::wstring& expression)
        = 0;
    // Calls `function (this = the element, arguments from argumentsJson, a JSON array) in the
    // element's frame and returns the result as JSON text. Throws "element is gone" when its
    // document has gone. Blocks.
    virtual std::string callOnElement(
        const ElementHandle& element, const std::wstring& function, const std::string& argumentsJson)
        = 0;
    // A trusted mouse click in the middle of the element (scrolled into view first). Throws
    // "element is gone" as above. Returns once the input was dispatched, not when a navigation it
    // starts has finished.
    virtual void clickElement(const ElementHandle& element) = 0;
    // The element at a point of the viewport (CSS pixels), descending into frames; none when the
    // point hits nothing. Blocks.
    [[nodiscard]] virtual std::optional<ElementHandle> elementFromPoint(int x, int y) = 0;
};

} // namespace ostrel
