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

// The element a click on `this` acts on: the element itself when it has a text, name or id of
// its own to be found again by (the same fields isIdentifiable reads, the parent left out), else
// the link or button it lies in: an icon drawn inside a link (an svg and its path, an empty i or
// span) is clicked as the link. Without such a link or button, the element itself.
constexpr std::wstring_view CLICKED = LR"js(function() {
  const text = v => (typeof v === 'string') ? v : '';
  const own = e => text(e.id) !== '' || text(e.getAttribute('name')) !== '' || text(e.innerText) !== ''
    || text(e.title) !== '' || text(e.alt) !== '' || text(e.value) !== ''
    || (String(e.tagName).toUpperCase() === 'IMG' && text(e.src) !== '');
  if (own(this) || !this.parentElement)
    return this;
  return this.parentElement.closest('a, button') || this;
})js";

// The snapshot of the element a click on `this` acts on, saying whether that is another element.
constexpr std::wstring_view CLICK_SNAPSHOT = LR"js(function() {
  const clicked = (%s).call(this);
  const result = (%s).call(clicked);
  result.enclosing = clicked !== this;
  return result;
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

std::wstring clickedElementFunction() { return std::wstring(CLICKED); }

std::shared_ptr<BrowseEvent> captureClickEvent(Browser& browser, const ElementHandle& hit)
{
    const std::string snapshot
        = browser.require<PageCapability>(BrowserCapability::Elements)
              .callOnElement(hit, format(CLICK_SNAPSHOT, CLICKED, browseEventSnapshotFunction()), "[]");
    auto event = browseEventFromJson(snapshot);
    event->eventType = L"click";
    // The handle is kept only for the element the snapshot describes (it finds the match index).
    const nlohmann::json fields = nlohmann::json::parse(snapshot, nullptr, false);
    const auto enclosing = fields.is_object() ? fields.find("enclosing") : fields.end();
    if (!fields.is_object() || enclosing == fields.end() || !enclosing->is_boolean() || !enclosing->get<bool>())
        event->element = hit;
    logDebug(BrowseEvent::log, L"New BrowseEvent registered for tag %s", event->tag);
    return event;
}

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
