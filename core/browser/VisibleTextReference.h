#pragma once
// Finds the element whose visible text (else its value, title or alt, else for images and inputs
// the file name of its src) equals the reference's value, or, with the owner's regex flag, matches
// it as a whole. Of a matching element, its first matching descendant (recursively) is taken, so
// the innermost element carrying the text wins unless the filter excludes it.

#include "core/browser/ElementReference.h"
#include "core/browser/PageElements.h"

#include <boost/regex.hpp>

#include <utility>

namespace ostrel {

class VisibleTextReference : public ElementReference {
    OSTREL_DECLARE_SERIAL(VisibleTextReference)
public:
    VisibleTextReference() = default;
    ~VisibleTextReference() override;

    // None when the browser shows no page document. A regex that does not compile throws
    // GenericException.
    [[nodiscard]] std::optional<ElementHandle> findElement(Browser& browser) override;
    [[nodiscard]] int getType() const override { return REFERENCE_TYPE_TEXT; }

    // The search over a table with the (expanded, trimmed) text: (frame, position) or none.
    [[nodiscard]] std::optional<std::pair<std::size_t, std::int32_t>> search(
        const PageElementTable& table, const std::wstring& text);
    // Whether the element carries the search text (prepared by search).
    [[nodiscard]] bool match(const PageElement& element) const;
    [[nodiscard]] bool matchValue(const std::wstring& text) const;

    // A reference from the event's text, title, alt, button value or image file name (filter
    // "Images" for the last); null when the event offers none of them.
    [[nodiscard]] static std::shared_ptr<VisibleTextReference> capture(const BrowseEvent& event);

    static log4cpp::Category& log;

private:
    [[nodiscard]] std::optional<std::int32_t> searchRange(
        const std::vector<PageElement>& elements, std::int32_t first, std::int32_t last);

    std::wstring m_searchText;
    std::optional<boost::wregex> m_searchRegex;
    std::int32_t m_matchCount = 0;
};

// The part after the last "/" (the whole text when there is none).
[[nodiscard]] std::wstring fileNameOfSource(const std::wstring& src);

} // namespace ostrel
