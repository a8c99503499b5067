#pragma once
// Finds the document behind a frame or inline-frame element: the element's position among its
// document's frame elements picks the child frame at that position in the browser's frame list
// (documents list their frame elements in the order their frames are embedded).

#include "core/browser/BrowserHandles.h"

#include <optional>

namespace ostrel {

class Browser;

// The frame the element shows; none when the element is no frame element or its frame has gone.
// Blocks (two round trips); throws "element is gone" when the element's document has gone.
[[nodiscard]] std::optional<FrameId> findFrameDocument(Browser& browser, const ElementHandle& frameElement);

} // namespace ostrel
