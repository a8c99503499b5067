#include "core/browser/PageElements.h"

#include "core/browser/Browser.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

namespace ostrel {

namespace {

log4cpp::Category& log = logCategory("PageElements");

// Walk order is the order of getElementsByTagName('*'), which is document order; a subtree's
// size gives the end of its range without a second walk.
constexpr std::wstring_view READ_TABLE = LR"js((() => {
  const text = v => (typeof v === 'string') ? v : '';
  const all = document.getElementsByTagName('*');
  const rows = [];
  for (let i = 0; i < all.length; ++i) {
    const e = all[i];
    rows.push([e.tagName, text(e.id), text(e.getAttribute('name')), text(e.innerText), text(e.value),
      text(e.title), text(e.alt), text(e.src), text(e.type), i + e.getElementsByTagName('*').length]);
  }
  return rows;
})())js";

constexpr std::size_t COLUMNS = 10;

std::wstring textAt(const nlohmann::json& row, std::size_t column)
{
    const nlohmann::json& cell = row[column];
    return cell.is_string() ? fromUtf8(cell.get_ref<const std::string&>()) : std::wstring();
}

} // namespace

std::vector<PageElement> parsePageElements(std::string_view json)
{
    const nlohmann::json rows = nlohmann::json::parse(json, nullptr, false);
    std::vector<PageElement> elements;
    if (!rows.is_array())
        return elements;
    elements.reserve(rows.size());
    for (const nlohmann::json& row : rows) {
        PageElement element;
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
            if (row[9].is_number_integer())
                element.last = static_cast<std::int32_t>(std::clamp<long long>(row[9].get<long long>(), 0, INT32_MAX));
        }
        elements.push_back(std::move(element));
    }
    // A range must stay inside the list and inside its parent's range: the searches recurse
    // into it and must neither run past the end nor loop.
    const auto count = static_cast<std::int32_t>(elements.size());
    for (std::int32_t i = 0; i < count; ++i)
        elements[static_cast<std::size_t>(i)].last
            = std::clamp(elements[static_cast<std::size_t>(i)].last, i, count - 1);
    return elements;
}

PageElementTable readPageElements(Browser& browser)
{
    PageElementTable table;
    if (!browser.getTopFrame())
        return table;
    for (const FrameInfo& frame : browser.getFrames()) {
        try {
            table.push_back({ frame.id, parsePageElements(browser.evaluate(frame.id, std::wstring(READ_TABLE))) });
        } catch (const GenericException& error) {
            // A frame that navigated or closed since the frame list was read has nothing to offer.
            logDebug(log, L"Frame %s left out of the element search: %s", frame.url, error.getMessage());
        }
    }
    return table;
}

std::optional<ElementHandle> pageElementAt(Browser& browser, const FrameId& frame, std::int32_t index)
{
    return browser.evaluateElement(frame, format(L"document.getElementsByTagName('*')[%d]", index));
}

} // namespace ostrel
