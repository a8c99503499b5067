/*
 * Finds an element by the text it shows, and makes such a reference from a browse event. A plain
 * value goes to searchPageElements in one request; a regular expression is matched here, over a
 * table read from the page, by way of search, searchRange, match and matchValue. Those four share
 * the search text, the compiled expression and the running match count as members, so search has
 * to prepare them before the others run. Either way the result is a frame and a position, from
 * which the element handle is made.
 */
#include "core/browser/VisibleTextReference.h"
#include "core/browser/PageCapability.h"

#include "core/browser/BrowseEvent.h"
#include "core/browser/Browser.h"
#include "core/model/RegexUtils.h"
#include "base/Logging.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <log4cpp/Category.hh>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(
    VisibleTextReference, "VisibleTextReference", 2 | VERSIONABLE_SCHEMA, &ElementReference::s_runtimeClass)

log4cpp::Category& VisibleTextReference::log = logCategory("VisibleTextReference");

namespace {
constexpr std::wstring_view INDEX_NOT_REACHED = L"Element matches but index %d / %d not sufficient: %s";

// Spaces as the locale classifies them.
std::wstring trimmedText(const std::wstring& text) { return boost::algorithm::trim_copy(text); }
} // namespace

std::wstring fileNameOfSource(const std::wstring& src)
{
    const auto slash = src.rfind(L'/');
    return slash == std::wstring::npos ? src : src.substr(slash + 1);
}

VisibleTextReference::~VisibleTextReference() = default;

bool VisibleTextReference::matchValue(const std::wstring& text) const
{
    // The expression has to cover the whole text: "Save" does not match "Save as", while "Save.*"
    // does.
    if (m_searchRegex)
        return boost::regex_match(text, *m_searchRegex);
    return text == m_searchText;
}

bool VisibleTextReference::match(const PageElement& element) const
{
    if (matchValue(trimmedText(element.text)))
        return true;
    // Empty properties are passed over, since an expression that accepts nothing, such as
    // "(Save)?", would otherwise match a "Cancel" button through its missing title.
    for (const std::wstring* property : { &element.value, &element.title, &element.alt }) {
        const std::wstring text = trimmedText(*property);
        if (!text.empty() && matchValue(text))
            return true;
    }
    if (boost::algorithm::iequals(element.tag, L"IMG") || boost::algorithm::iequals(element.tag, L"INPUT"))
        return !element.src.empty() && matchValue(fileNameOfSource(element.src));
    return false;
}

std::optional<std::int32_t> VisibleTextReference::searchRange(
    const std::vector<PageElement>& elements, std::int32_t first, std::int32_t last)
{
    // The range includes last. Elements nested in a match that is passed over stay in this loop,
    // so they are counted as matches of their own.
    for (std::int32_t i = first; i <= last; ++i) {
        const PageElement& element = elements[static_cast<std::size_t>(i)];
        const auto& filter = getFilter();
        if ((filter && !filter->matches(element)) || !match(element))
            continue;
        if (m_matchCount == getIndex()) {
            // The count is left as it is, so the first matching descendant passes the same index
            // test and the recursion goes on down from there. Without a match below, this element
            // is the result.
            const auto inner = searchRange(elements, i + 1, element.last);
            return inner ? inner : std::optional(i);
        }
        if (log.isDebugEnabled())
            logDebug(log, INDEX_NOT_REACHED, m_matchCount, getIndex(), element.tag + L" " + trimmedText(element.text));
        // The count starts at 0, so with index 1 and matches at positions 3 and 7, position 3
        // raises it to 1 and position 7 is taken.
        ++m_matchCount;
    }
    return std::nullopt;
}

std::optional<std::pair<std::size_t, std::int32_t>> VisibleTextReference::search(
    const PageElementTable& table, const std::wstring& text)
{
    m_searchText = text;
    m_matchCount = 0;
    // Dropped before compiling, so that an expression which throws leaves no earlier one behind
    // for match to use.
    m_searchRegex.reset();
    if (getUseRegex())
        m_searchRegex = MiscUtils::compileRegex(m_searchText);
    // The match count runs on from frame to frame: with index 2 and two matches in the first
    // frame, the first match of the second frame is meant.
    for (std::size_t frame = 0; frame < table.size(); ++frame) {
        const auto& elements = table[frame].elements;
        if (elements.empty())
            continue;
        if (const auto found = searchRange(elements, 0, static_cast<std::int32_t>(elements.size()) - 1))
            return std::pair { frame, *found };
    }
    return std::nullopt;
}

std::optional<ElementHandle> VisibleTextReference::findElement(Browser& browser)
{
    const std::wstring text = trimmedText(expandedValue(browser));
    if (!browser.require<PageCapability>(BrowserCapability::Elements).getTopFrame())
        return std::nullopt;
    // A regular expression keeps its own dialect: it is matched here, over the page's table.
    if (!getUseRegex()) {
        const auto filter = getFilter();
        // Kept although the search runs elsewhere, so that match and matchValue afterwards test
        // against this text.
        m_searchText = text;
        m_searchRegex.reset();
        const PageSearchResult result = searchPageElements(browser,
            { PageMatch::VisibleText, text, filter ? filter->getType() : std::wstring(), getIndex(),
                log.isDebugEnabled() });
        std::int32_t passed = 0;
        for (const std::wstring& skipped : result.skipped)
            logDebug(log, INDEX_NOT_REACHED, passed++, getIndex(), skipped);
        m_matchCount = result.matchCount;
        if (!result.found)
            return std::nullopt;
        return pageElementAt(browser, result.found->first, result.found->second);
    }
    const PageElementTable table = readPageElements(browser);
    const auto found = search(table, text);
    if (!found)
        return std::nullopt;
    // search returns a place in the table, which is turned into that entry's own frame here.
    return pageElementAt(browser, table[found->first].frame, found->second);
}

std::shared_ptr<VisibleTextReference> VisibleTextReference::capture(const BrowseEvent& event)
{
    auto reference = std::make_shared<VisibleTextReference>();
    auto filter = std::make_shared<ElementFilter>(event);
    const bool buttonInput = boost::algorithm::iequals(event.tag, L"input")
        && (boost::algorithm::iequals(event.type, L"button") || boost::algorithm::iequals(event.type, L"submit"));
    const bool imageTag
        = boost::algorithm::iequals(event.tag, L"img") || boost::algorithm::iequals(event.tag, L"input");
    // The first text on offer wins. An input's value counts for buttons only, so what was typed
    // into a text field never becomes the reference.
    if (!event.innerText.empty())
        reference->setValue(event.innerText);
    else if (!event.title.empty())
        reference->setValue(event.title);
    else if (!event.alt.empty())
        reference->setValue(event.alt);
    else if (!event.value.empty() && buttonInput)
        reference->setValue(event.value);
    else if (!event.src.empty() && imageTag) {
        reference->setValue(fileNameOfSource(event.src));
        filter = std::make_shared<ElementFilter>(ElementFilter::FILTER_TYPE_IMAGES);
    } else
        return nullptr;
    reference->setFilter(std::move(filter));
    return reference;
}

} // namespace ostrel
