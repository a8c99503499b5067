#pragma once
// Finds the element a JavaScript expression yields in the page's top window, and makes such
// expressions for live elements (recording gives every element it sees one).

#include "core/browser/ElementReference.h"

#include <string_view>

namespace ostrel {

class JavascriptReference : public ElementReference {
    OSTREL_DECLARE_SERIAL(JavascriptReference)
public:
    JavascriptReference() = default;
    ~JavascriptReference() override;

    // The element the expression (variables expanded, trailing semicolons dropped) yields; none
    // when it yields no element, throws, or the browser shows no page document.
    [[nodiscard]] std::optional<ElementHandle> findElement(Browser& browser) override;
    [[nodiscard]] int getType() const override { return REFERENCE_TYPE_SCRIPT; }

    // A reference holding the event's recorded expression; null when it has none.
    [[nodiscard]] static std::shared_ptr<JavascriptReference> capture(const BrowseEvent& event);
    // An expression valid in the top window of the page that yields the element: its expression
    // inside its own document, prefixed by the frame path ("main." for a frame named main); an
    // unnamed frame is addressed by its position ("frames[1]."). Empty when it cannot be made
    // (a frame of another origin). Blocks (one round trip); throws "element is gone".
    [[nodiscard]] static std::wstring capture(Browser& browser, const ElementHandle& element);
    // The expression valid in the element's own document window.
    [[nodiscard]] static std::wstring captureLocalReference(Browser& browser, const ElementHandle& element);

    // JavaScript defining local(element) and topReference(element), the two generators above, for
    // page scripts that snapshot elements in one round trip.
    [[nodiscard]] static std::wstring_view referenceFunctions();

    static log4cpp::Category& log;
};

} // namespace ostrel
