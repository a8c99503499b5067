/*
 * Reads and changes the DOM of a live page by sending it script expressions and parsing the JSON
 * they return. An element is addressed by a DomPlace, a frame id plus child indices from that
 * document's body, and is looked up anew in each call, so a changed page gives an empty result or
 * another element now at that position. Reading the tree takes one script call per document and
 * recurses into child frames, matching frame elements to the browser's frame list by order. The
 * highlighting pair needs highlight() first, as its result is what restoreBorder() puts back.
 */
#include "app/shell/DomPageReader.h"

#include "base/Logging.h"
#include "base/Text.h"
#include "core/browser/Browser.h"
#include "core/browser/PageCapability.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>

namespace ostrel {

log4cpp::Category& DomPageReader::log = logCategory("CDomFormView");

namespace {

using nlohmann::json;

// The tags the built-in default shows.
constexpr const wchar_t* DEFAULT_TAGS[] = { L"DIV", L"FORM", L"FRAME", L"IFRAME", L"INPUT", L"SELECT" };

// Reads the body's elements: one entry per shown element (t tag, l label, p place, f frame
// element, s shown, c children), hidden elements' children in their place; frame elements always
// have an entry, so that their frames are matched by order whether they are shown or not.
constexpr std::wstring_view READ_SCRIPT = LR"(((shownTags, rootPath) => {
  const shown = new Set(shownTags);
  const suffix = (e, tag) => {
    const id = e.id || '';
    if (tag === 'A') return ' - ' + ((e.innerText || '').trim() || e.title || id);
    if (tag === 'IMG') {
      const src = e.getAttribute('src') || '';
      const file = src.substring(src.lastIndexOf('/') + 1);
      const text = e.title || e.alt || id;
      return text ? ' - ' + text + ' (' + file + ')' : ' - ' + file;
    }
    if (id) return ' - ' + id;
    const name = e.getAttribute('name');
    return name ? ' - ' + name : '';
  };
  const walk = (parent, path) => {
    const out = [];
    for (let i = 0; i < parent.children.length; ++i) {
      const e = parent.children[i];
      const tag = e.tagName.toUpperCase();
      const p = path.concat([i]);
      const frame = tag === 'IFRAME' || tag === 'FRAME';
      const s = shown.has(tag);
      if (s || frame)
        out.push({ t: tag, l: tag + (s ? suffix(e, tag) : ''), p: p, f: frame, s: s, c: frame ? [] : walk(e, p) });
      else
        out.push(...walk(e, p));
    }
    return out;
  };
  let root = document.body;
  for (const i of rootPath) root = root ? root.children[i] : null;
  return root ? walk(root, rootPath) : [];
}))";

// Finds the element of a place again; null when the page has changed under it.
std::wstring locate(const DomPlace& place)
{
    // A path of [1,0] means document.body.children[1].children[0], and an empty path is the body
    // itself. An index past the end gives undefined, which the next round or the final `|| null`
    // turns into null. The indices count every child element, whether the tree shows it or not.
    return L"((path) => { let e = document.body; for (const i of path) { if (!e) return null; e = e.children[i]; } "
           L"return e || null; })("
        + fromUtf8(json(place.path).dump()) + L")";
}

std::wstring text(const json& value, const char* key)
{
    const auto found = value.find(key);
    return found != value.end() && found->is_string() ? fromUtf8(found->get<std::string>()) : std::wstring();
}

// Gives a quoted and escaped literal that can be spliced into a script: a"b becomes "a\"b". The
// conversion comes first because the JSON library works on UTF-8 strings.
std::string utf8Json(const std::wstring& value) { return json(toUtf8(value)).dump(); }

} // namespace

std::wstring DomPageReader::locateExpression(const DomPlace& place) { return locate(place); }

DomPageReader::DomPageReader(Browser& browser)
    : m_browser(browser)
{
}

FrameTree DomPageReader::frames() const
{
    return m_browser.require<PageCapability>(BrowserCapability::Elements).getFrames();
}

std::string DomPageReader::evaluate(const FrameId& frame, const std::wstring& expression) const
{
    return m_browser.require<PageCapability>(BrowserCapability::Scripts).evaluate(frame, expression);
}

std::vector<DomNode> DomPageReader::read(const FrameInfo& frame, const std::set<std::wstring>& filter) const
{
    std::vector<DomNode> nodes;
    // The frame list is fetched once and handed down the recursion, so nested documents are all
    // matched against the same snapshot. The empty path starts the walk at the body.
    readFrame(frame, frames(), filter, nodes, {});
    return nodes;
}

