#include "core/browser/PageEventHook.h"

#include "core/browser/BrowseEvent.h"
#include "core/browser/BrowseEventCapture.h"
#include "base/Text.h"

#include <nlohmann/json.hpp>

namespace ostrel {

const char* const PageEventHook::BINDING = "__ostrelPageEvent";

namespace {

// Capture phase on the window: the page's own handlers cannot keep the event from us.
const wchar_t* const LISTENERS = LR"((() => {
    const report = window.__ostrelPageEvent;
    if (typeof report !== 'function' || window.__ostrelPageEventsHooked) return;
    Object.defineProperty(window, '__ostrelPageEventsHooked', { value: true });
    const snapshot = %s;
    const send = (kind, event) => {
        try {
            if (event.target instanceof Element)
                report(JSON.stringify({ kind: kind, element: snapshot.call(event.target) }));
        } catch (e) { }
    };
    addEventListener('mouseover', event => send('mouseover', event), true);
    addEventListener('mousedown', event => send('mousedown', event), true);
})())";

} // namespace

std::wstring PageEventHook::script() { return format(LISTENERS, browseEventSnapshotFunction()); }

std::optional<PageEventReport> PageEventHook::parseReport(std::string_view payload)
{
    const nlohmann::json report = nlohmann::json::parse(payload, nullptr, false);
    if (!report.is_object())
        return std::nullopt;
    const auto kind = report.find("kind");
    const auto element = report.find("element");
    if (kind == report.end() || !kind->is_string() || element == report.end() || !element->is_object())
        return std::nullopt;
    PageEventReport result;
    if (*kind == "mouseover")
        result.kind = PageEventReport::Kind::MouseOver;
    else if (*kind == "mousedown")
        result.kind = PageEventReport::Kind::MouseDown;
    else
        return std::nullopt;
    result.event = browseEventFromJson(element->dump());
    result.event->eventType = result.kind == PageEventReport::Kind::MouseOver ? L"mouseover" : L"mousedown";
    return result;
}

} // namespace ostrel
