/*
 * Expands "${name}" references in place: the loop finds the first reference in the result, gets
 * its value from valueOf, writes it over the reference and searches again. Variables, data sources
 * and the log all come from the VariableSource passed in. An index is expanded first by a
 * recursive call, then read by parseDecimal. An unclosed or empty reference ends the loop, and the
 * text as far as expanded is returned.
 */
#include "core/model/VariableExpansion.h"

#include "base/Logging.h"
#include "core/model/Variable.h"
#include "core/model/VariableDataSource.h"
#include "core/model/VariableValueSet.h"

#include <cwchar>

namespace ostrel {

namespace {
constexpr std::wstring_view OPEN = L"${";
constexpr std::wstring_view MISSING_BRACE = L"Variable expression: possible missing closing '}' in expression [%s]";
constexpr std::wstring_view EMPTY_REFERENCE = L"Syntax error in variable expression %s: empty variable reference found";
constexpr std::wstring_view FOUND_VARIABLE = L"Found variable in value [%s]";
constexpr std::wstring_view FOUND_INDEX = L"Found indexed variable, index = %s";
constexpr std::wstring_view BAD_INDEX
    = L"Unable to parse variable index %s in expression %s to valid non-negative integer";
constexpr std::wstring_view NOT_FOUND = L"Variable ${%s} not found";
constexpr std::wstring_view INDEX_TOO_LARGE = L"Variable index %d exceeds value list size of %d";
constexpr std::wstring_view SELF_REFERENCE
    = L"Variable %s contains nested reference to itself:  ignoring this reference";
constexpr std::wstring_view TOO_MANY_SUBSTITUTIONS
    = L"Variable expression: stopped after %d substitutions in expression [%s]: the variables refer to each other";

// The value a reference stands for: the variable's own, or with an index (>= 0) that value of
// its data source.
std::wstring valueOf(VariableSource& variables, const std::wstring& name, int index)
{
    const Variable* variable = variables.findVariable(name);
    if (!variable) {
        logError(variables.expansionLog(), NOT_FOUND, name);
        return {};
    }
    std::wstring value;
    // No data source is asked for without an index. With an index but no source, the variable's
    // own value is used and the index has no effect.
    VariableDataSource* source = index >= 0 ? variables.dataSourceFor(name) : nullptr;
    if (source) {
        if (VariableValueSet* set = source->getValueSet(name)) {
            // With 3 values, indexes 0 to 2 pass; 3 is logged and leaves the value empty. The
            // check comes first because the set reads with at(), which throws when out of range.
            if (static_cast<std::size_t>(index) < set->getCount())
                value = (*set)[static_cast<std::size_t>(index)];
            else
                logError(variables.expansionLog(), INDEX_TOO_LARGE, index, set->getCount());
        }
    } else {
        value = variable->getValue();
    }
    // A value that refers to its own variable would grow without end. Any reference to itself
    // counts, not only the first occurrence of the name ("guid=${id}" for id).
    if (value.find(OPEN) != std::wstring::npos && value.find(std::wstring(OPEN) + name + L"}") != std::wstring::npos) {
        logWarn(variables.expansionLog(), SELF_REFERENCE, name);
        value.clear();
    }
    return value;
}

} // namespace

std::wstring expandVariables(VariableSource& variables, std::wstring_view text, VariableSource::UsedValues* used)
{
    log4cpp::Category& log = variables.expansionLog();
    std::wstring result(text);
    int substitutions = 0;
    // Searching from the start again also expands references inside an inserted value: with a =
    // "x${b}" and b = "1", "${a}" becomes "x${b}" and then "x1".
    for (std::size_t p = result.find(OPEN); p != std::wstring::npos; p = result.find(OPEN)) {
        const std::size_t close = variableReferenceEnd(result, p + OPEN.size());
        if (close == std::wstring::npos) {
            logWarn(log, MISSING_BRACE, text);
            break;
        }
        // Views into the result until the name is looked up: played for every reference of every
        // request, each copy on the way was an allocation.
        const std::wstring_view inner = std::wstring_view(result).substr(p + OPEN.size(), close - p - OPEN.size());
        if (inner.empty()) {
            logWarn(log, EMPTY_REFERENCE, text);
            break;
        }
        // Counted before the work, so 1000 substitutions are made and the next reference ends the
        // loop, staying in the result as text. The call for an index has its own count.
        if (++substitutions > MAX_VARIABLE_SUBSTITUTIONS) {
            logError(log, TOO_MANY_SUBSTITUTIONS, MAX_VARIABLE_SUBSTITUTIONS, text);
            break;
        }
        logDebug(log, FOUND_VARIABLE, inner);
        std::wstring_view nameView = inner;
        int index = -1;
        if (inner.back() == L']') {
            const std::size_t w = inner.find(L'[');
            if (w != std::wstring_view::npos) {
                const std::wstring indexText(inner.substr(w + 1, inner.size() - 2));
                logDebug(log, FOUND_INDEX, indexText);
                const std::wstring expandedIndex = expandVariables(variables, indexText, variables.playingItemValues());
                if (!parseDecimal(expandedIndex, index) || index < 0) {
                    logError(log, BAD_INDEX, expandedIndex, text);
                    // valueOf takes -1 as "no index", so a reference with a bad index gets the
                    // variable's own value.
                    index = -1;
                }
                nameView = inner.substr(0, w);
            }
        }
        const std::wstring name(nameView);
        std::wstring value = valueOf(variables, name, index);
        // The record keeps the value before references inside it are replaced, under the name
        // without its index; a later use of the same name overwrites it.
        if (used) {
            if (const auto known = used->find(name); known != used->end())
                known->second = value; // into the room the last play's value left
            else
                used->emplace(name, value);
        }
        // In "a${id}b" p is 1 and close is 5, so the 5 characters of "${id}" are replaced. Views
        // into the result must not be used after this.
        result.replace(p, close + 1 - p, value);
    }
    return result;
}

bool parseDecimal(std::wstring_view text, int& value)
{
    // swscanf needs a terminated string, which a view does not promise.
    const std::wstring copy(text);
    return std::swscanf(copy.c_str(), L"%d", &value) == 1;
}

} // namespace ostrel