std::vector<DomNode> DomPageReader::readBelow(const DomPlace& place, const std::set<std::wstring>& filter) const
{
    const FrameTree all = frames();
    const auto frame
        = std::find_if(all.begin(), all.end(), [&place](const FrameInfo& info) { return info.id == place.frame; });
    std::vector<DomNode> nodes;
    // When the frame has gone from the list, the result is an empty vector, the same as for an
    // element with nothing to show below it.
    if (frame != all.end())
        readFrame(*frame, all, filter, nodes, place.path);
    return nodes;
}

// Appends the nodes of one document to `into`, and calls itself for the documents in its frames.
// `below` is the path of the element to start under; it applies to this document alone, and nested
// ones are read from their body.
void DomPageReader::readFrame(const FrameInfo& frame, const FrameTree& all, const std::set<std::wstring>& filter,
    std::vector<DomNode>& into, const std::vector<int>& below) const
{
    json tags = json::array();
    for (const std::wstring& tag : filter)
        tags.push_back(toUtf8(tag));
    const json read = json::parse(
        evaluate(frame.id,
            std::wstring(READ_SCRIPT) + L"(" + fromUtf8(tags.dump()) + L", " + fromUtf8(json(below).dump()) + L")"),
        nullptr, false);
    if (!read.is_array())
        return;
    // The frames of this document, to be matched to its frame elements in document order (below
    // an element, those of the frame elements before it are passed over).
    std::deque<FrameInfo> pending;
    // Only direct children belong here; deeper frames are collected when their own parent is read.
    // The matching holds as long as the list gives the children of one parent in the order of
    // their frame elements.
    for (const FrameInfo& child : all)
        if (child.parent == frame.id)
            pending.push_back(child);
    if (!below.empty()) {
        // Counts the frame elements that come before the starting element. If the document has
        // frames A, B and C and the walk starts at a DIV holding C, the count is 2, A and B are
        // dropped, and C's element meets C's entry. Without this it would be given A's content.
        const json before = json::parse(
            evaluate(frame.id,
                L"((path) => { let e = document.body; for (const i of path) e = e ? e.children[i] : null;"
                L" if (!e) return 0; let n = 0; for (const f of document.querySelectorAll('iframe, frame'))"
                L" { if (e.compareDocumentPosition(f) & Node.DOCUMENT_POSITION_PRECEDING) ++n; } return n; })("
                    + fromUtf8(json(below).dump()) + L")"),
            nullptr, false);
        for (int skip = before.is_number_integer() ? before.get<int>() : 0; skip > 0 && !pending.empty(); --skip)
            pending.pop_front();
    }
    // The lambda receives itself as `self` because a lambda held in an auto variable cannot name
    // itself in its own body.
    const auto parse = [&](const auto& self, const json& list, std::vector<DomNode>& out) -> void {
        for (const json& entry : list) {
            DomNode node { text(entry, "t"), text(entry, "l"), { frame.id, {} }, std::nullopt, {} };
            // The script starts its paths with the root path it was given, so these indices
            // already run from the body, even when reading below an element.
            if (const auto path = entry.find("p"); path != entry.end() && path->is_array())
                for (const json& index : *path)
                    node.place.path.push_back(index.is_number_integer() ? index.get<int>() : 0);
            const bool shown = entry.value("s", false);
            // An entry that is not shown passes its children to its parent's list. `children` may
            // refer into `node`, so the node is moved into `out` only after they have been filled
            // in.
            std::vector<DomNode>& children = shown ? node.children : out;
            // A frame element takes its entry from the queue even when it is not shown; otherwise
            // the frames after it would be matched one too early.
            if (entry.value("f", false)) {
                if (pending.empty()) {
                    logWarn(log, RAN_OUT_OF_FRAMES, node.label);
                } else {
                    node.frame = pending.front();
                    pending.pop_front();
                    readFrame(*node.frame, all, filter, children, {});
                }
            } else if (const auto nested = entry.find("c"); nested != entry.end() && nested->is_array()) {
                self(self, *nested, children);
            }
            if (shown)
                out.push_back(std::move(node));
        }
    };
    parse(parse, read, into);
}

