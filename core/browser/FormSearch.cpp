/*
 * Runs one script in each frame to list its forms as JSON rows and picks the first row that fits
 * the search. The factories fix the kind of search and its text, index or pattern, and find then
 * walks the frames without changing the object, so one search can be run repeatedly.
 */
#include "core/browser/FormSearch.h"
#include "core/browser/PageCapability.h"

#include "core/browser/Browser.h"
#include "core/model/RegexUtils.h"
#include "base/Text.h"

#include <nlohmann/json.hpp>

namespace ostrel {

namespace {

// One row per form: its name attribute, and (for a search by control) whether it holds a
// control of the name searched for. The name travels as a JSON string, never as script text.
constexpr std::wstring_view FORM_ROWS = L"((wanted) => Array.from(document.forms).map(f => [f.getAttribute('name') "
                                        L"|| '', wanted !== null && Array.from(f.elements).some(e => e.name === "
                                        L"wanted)]))(%s)";

} // namespace

FormSearch::FormSearch(Kind kind, std::wstring text, std::int32_t index)
    : m_kind(kind)
    , m_text(std::move(text))
    , m_index(index)
{
}

FormSearch FormSearch::byName(const std::wstring& name, bool useRegex)
{
    FormSearch search(Kind::Name, name, 0);
    // Compiling here makes a bad expression throw before any browser is involved; a set pattern is
    // also what tells find to use it instead of comparing text.
    if (useRegex)
        search.m_pattern = MiscUtils::compileRegex(name);
    return search;
}

FormSearch FormSearch::byIndex(std::int32_t index) { return { Kind::Index, {}, index }; }

FormSearch FormSearch::byElement(const std::wstring& elementName) { return { Kind::Element, elementName, 0 }; }

std::optional<FormLocation> FormSearch::find(Browser& browser) const
{
    if (!browser.require<PageCapability>(BrowserCapability::Elements).getTopFrame())
        return std::nullopt;
    // For the other kinds wanted is null, which makes the script skip looking through the
    // controls.
    const std::string wanted = m_kind == Kind::Element ? nlohmann::json(toUtf8(m_text)).dump() : "null";
    const std::wstring expression = format(FORM_ROWS, fromUtf8(wanted));
    std::int32_t counted = 0;
    for (const FrameInfo& frame : browser.require<PageCapability>(BrowserCapability::Elements).getFrames()) {
        const nlohmann::json rows = nlohmann::json::parse(
            browser.require<PageCapability>(BrowserCapability::Scripts).evaluate(frame.id, expression), nullptr, false);
        if (!rows.is_array())
            continue;
        for (std::size_t position = 0; position < rows.size(); ++position) {
            const nlohmann::json& row = rows[position];
            if (!row.is_array() || row.size() != 2)
                continue;
            const std::wstring name = row[0].is_string() ? fromUtf8(row[0].get_ref<const std::string&>()) : L"";
            bool found = false;
            switch (m_kind) {
            case Kind::Index:
                // counted runs on across frames while position restarts in each. With two forms in
                // the top document and one in a frame, index 2 is reached at counted = 2 and
                // returned as position 0 of that frame.
                found = counted++ == m_index;
                break;
            case Kind::Name:
                // A form without a name attribute is searched as empty text, so an expression that
                // matches nothing at all, such as ".*", accepts it.
                found = m_pattern ? boost::regex_search(name, *m_pattern) : name == m_text;
                break;
            case Kind::Element:
                found = row[1].is_boolean() && row[1].get<bool>();
                break;
            }
            if (found)
                return FormLocation { frame.id, static_cast<std::int32_t>(position), name };
        }
    }
    return std::nullopt;
}

} // namespace ostrel
