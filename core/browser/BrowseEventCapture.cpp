#include "core/browser/BrowseEventCapture.h"
#include "core/browser/PageCapability.h"

#include "core/browser/BrowseEvent.h"
#include "core/browser/Browser.h"
#include "core/browser/JavascriptReference.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <nlohmann/json.hpp>

namespace ostrel {

namespace {

// "class" is read as the attribute: the property of that name does not exist in the DOM. A
// handler counts when the element has an object in its on... property, as the page's inline
// handlers and assigned functions give.
constexpr std::wstring_view SNAPSHOT = LR"js(function() {%s
  const text = v => (typeof v === 'string') ? v : '';
  const snapshot = (element, depth) => {
    let reference = '';
    try { reference = topReference(element); } catch (e) { }
    const result = {
      id: text(element.id), name: text(element.getAttribute('name')), tag: element.tagName,
      innerText: text(element.innerText), value: text(element.value), type: text(element.type),
      title: text(element.title), alt: text(element.alt), src: text(element.src),
      elementClass: text(element.getAttribute('class')), javascriptReference: reference,
      hasOnChange: element.onchange != null, hasOnClick: 'onclick' in element,
      hasOnMouseDown: 'onmousedown' in element,
    };
    if (depth === 0 && element.parentElement)
      result.parent = snapshot(element.parentElement, 1);
    return result;
  };
  return snapshot(this, 0);
})js";

std::wstring textOf(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? fromUtf8(found->get_ref<const std::string&>())
                                                       : std::wstring();
}

bool flagOf(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

std::shared_ptr<BrowseEvent> eventOf(const nlohmann::json& object, int depth)
{
    auto event = std::make_shared<BrowseEvent>();
    if (!object.is_object())
        return event;
    event->id = textOf(object, "id");
    event->name = textOf(object, "name");
    event->tag = textOf(object, "tag");
    event->innerText = textOf(object, "innerText");
    event->value = textOf(object, "value");
    event->type = textOf(object, "type");
    event->title = textOf(object, "title");
    event->alt = textOf(object, "alt");
    event->src = textOf(object, "src");
    event->elementClass = textOf(object, "elementClass");
    event->javascriptReference = textOf(object, "javascriptReference");
    event->hasOnChange = flagOf(object, "hasOnChange");
    event->hasOnClick = flagOf(object, "hasOnClick");
    event->hasOnMouseDown = flagOf(object, "hasOnMouseDown");
    // The snapshot holds the element and its parent, never more.
    const auto parent = object.find("parent");
    if (depth == 0 && parent != object.end() && parent->is_object())
        event->parent = eventOf(*parent, 1);
    return event;
}

} // namespace

std::shared_ptr<BrowseEvent> browseEventFromJson(std::string_view json)
{
    return eventOf(nlohmann::json::parse(json, nullptr, false), 0);
}

std::wstring browseEventSnapshotFunction() { return format(SNAPSHOT, JavascriptReference::referenceFunctions()); }

std::shared_ptr<BrowseEvent> captureBrowseEvent(
    Browser& browser, const ElementHandle& element, const std::wstring& eventType)
{
    auto event = browseEventFromJson(browser.require<PageCapability>(BrowserCapability::Elements)
                                         .callOnElement(element, browseEventSnapshotFunction(), "[]"));
    event->eventType = eventType;
    event->element = element;
    logDebug(BrowseEvent::log, L"New BrowseEvent registered for tag %s", event->tag);
    return event;
}

} // namespace ostrel