std::optional<DomBorder> DomPageReader::highlight(const DomPlace& place) const
{
    // The old values are read before the new ones are set, in the same call. They are the inline
    // values, so a border that comes from a style sheet reads as empty strings.
    const json old
        = json::parse(evaluate(place.frame,
                          L"(() => { const e = " + locate(place)
                              + L"; if (!e) return null; const s = e.style;"
                                L" const old = [s.borderStyle, s.borderWidth, s.borderColor, e.hasAttribute('style')];"
                                L" s.borderStyle = 'dashed'; s.borderWidth = '3px'; s.borderColor = 'black';"
                                L" return old; })()"),
            nullptr, false);
    if (!old.is_array() || old.size() != 4)
        return std::nullopt;
    const auto at
        = [&old](std::size_t i) { return old[i].is_string() ? fromUtf8(old[i].get<std::string>()) : std::wstring(); };
    // If the fourth value is not a boolean, the element counts as having had a style attribute,
    // and restoreBorder() then leaves the attribute in place.
    return DomBorder { at(0), at(1), at(2), !old[3].is_boolean() || old[3].get<bool>() };
}

void DomPageReader::restoreBorder(const DomPlace& place, const DomBorder& border) const
{
    // Assigning an empty string removes an inline property. An element that had no style attribute
    // would be left with an empty one, so that is removed as well, and its markup is as it was
    // before highlight().
    static_cast<void>(evaluate(place.frame,
        L"(() => { const e = " + locate(place) + L"; if (!e) return false; e.style.borderStyle = "
            + fromUtf8(utf8Json(border.style)) + L"; e.style.borderWidth = " + fromUtf8(utf8Json(border.width))
            + L"; e.style.borderColor = " + fromUtf8(utf8Json(border.color))
            + (border.hadStyle ? L"" : L"; if (e.getAttribute('style') === '') e.removeAttribute('style')")
            + L"; return true; })()"));
}

std::vector<std::wstring> DomPageReader::computedStyles(
    const DomPlace& place, const std::vector<std::wstring>& names) const
{
    json list = json::array();
    for (const std::wstring& name : names)
        list.push_back(toUtf8(name));
    const json values = json::parse(evaluate(place.frame,
                                        L"((names) => { const e = " + locate(place)
                                            + L"; if (!e) return null; const s = getComputedStyle(e);"
                                              L" return names.map(n => { const v = s[n];"
                                              L" return v === undefined || v === null ? '' : String(v); }); })("
                                            + fromUtf8(list.dump()) + L")"),
        nullptr, false);
    // The result has one entry per requested name, in the same order. Entries stay empty when the
    // element has gone or the style is unknown, so callers can pair both lists by position.
    std::vector<std::wstring> result(names.size());
    if (values.is_array())
        for (std::size_t i = 0; i < result.size() && i < values.size(); ++i)
            if (values[i].is_string())
                result[i] = fromUtf8(values[i].get<std::string>());
    return result;
}

bool DomPageReader::setInlineStyle(const DomPlace& place, const std::wstring& name, const std::wstring& value) const
{
    // Name and value travel as JSON strings: whatever the tester types stays a value.
    const json done = json::parse(
        evaluate(place.frame,
            L"(() => { const e = " + locate(place) + L"; if (!e) return false; e.style[" + fromUtf8(utf8Json(name))
                + L"] = " + fromUtf8(utf8Json(value)) + L"; return true; })()"),
        nullptr, false);
    // True means that the element was found and the assignment ran. A browser ignores a value that
    // is invalid for the property, and the answer is still true.
    return done.is_boolean() && done.get<bool>();
}

std::optional<ElementHandle> DomPageReader::element(const DomPlace& place) const
{
    return m_browser.require<PageCapability>(BrowserCapability::Elements).evaluateElement(place.frame, locate(place));
}

// The reverse of locate(): the third child of the body's first child gives [0,2], which leads back
// to the same element while the page stays unchanged.
std::optional<DomPlace> DomPageReader::placeOf(const ElementHandle& element) const
{
    // The child indices from the body down; null for an element outside the body (or the body).
    const json path = json::parse(m_browser.require<PageCapability>(BrowserCapability::Elements)
                                      .callOnElement(element,
                                          L"function() { const body = this.ownerDocument.body; const path = [];"
                                          L" for (let e = this; e && e !== body; e = e.parentElement) {"
                                          L" if (!e.parentElement) return null;"
                                          L" path.unshift(Array.prototype.indexOf.call(e.parentElement.children, e)); }"
                                          L" return path.length ? path : null; }",
                                          "[]"),
        nullptr, false);
    if (!path.is_array())
        return std::nullopt;
    DomPlace place { element.frame, {} };
    for (const json& index : path)
        place.path.push_back(index.is_number_integer() ? index.get<int>() : 0);
    return place;
}

