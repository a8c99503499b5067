#pragma once
// Finds one form of a page: by its name (exactly, or a regular expression found anywhere in the
// name), by its position, or as the first form holding a control of a given name. The top
// document is searched first, then its frames depth first (a frame's own frames before the next
// frame), and a position counts every form passed on the way, so position 1 on a page whose top
// document has one form is the first form of its first frame that has any.

#include "core/browser/FormPopulator.h"

#include <boost/regex.hpp>

#include <optional>
#include <string>

namespace ostrel {

class Browser;

class FormSearch {
public:
    // The form whose name equals `name` (case-sensitive), or with `useRegex` the first whose name
    // the expression is found in. Throws GenericException for an expression that does not compile.
    [[nodiscard]] static FormSearch byName(const std::wstring& name, bool useRegex);
    // The form at the zero-based position, counted over the page and its frames.
    [[nodiscard]] static FormSearch byIndex(std::int32_t index);
    // The first form whose controls (form.elements, so controls tied to it by a form attribute
    // too) include one named `elementName` (exact).
    [[nodiscard]] static FormSearch byElement(const std::wstring& elementName);

    // Searches the browser's page; none when no form matches or the browser has no DOM. Throws
    // GenericException when the page cannot be read.
    [[nodiscard]] std::optional<FormLocation> find(Browser& browser) const;

private:
    enum class Kind { Name, Index, Element };
    FormSearch(Kind kind, std::wstring text, std::int32_t index);

    Kind m_kind;
    std::wstring m_text;
    std::int32_t m_index = 0;
    std::optional<boost::wregex> m_pattern;
};

} // namespace ostrel
