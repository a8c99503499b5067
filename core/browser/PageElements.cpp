/*
 * Finds elements across the frames of a page in two ways: reading each frame's whole element table
 * for matching in C++, or letting each frame run an exact-text search and answer with a position.
 * Both number elements by getElementsByTagName('*') from 0, so a position from either can go to
 * pageElementAt with its frame id. Both visit the frames in the order getFrames gives and skip one
 * whose evaluation throws GenericException. Whatever the page returns passes through a parser that
 * checks its shape and clamps its numbers before use.
 */
#include "core/browser/PageElements.h"
#include "core/browser/PageCapability.h"

#include "core/browser/Browser.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace ostrel {

namespace {

log4cpp::Category& pageElementsLog = logCategory("PageElements");

// Walk order is the order of getElementsByTagName('*'), which is document order; a subtree's
// size gives the end of its range without a second walk.
constexpr std::wstring_view READ_TABLE_FUNCTION = LR"js((doc) => {
  const text = v => (typeof v === 'string') ? v : '';
  const all = doc.getElementsByTagName('*');
  const rows = [];
  for (let i = 0; i < all.length; ++i) {
    const e = all[i];
    rows.push([e.tagName, text(e.id), text(e.getAttribute('name')), text(e.innerText), text(e.value),
      text(e.title), text(e.alt), text(e.src), text(e.type), i + e.getElementsByTagName('*').length]);
  }
  return rows;
})js";
// Applies the function to the frame's own document. The function is kept apart from this call so
// that pageTableFunction can hand it out alone.
constexpr std::wstring_view READ_TABLE = L"(%s)(document)";

// Must equal the length of the rows READ_TABLE_FUNCTION pushes: nine texts, then the position of
// the last descendant. With a mismatch every row would read as a blank element.
constexpr std::size_t COLUMNS = 10;

// The comparisons of NameOrIdReference and VisibleTextReference (with ElementFilter) over the rows
// READ_TABLE reads, run in the page. Trimming takes ASCII white space only, as the references trim
// their value; a tag compares without regard to ASCII case only where the src rule says so. Of
// the wanted visible-text match, its first matching descendant is taken, repeatedly: the
// innermost element carrying the text. Answers [matches passed over, position or -1, skipped].
constexpr std::wstring_view SEARCH = LR"js(((rule, text, filter, wanted, noteSkipped) => {
  const str = v => (typeof v === 'string') ? v : '';
  const trim = s => s.replace(/^[\t\n\v\f\r ]+|[\t\n\v\f\r ]+$/g, '');
  const all = document.getElementsByTagName('*');
  const admits = e => {
    const tag = e.tagName, type = str(e.type);
    if (filter === 'Links') return tag === 'A';
    if (filter === 'Buttons')
      return tag === 'BUTTON' || (tag === 'INPUT' && (type === 'button' || type === 'submit' || type === 'image'));
    if (filter === 'Images') return tag === 'IMG' || (tag === 'INPUT' && type === 'image');
    return true;
  };
  const same = v => { const t = trim(str(v)); return t !== '' && t === text; };
  const carries = e => {
    if (trim(str(e.innerText)) === text || same(e.value) || same(e.title) || same(e.alt)) return true;
    const src = str(e.src);
    return /^(img|input)$/i.test(e.tagName) && src !== '' && src.slice(src.lastIndexOf('/') + 1) === text;
  };
  const matches = rule === 'nameOrId'
    ? e => text === str(e.id) || text === str(e.getAttribute('name'))
    : e => admits(e) && carries(e);
  const last = i => i + all[i].getElementsByTagName('*').length;
  const skipped = [];
  let count = 0;
  for (let i = 0; i < all.length; ++i) {
    if (!matches(all[i])) continue;
    if (count < wanted) {
      if (noteSkipped) skipped.push(all[i].tagName + ' ' + trim(str(all[i].innerText)));
      ++count;
      continue;
    }
    let found = i;
    if (rule !== 'nameOrId')
      for (let j = i + 1, end = last(i); j <= end; ++j)
        if (matches(all[j])) { found = j; end = last(j); }
    return [count, found, skipped];
  }
  return [count, -1, skipped];
})(...%s))js";