std::optional<std::wstring> DomPageReader::outerHtml(const DomPlace& place) const
{
    const json html = json::parse(
        evaluate(place.frame, L"(() => { const e = " + locate(place) + L"; return e ? e.outerHTML : null; })()"),
        nullptr, false);
    // Null stands for an element that has gone.
    if (!html.is_string())
        return std::nullopt;
    return fromUtf8(html.get<std::string>());
}

const std::vector<std::wstring>& DomPageReader::describedStyles()
{
    // describe() sends these names and pairs the replies with them by position. They are script
    // property names such as marginTop, not the hyphenated CSS spelling.
    static const std::vector<std::wstring> names { L"marginTop", L"marginRight", L"marginBottom", L"marginLeft",
        L"paddingTop", L"paddingRight", L"paddingBottom", L"paddingLeft", L"backgroundColor", L"color", L"zIndex" };
    return names;
}

std::optional<DomElementInfo> DomPageReader::describe(const DomPlace& place) const
{
    json names = json::array();
    for (const std::wstring& name : describedStyles())
        names.push_back(toUtf8(name));
    const json read = json::parse(
        evaluate(place.frame,
            L"((names) => { const e = " + locate(place)
                + L"; if (!e) return null; const r = e.getBoundingClientRect(); const s = getComputedStyle(e);"
                  L" return { t: e.tagName, i: e.id || '', c: typeof e.className === 'string' ? e.className : '',"
                  L" r: [r.left, r.top, r.width, r.height].map(Math.round), o: (() => { let x = 0, y = 0;"
                  L" try { for (let w = window; w.frameElement; w = w.parent) { const f = w.frameElement;"
                  L" const b = f.getBoundingClientRect(); x += b.left + f.clientLeft; y += b.top + f.clientTop; } }"
                  L" catch (error) { } return [x, y].map(Math.round); })(),"
                  L" s: names.map(n => { const v = s[n]; return v === undefined || v === null ? '' : String(v); }) };"
                  L" })("
                + fromUtf8(names.dump()) + L")"),
        nullptr, false);
    if (!read.is_object())
        return std::nullopt;
    DomElementInfo info;
    info.tag = text(read, "t");
    info.id = text(read, "i");
    info.className = text(read, "c");
    if (const auto box = read.find("r"); box != read.end() && box->is_array() && box->size() == 4) {
        const auto at = [&box](std::size_t i) { return (*box)[i].is_number() ? (*box)[i].get<int>() : 0; };
        info.left = at(0);
        info.top = at(1);
        info.width = at(2);
        info.height = at(3);
    }
    // The box is relative to the element's own frame, and this is that frame's offset. With left
    // 10 in an IFRAME at 100 with a border of 2, frameLeft is 102 and the element lies at 112 in
    // the outer window. The climb ends where frameElement is null, at the top or at a frame of
    // another origin.
    if (const auto frame = read.find("o"); frame != read.end() && frame->is_array() && frame->size() == 2) {
        info.frameLeft = (*frame)[0].is_number() ? (*frame)[0].get<int>() : 0;
        info.frameTop = (*frame)[1].is_number() ? (*frame)[1].get<int>() : 0;
    }
    const auto values = read.find("s");
    for (std::size_t i = 0; i < describedStyles().size(); ++i) {
        // A missing value becomes an empty string, so `styles` has an entry for each described
        // name.
        const bool has = values != read.end() && values->is_array() && i < values->size() && (*values)[i].is_string();
        info.styles.emplace_back(
            describedStyles()[i], has ? fromUtf8((*values)[i].get<std::string>()) : std::wstring());
    }
    return info;
}

std::set<std::wstring> DomPageReader::filterFromText(std::wstring_view text)
{
    if (text == DEFAULT_FILTER_TEXT)
        return { std::begin(DEFAULT_TAGS), std::end(DEFAULT_TAGS) };
    std::set<std::wstring> filter;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further comma the end of the text closes the last name. "DIV,,A" gives DIV and
        // A, the empty piece being skipped. Names are kept exactly as written, and the script
        // compares them with upper-case tags, so they have to be upper case and without blanks.
        const std::size_t comma = std::min(text.find(L',', start), text.size());
        if (comma > start)
            filter.emplace(text.substr(start, comma - start));
        start = comma + 1;
    }
    return filter;
}

} // namespace ostrel
