/*
 * Turns live page elements into JavaScript expressions and such expressions back into elements.
 * The generators are JavaScript text held here; captureLocalReference and the browser overload of
 * capture run it on one element and bring the expression back as text. findElement goes the other
 * way in two steps: a script stores the result of the expression in a window variable, then that
 * variable is evaluated as an element in the top frame. The event overload of capture only copies
 * an expression recorded earlier and needs no browser.
 */
#include "core/browser/JavascriptReference.h"
#include "core/browser/PageCapability.h"

#include "core/browser/BrowseEvent.h"
#include "core/browser/Browser.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <nlohmann/json.hpp>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(
    JavascriptReference, "JavascriptReference", 2 | VERSIONABLE_SCHEMA, &ElementReference::s_runtimeClass)

log4cpp::Category& JavascriptReference::log = logCategory("JavascriptReference");

namespace {
// The variable is reset first, so an expression that throws leaves null there and not the element
// of an earlier search.
constexpr std::wstring_view SEARCH_WRAPPER
    = L"window.javascriptReferenceResult=null; try { window.javascriptReferenceResult = (%s);}catch(e){}";
constexpr std::wstring_view RESULT = L"window.javascriptReferenceResult";
constexpr std::wstring_view NO_HTML_DOCUMENT = L"Unable to resolve javascript reference:  no HTML document available";

// The local expression: by id, by form and control name, the body, a position in the parent's
// list of that tag, or at last a position in document.all. Ids and names are quoted so that a
// quote or backslash in them cannot break the expression (the page chooses them).
constexpr std::wstring_view REFERENCE_FUNCTIONS = LR"js(
  const quote = s => s.replace(/\\/g, '\\\\').replace(/'/g, "\\'");
  const position = (list, element) => { let n = 0; while (n < list.length && list[n] !== element) ++n; return n; };
  const formReference = (doc, form) => {
    const name = form.getAttribute('name');
    return name ? 'document.' + name : 'document.forms[' + position(doc.forms, form) + ']';
  };
  const local = element => {
    const doc = element.ownerDocument;
    const tag = element.tagName;
    if (element.id)
      return "document.getElementById('" + quote(element.id) + "');";
    const control = element instanceof HTMLInputElement || element instanceof HTMLSelectElement
      || element instanceof HTMLTextAreaElement;
    if (control && element.name && element.form)
      return formReference(doc, element.form) + '.' + element.name;
    if (element instanceof HTMLFormElement)
      return formReference(doc, element);
    if (tag === 'BODY')
      return 'document.body';
    const parent = element.parentElement;
    if (parent) {
      const above = local(parent);
      if (above && above.indexOf('document.all') < 0)
        return above.replace(/;+$/, '') + ".getElementsByTagName('" + tag + "')["
          + position(parent.getElementsByTagName(tag), element) + ']';
    }
    return 'document.all[' + position(doc.all, element) + ']';
  };
  const topReference = element => {
    let expression = local(element);
    let view = element.ownerDocument.defaultView;
    try {
      while (view && view.frameElement) {
        const parent = view.parent;
        let name = view.name;
        if (!name)
          name = 'frames[' + position(parent.frames, view) + ']';
        expression = name + '.' + expression;
        view = parent;
      }
    } catch (e) {
      return '';
    }
    return expression;
  };
)js";

// The placeholder takes the generator functions, so each call carries its own copy of them and
// needs nothing installed in the page. The element arrives as "this".
constexpr std::wstring_view LOCAL_FUNCTION = L"function() {%s return local(this); }";
constexpr std::wstring_view TOP_FUNCTION = L"function() {%s return topReference(this); }";

std::wstring callForText(Browser& browser, const ElementHandle& element, std::wstring_view function)
{
    // With exceptions switched off, a reply that is not valid JSON becomes a discarded value,
    // which is no string and so ends as empty text. Exceptions thrown by the call on the element
    // itself still reach the caller.
    const nlohmann::json result
        = nlohmann::json::parse(browser.require<PageCapability>(BrowserCapability::Elements)
                                    .callOnElement(element, format(function, REFERENCE_FUNCTIONS), "[]"),
            nullptr, false);
    return result.is_string() ? fromUtf8(result.get_ref<const std::string&>()) : std::wstring();
}
} // namespace

JavascriptReference::~JavascriptReference() = default;

std::optional<ElementHandle> JavascriptReference::findElement(Browser& browser)
{
    std::wstring expression = expandedValue(browser);
    // The expression goes inside parentheses, where a semicolon is a syntax error. The generator
    // itself ends expressions made from an id with one: "document.getElementById('go');" loses it
    // here. Because expansion comes first, semicolons at the end of a variable's value go too.
    while (!expression.empty() && expression.back() == L';')
        expression.pop_back();
    PageCapability& page = browser.require<PageCapability>(BrowserCapability::Elements);
    browser.require<PageCapability>(BrowserCapability::Scripts).executeScript(format(SEARCH_WRAPPER, expression));
    const std::optional<FrameId> top = page.getTopFrame();
    if (!top) {
        logError(log, NO_HTML_DOCUMENT);
        return std::nullopt;
    }
    return page.evaluateElement(*top, std::wstring(RESULT));
}

// The filter is built from the same event as the expression, so both describe the same recorded
// element.
std::shared_ptr<JavascriptReference> JavascriptReference::capture(const BrowseEvent& event)
{
    if (event.javascriptReference.empty())
        return nullptr;
    auto reference = std::make_shared<JavascriptReference>();
    reference->setValue(event.javascriptReference);
    reference->setFilter(std::make_shared<ElementFilter>(event));
    return reference;
}

// The text also defines the helpers quote, position and formReference as constants, so a script
// that embeds it must not declare these names again in the same scope. The view points to constant
// text and stays valid.
std::wstring_view JavascriptReference::referenceFunctions() { return REFERENCE_FUNCTIONS; }

// The frame walk goes from the element's window outwards and puts each name in front: id "go" in
// frame "inner" of frame "outer" gives "outer.inner.document.getElementById('go');".
std::wstring JavascriptReference::capture(Browser& browser, const ElementHandle& element)
{
    return callForText(browser, element, TOP_FUNCTION);
}

// An element without an id or name builds on its parent's expression: the third LI below a parent
// with id "list" gives "document.getElementById('list').getElementsByTagName('LI')[2]". If the
// parent itself could only be reached through document.all, the element takes its own position
// there instead.
std::wstring JavascriptReference::captureLocalReference(Browser& browser, const ElementHandle& element)
{
    return callForText(browser, element, LOCAL_FUNCTION);
}

} // namespace ostrel