// The column is not checked here; the caller must have verified the row's size. A cell that is not
// a string reads as empty.
std::wstring textAt(const nlohmann::json& row, std::size_t column)
{
    const nlohmann::json& cell = row[column];
    return cell.is_string() ? fromUtf8(cell.get_ref<const std::string&>()) : std::wstring();
}

} // namespace

// The column order here mirrors the push in READ_TABLE_FUNCTION, and a change to one needs the
// other. Malformed JSON does not throw: the parse gives a discarded value, which is no array, and
// the list stays empty.
std::vector<PageElement> parsePageElements(std::string_view json)
{
    const nlohmann::json rows = nlohmann::json::parse(json, nullptr, false);
    std::vector<PageElement> elements;
    if (!rows.is_array())
        return elements;
    elements.reserve(rows.size());
    for (const nlohmann::json& row : rows) {
        PageElement element;
        // A row of the wrong shape still adds a blank element. Dropping it would shift all later
        // elements away from their positions in the page's list.
        if (row.is_array() && row.size() == COLUMNS) {
            element.tag = textAt(row, 0);
            element.id = textAt(row, 1);
            element.name = textAt(row, 2);
            element.text = textAt(row, 3);
            element.value = textAt(row, 4);
            element.title = textAt(row, 5);
            element.alt = textAt(row, 6);
            element.src = textAt(row, 7);
            element.type = textAt(row, 8);
            // Clamped while still 64 bits wide, so the narrowing cannot wrap: 5000000000 becomes
            // INT32_MAX and -3 becomes 0.
            if (row[9].is_number_integer())
                element.last = static_cast<std::int32_t>(std::clamp<long long>(row[9].get<long long>(), 0, INT32_MAX));
        }
        elements.push_back(std::move(element));
    }
    // A range must stay inside the list and inside its parent's range: the searches recurse
    // into it and must neither run past the end nor loop.
    const auto count = static_cast<std::int32_t>(elements.size());
    // With 5 elements, a last of 9 at position 2 becomes 4, and a last of 0 at position 3 becomes
    // 3. In an empty list the loop does not run, so clamp is never given an upper bound below its
    // lower one.
    for (std::int32_t i = 0; i < count; ++i)
        elements[static_cast<std::size_t>(i)].last
            = std::clamp(elements[static_cast<std::size_t>(i)].last, i, count - 1);
    return elements;
}

PageElementTable readPageElements(Browser& browser)
{
    PageElementTable table;
    PageCapability& page = browser.require<PageCapability>(BrowserCapability::Elements);
    PageCapability& scripts = browser.require<PageCapability>(BrowserCapability::Scripts);
    if (!page.getTopFrame())
        return table;
    // A frame that fails adds no entry, so an index into the table is not an index into getFrames;
    // the frame id stored in each entry identifies it.
    for (const FrameInfo& frame : page.getFrames()) {
        try {
            table.push_back(
                { frame.id, parsePageElements(scripts.evaluate(frame.id, format(READ_TABLE, READ_TABLE_FUNCTION))) });
        } catch (const GenericException& error) {
            // A frame that navigated or closed since the frame list was read has nothing to offer.
            logDebug(pageElementsLog, L"Frame %s left out of the element search: %s", frame.url, error.getMessage());
        }
    }
    return table;
}

// The view refers to a string literal and stays valid for the whole run.
std::wstring_view pageTableFunction() { return READ_TABLE_FUNCTION; }

