#pragma once
// A snapshot of the page element on which a user event (click, mouse-over, mouse-down) happened
// while recording: the texts that recognise it again, its handlers, a JavaScript expression that
// finds it, and the same snapshot of its parent. The snapshot is taken in the page at event time
// (the page may navigate away right after) and filled in here; it is not refreshed later.
// Shared through std::shared_ptr; used on the recording browser's thread.

#include "core/browser/BrowserHandles.h"

#include <cstdint>
#include <memory>
#include <string>

namespace log4cpp {
class Category;
}

namespace ostrel {

class BrowseEvent {
public:
    // Empty texts, no flags, elementIndex -1, timeMs now, no parent, no element.
    BrowseEvent();
    BrowseEvent(const BrowseEvent&) = default;
    BrowseEvent& operator=(const BrowseEvent&) = default;
    virtual ~BrowseEvent();

    // Whether the element (or, failing that, its parent) can be found again: id, name, innerText,
    // title, alt or value non-empty, or an IMG (any letter case) with a src.
    [[nodiscard]] bool isIdentifiable() const;
    // Tag exactly "INPUT" or "BUTTON"; a BUTTON always, an INPUT of type "button", "submit" or
    // "image" (exact texts).
    [[nodiscard]] bool isButton() const;
    // "event=<type>tag=<tag>" then " id=", " name=", " title=", " alt=", " type=", " value=",
    // " innerText=" each only when not empty (log text; no blank before "tag=").
    [[nodiscard]] std::wstring toString() const;

    std::wstring id;
    std::wstring name;
    std::wstring tag; // upper case as the browser reports it for HTML
    std::wstring innerText;
    std::wstring value;
    std::wstring type;
    std::wstring title;
    std::wstring alt;
    std::wstring javascriptReference;
    std::wstring src;
    std::wstring elementClass;
    std::wstring eventType;
    bool hasOnChange = false;
    bool hasOnClick = false;
    bool hasOnMouseDown = false;
    bool spareFlag = false;
    // Recording made an item of this event; a second browse it starts records nothing more.
    bool recorded = false;
    std::int32_t timeMs = 0;
    std::int32_t elementIndex = -1;
    std::shared_ptr<BrowseEvent> parent;
    // The element while its document lives (null when the snapshot came without one).
    ElementHandle element;

    static log4cpp::Category& log;
};

} // namespace ostrel
