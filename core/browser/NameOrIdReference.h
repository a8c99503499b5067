#pragma once
// Finds the element whose id or name equals the reference's value (variables expanded, white
// space trimmed), counting matches in walk order across the page's frames.

#include "core/browser/ElementReference.h"
#include "core/browser/PageElements.h"

#include <utility>

namespace ostrel {

class NameOrIdReference : public ElementReference {
    OSTREL_DECLARE_SERIAL(NameOrIdReference)
public:
    NameOrIdReference() = default;
    ~NameOrIdReference() override;

    // Throws GenericException when the browser shows no page document to search.
    [[nodiscard]] std::optional<ElementHandle> findElement(Browser& browser) override;
    [[nodiscard]] int getType() const override { return REFERENCE_TYPE_NAME_OR_ID; }

    // The search over a table with the (expanded, trimmed) text, by the reference's index:
    // (frame, position) or none.
    [[nodiscard]] std::optional<std::pair<std::size_t, std::int32_t>> search(
        const PageElementTable& table, const std::wstring& text) const;

    // A reference to the event's element by id (else name); null when it has neither.
    [[nodiscard]] static std::shared_ptr<NameOrIdReference> capture(const BrowseEvent& event);

    static log4cpp::Category& log;
};

} // namespace ostrel
