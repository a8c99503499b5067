/*
 * Holds what the kinds of element reference share: the filter test, the choice of subclass for a
 * type number, the expansion of variables in the value, and storage. The search is left to the
 * subclasses, as findElement here finds nothing. A filter is stored as its type text and rebuilt
 * from it on loading.
 */
#include "core/browser/ElementReference.h"

#include "core/browser/BrowseEvent.h"
#include "core/browser/Browser.h"
#include "core/browser/JavascriptReference.h"
#include "core/browser/NameOrIdReference.h"
#include "core/browser/PageElements.h"
#include "core/browser/VisibleTextReference.h"
#include "core/archive/CXArchive.h"
#include "core/model/ScriptDocument.h"
#include "core/model/WrittenFormat.h"
#include "base/Logging.h"

namespace ostrel {

// Schema 2 carries the index and schema 1 does not; Serialize tests for this in both directions.
OSTREL_IMPLEMENT_SERIAL(ElementReference, "ElementReference", 2 | VERSIONABLE_SCHEMA)

log4cpp::Category& ElementReference::log = logCategory("ElementReference");

const wchar_t* const ElementFilter::FILTER_TYPE_ALL = L"All";
const wchar_t* const ElementFilter::FILTER_TYPE_LINKS = L"Links";
const wchar_t* const ElementFilter::FILTER_TYPE_BUTTONS = L"Buttons";
const wchar_t* const ElementFilter::FILTER_TYPE_IMAGES = L"Images";

namespace {
constexpr std::wstring_view VALUE = L"value";
constexpr std::wstring_view FILTER = L"filter";
constexpr std::wstring_view INDEX = L"index";
} // namespace

// The tag is tested before isButton, so an A that also counts as a button gets the links filter.
ElementFilter::ElementFilter(const BrowseEvent& event)
    : m_type(event.tag == L"A" ? FILTER_TYPE_LINKS
            : event.isButton() ? FILTER_TYPE_BUTTONS
                               : FILTER_TYPE_ALL)
{
}

bool ElementFilter::matches(const PageElement& element) const
{
    // m_type is a std::wstring, so these comparisons are by text and also work for a type read
    // from an archive. An INPUT of type image passes both the buttons and the images filter.
    if (m_type == FILTER_TYPE_LINKS)
        return element.tag == L"A";
    if (m_type == FILTER_TYPE_BUTTONS)
        return element.tag == L"BUTTON"
            || (element.tag == L"INPUT"
                && (element.type == L"button" || element.type == L"submit" || element.type == L"image"));
    if (m_type == FILTER_TYPE_IMAGES)
        return element.tag == L"IMG" || (element.tag == L"INPUT" && element.type == L"image");
    return true;
}

ElementReference::ElementReference()
    : m_filter(std::make_shared<ElementFilter>())
{
}

ElementReference::~ElementReference() = default;

std::shared_ptr<ElementReference> ElementReference::fromType(int type)
{
    switch (type) {
    case REFERENCE_TYPE_TEXT:
        return std::make_shared<VisibleTextReference>();
    case REFERENCE_TYPE_NAME_OR_ID:
        return std::make_shared<NameOrIdReference>();
    case REFERENCE_TYPE_SCRIPT:
        return std::make_shared<JavascriptReference>();
    default:
        return nullptr;
    }
}

std::optional<ElementHandle> ElementReference::findElement(Browser&) { return std::nullopt; }

std::wstring ElementReference::expandedValue(Browser& browser) const
{
    // Expanded anew on each call while m_value keeps its variables, so a later search sees their
    // current values.
    ScriptDocument* document = browser.getDocument();
    return document ? document->expandVariables(m_value) : m_value;
}

void ElementReference::Serialize(CXArchive& archive)
{
    if (archive.isStoring()) {
        // A missing filter is stored as an empty type, which loads as a filter that admits
        // everything.
        archive.out(VALUE, m_value).out(FILTER, m_filter ? m_filter->getType() : std::wstring());
        if (writtenSchema(getRuntimeClass()) > 1)
            archive.out(INDEX, m_index);
        return;
    }
    std::wstring filterType;
    archive.in(VALUE, m_value).in(FILTER, filterType);
    // A new filter replaces the old one instead of changing its type, because other references may
    // share the old one.
    m_filter = std::make_shared<ElementFilter>(std::move(filterType));
    // Reset before the schema test, so loading schema 1 data into a used object does not keep its
    // former index.
    m_index = 0;
    if (archive.getObjectSchema() > 1)
        archive.in(INDEX, m_index);
}

} // namespace ostrel
