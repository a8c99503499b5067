/*
 * Carries user actions from a page to the program as JSON reports. script() builds the JavaScript
 * whose window listeners send each report as a string, and parseReport turns one such string into
 * a typed PageEventReport, or nothing when it does not fit. The two sides are tied by the "kind"
 * field and the data that goes with it, so a new kind has to be added to both. A press arrives as
 * two reports, the frame's forms and then the "mousedown", and a click made by the keyboard is
 * reported in the same way.
 */
#include "core/browser/PageEventHook.h"

#include "core/browser/BrowseEvent.h"
#include "core/browser/BrowseEventCapture.h"
#include "core/browser/FormStateCapture.h"
#include "core/browser/MultipartRebuild.h"
#include "base/Text.h"

#include <boost/algorithm/string/predicate.hpp>
#include <nlohmann/json.hpp>

namespace ostrel {

// LISTENERS spells this name out as window.__ostrelPageEvent. If only one of them changes, the
// script finds no function there and returns without adding a listener.
const char* const PageEventHook::BINDING = "__ostrelPageEvent";

namespace {

// Capture phase on the window: the page's own handlers cannot keep the event from us. The forms
// go before the press they belong to: reports of one frame arrive in the order sent.
const wchar_t* const LISTENERS = LR"((() => {
    const report = window.__ostrelPageEvent;
    if (typeof report !== 'function' || window.__ostrelPageEventsHooked) return;
    Object.defineProperty(window, '__ostrelPageEventsHooked', { value: true });
    const snapshot = %s;
    const clicked = %s;
    const forms = () => %s;
    // A press is reported on the element it acts on (an icon's link rather than the icon).
    const send = (kind, event) => {
        try {
            if (event.target instanceof Element) {
                const element = kind === 'mousedown' ? clicked.call(event.target) : event.target;
                report(JSON.stringify({ kind: kind, element: snapshot.call(element) }));
            }
        } catch (e) { }
    };
    const sendForms = () => {
        try { report(JSON.stringify({ kind: 'forms', forms: forms() })); } catch (e) { }
    };
    addEventListener('mouseover', event => send('mouseover', event), true);
    addEventListener('mousedown', event => { sendForms(); send('mousedown', event); }, true);
    // A click the browser makes for the tester's keys (Enter in a form's field sends the form
    // through a click on its default button; Enter or Space on a focused link or button) comes
    // without a press: it is the tester's press all the same.
    addEventListener('click', event => {
        if (event.isTrusted && event.detail === 0) { sendForms(); send('mousedown', event); }
    }, true);
    addEventListener('input', sendForms, true);
    addEventListener('change', sendForms, true);
    const entries = %s;
    addEventListener('submit', event => {
        try {
            const form = event.target;
            if (form instanceof HTMLFormElement && form.enctype === 'multipart/form-data')
                report(JSON.stringify({ kind: 'upload', entries: entries(form) }));
        } catch (e) { }
    }, true);
    addEventListener('click', event => {
        try {
            const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
            const href = link ? String(link.getAttribute('href')) : '';
            if (/^\s*javascript:/i.test(href))
                report(JSON.stringify({ kind: 'javascript', url: href.trim() }));
        } catch (e) { }
    }, true);
})())";

} // namespace

// The four inserts fill LISTENERS in the order snapshot, clicked element, forms, entries. The
// forms insert is an expression, wrapped there in an arrow function so that it is evaluated anew
// for each report; the others are functions. The semicolon between the parts matters: LISTENERS
// opens with a parenthesis, which could otherwise be read as a call on the expression before it. A
// second run in the same window adds no further LISTENERS handlers, because the first one left a
// mark.
std::wstring PageEventHook::script()
{
    // The submitter hook first: its submit listener must have noted the form's button before the
    // upload report below reads the form's entries.
    return submitterHookScript() + L";\n"
        + format(LISTENERS, browseEventSnapshotFunction(), clickedElementFunction(), frameFormsExpression(),
            formEntriesFunction());
}

// Malformed JSON does not throw: it parses to a discarded value, which is no object and so gives
// no report. Each field is checked for presence and type before it is read, and one that does not
// fit discards the whole report.
std::optional<PageEventReport> PageEventHook::parseReport(std::string_view payload)
{
    const nlohmann::json report = nlohmann::json::parse(payload, nullptr, false);
    if (!report.is_object())
        return std::nullopt;
    const auto kind = report.find("kind");
    if (kind == report.end() || !kind->is_string())
        return std::nullopt;
    PageEventReport result;
    // Forms, upload and javascript reports carry no element, so they are handled and returned
    // before the element check further down.
    if (*kind == "forms") {
        const auto forms = report.find("forms");
        if (forms == report.end() || !forms->is_array())
            return std::nullopt;
        result.kind = PageEventReport::Kind::Forms;
        // Written out again from the parsed value, so the string holds valid JSON. Only the outer
        // array has been checked; the form entries inside are passed on as they came.
        result.formsJson = forms->dump();
        return result;
    }
    if (*kind == "upload") {
        const auto entries = report.find("entries");
        // The form's entry list: {charset, rows} as the entries function reads it, or bare rows.
        const bool rows = entries != report.end()
            && (entries->is_array()
                || (entries->is_object() && entries->contains("rows") && (*entries)["rows"].is_array()));
        // An object without a "rows" array is refused. Its charset is not checked here and travels
        // on inside entriesJson.
        if (!rows)
            return std::nullopt;
        result.kind = PageEventReport::Kind::Upload;
        result.entriesJson = entries->dump();
        return result;
    }
    if (*kind == "javascript") {
        const auto url = report.find("url");
        // The prefix is tested again without regard to case: "JavaScript:go()" passes. Leading
        // blanks do not, but the listener has already trimmed the address it sends.
        if (url == report.end() || !url->is_string()
            || !boost::algorithm::istarts_with(url->get_ref<const std::string&>(), "javascript:"))
            return std::nullopt;
        result.kind = PageEventReport::Kind::JavascriptLink;
        result.url = fromUtf8(url->get_ref<const std::string&>());
        return result;
    }
    // From here on only the two mouse kinds are left. Both need an element object, and an unknown
    // kind gives no report whether it has one or not.
    const auto element = report.find("element");
    if (element == report.end() || !element->is_object())
        return std::nullopt;
    if (*kind == "mouseover")
        result.kind = PageEventReport::Kind::MouseOver;
    else if (*kind == "mousedown")
        result.kind = PageEventReport::Kind::MouseDown;
    else
        return std::nullopt;
    result.event = browseEventFromJson(element->dump());
    // Set after the assignment above, which would replace it, and taken from the checked kind
    // rather than from the element's JSON. A keyboard click reads "mousedown" here as well, since
    // the listener sends it under that kind.
    result.event->eventType = result.kind == PageEventReport::Kind::MouseOver ? L"mouseover" : L"mousedown";
    return result;
}

} // namespace ostrel
