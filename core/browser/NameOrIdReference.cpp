#include "core/browser/NameOrIdReference.h"
#include "core/browser/PageCapability.h"

#include "core/browser/BrowseEvent.h"
#include "core/browser/Browser.h"
#include "core/browser/PageElements.h"
#include "base/GenericException.h"
#include "base/Logging.h"

#include <boost/algorithm/string/trim.hpp>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(
    NameOrIdReference, "NameOrIdReference", 2 | VERSIONABLE_SCHEMA, &ElementReference::s_runtimeClass)

log4cpp::Category& NameOrIdReference::log = logCategory("NameOrIdReference");

namespace {
constexpr std::wstring_view NO_DOCUMENT = L"Unable to search for element %s: the browser shows no page document";
} // namespace

NameOrIdReference::~NameOrIdReference() = default;

std::optional<ElementHandle> NameOrIdReference::findElement(Browser& browser)
{
    const std::wstring text = boost::algorithm::trim_copy(expandedValue(browser));
    // A search without a document is a page the item cannot act on at all, unlike an element
    // that is merely missing: the caller hears of it as a failure.
    if (!browser.require<PageCapability>(BrowserCapability::Elements).getTopFrame())
        throw GenericException(NO_DOCUMENT, text);
    const PageSearchResult result = searchPageElements(browser, { PageMatch::NameOrId, text, {}, getIndex(), false });
    if (!result.found)
        return std::nullopt;
    return pageElementAt(browser, result.found->first, result.found->second);
}

std::optional<std::pair<std::size_t, std::int32_t>> NameOrIdReference::search(
    const PageElementTable& table, const std::wstring& text) const
{
    // The rule of the page's own search: the id or the name attribute equals the text exactly.
    std::int32_t passed = 0;
    for (std::size_t frame = 0; frame < table.size() && getIndex() >= 0; ++frame) {
        const auto& elements = table[frame].elements;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (elements[i].id != text && elements[i].name != text)
                continue;
            if (passed++ == getIndex())
                return std::pair { frame, static_cast<std::int32_t>(i) };
        }
    }
    return std::nullopt;
}

std::shared_ptr<NameOrIdReference> NameOrIdReference::capture(const BrowseEvent& event)
{
    const std::wstring& value = event.id.empty() ? event.name : event.id;
    if (value.empty())
        return nullptr;
    auto reference = std::make_shared<NameOrIdReference>();
    reference->setValue(value);
    reference->setFilter(std::make_shared<ElementFilter>(event));
    return reference;
}

} // namespace ostrel