std::optional<FrameSearchAnswer> parseFrameSearchAnswer(std::string_view json, std::int32_t wanted)
{
    const nlohmann::json answer = nlohmann::json::parse(json, nullptr, false);
    // The size is tested before the cells are read. A negative wanted is refused because it would
    // give the clamp below an upper bound under 0, which is undefined.
    if (!answer.is_array() || answer.size() != 3 || !answer[0].is_number_integer() || !answer[1].is_number_integer()
        || !answer[2].is_array() || wanted < 0)
        return std::nullopt;
    FrameSearchAnswer result;
    // Limiting the count to wanted keeps the caller's running total from going past the index it
    // searches for.
    result.passed = static_cast<std::int32_t>(std::clamp<long long>(answer[0].get<long long>(), 0, wanted));
    const long long position = answer[1].get<long long>();
    // With wanted 2, the answer [2, 17, []] gives position 17, while [1, 17, []] keeps the count
    // of 1 and drops the position: a match reported too early is not the one asked for.
    if (position >= 0 && position <= INT32_MAX && result.passed == wanted)
        result.position = static_cast<std::int32_t>(position);
    for (const nlohmann::json& skipped : answer[2])
        if (skipped.is_string())
            result.skipped.push_back(fromUtf8(skipped.get_ref<const std::string&>()));
    return result;
}

// Asks the frames one after the other and stops at the first that answers with a position. If none
// does, matchCount is the number of matches in all frames that answered.
PageSearchResult searchPageElements(Browser& browser, const PageSearch& search)
{
    PageSearchResult result;
    PageCapability& page = browser.require<PageCapability>(BrowserCapability::Elements);
    PageCapability& scripts = browser.require<PageCapability>(BrowserCapability::Scripts);
    if (search.index < 0 || !page.getTopFrame())
        return result;
    // These words are read by SEARCH, which treats anything but 'nameOrId' as the visible-text
    // rule. Only that rule applies the filter type and moves on to the innermost matching
    // descendant.
    const char* rule = search.match == PageMatch::NameOrId ? "nameOrId" : "visibleText";
    for (const FrameInfo& frame : page.getFrames()) {
        // What is left to pass over: for index 5, after a frame with 2 matches, the next is asked
        // to pass over 3. It cannot fall below 0, since an answer's count is at most the wanted it
        // was parsed with.
        const std::int32_t wanted = search.index - result.matchCount;
        // The order matches the parameters of SEARCH, where the array is spread into the call.
        // Dumping as JSON escapes quotes and backslashes, so a text containing them stays one
        // string argument.
        const std::string arguments = nlohmann::json::array(
            { rule, toUtf8(search.text), toUtf8(search.filterType), wanted, search.noteSkipped })
                                          .dump();
        std::optional<FrameSearchAnswer> answer;
        try {
            answer = parseFrameSearchAnswer(scripts.evaluate(frame.id, format(SEARCH, fromUtf8(arguments))), wanted);
        } catch (const GenericException& error) {
            logDebug(pageElementsLog, L"Frame %s left out of the element search: %s", frame.url, error.getMessage());
            continue;
        }
        // Like a frame that threw, one with an unusable answer adds nothing to the count, and the
        // next frame gets the same wanted.
        if (!answer)
            continue;
        // Added before the position is looked at, so on a find matchCount equals the index
        // searched for.
        result.matchCount += answer->passed;
        std::move(answer->skipped.begin(), answer->skipped.end(), std::back_inserter(result.skipped));
        if (answer->position) {
            result.found = std::pair { frame.id, *answer->position };
            return result;
        }
    }
    return result;
}

// The position is looked up in the document as it is now. Elements added or removed before it
// since the search shift the list, so the handle should be fetched soon after the position was
// read.
std::optional<ElementHandle> pageElementAt(Browser& browser, const FrameId& frame, std::int32_t index)
{
    return browser.require<PageCapability>(BrowserCapability::Elements)
        .evaluateElement(frame, format(L"document.getElementsByTagName('*')[%d]", index));
}

} // namespace ostrel
