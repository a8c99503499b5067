#pragma once
// Builds browse events from live elements: the snapshot of an element (and of its parent, two
// levels at most) that a user event hit, with the JavaScript expression that finds it again,
// read in one round trip before the page can navigate away.

#include "core/browser/BrowserHandles.h"

#include <memory>
#include <string>
#include <string_view>

namespace ostrel {

class Browser;
class BrowseEvent;

// The event's snapshot of the element; eventType as the page named the event ("click"). Throws
// "element is gone" when its document has gone; a property the element lacks reads as empty.
[[nodiscard]] std::shared_ptr<BrowseEvent> captureBrowseEvent(
    Browser& browser, const ElementHandle& element, const std::wstring& eventType);
// The script function that takes the snapshot of `this` (an element) and returns it as an object:
// for pages that report their own events.
[[nodiscard]] std::wstring browseEventSnapshotFunction();
// The snapshot fields of one element from the JSON the page returns ("parent" recursing once).
[[nodiscard]] std::shared_ptr<BrowseEvent> browseEventFromJson(std::string_view json);

} // namespace ostrel
