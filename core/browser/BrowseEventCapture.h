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
// The snapshot of what a click on the element `hit` acts on: the element itself, or the link or
// button it lies in when it has nothing of its own to be found again by (clickedElementFunction).
// eventType "click"; the element handle is kept only when the snapshot is of `hit` itself. Throws
// as captureBrowseEvent.
[[nodiscard]] std::shared_ptr<BrowseEvent> captureClickEvent(Browser& browser, const ElementHandle& hit);
// The script function that returns the element a click on `this` (an element) acts on.
[[nodiscard]] std::wstring clickedElementFunction();
// The script function that takes the snapshot of `this` (an element) and returns it as an object:
// for pages that report their own events.
[[nodiscard]] std::wstring browseEventSnapshotFunction();
// The snapshot fields of one element from the JSON the page returns ("parent" recursing once).
[[nodiscard]] std::shared_ptr<BrowseEvent> browseEventFromJson(std::string_view json);

} // namespace ostrel
