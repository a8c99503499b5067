#include "app/shell/DocumentVariables.h"

#include "app/shell/OstrelDoc.h"
#include "core/engine/ExecutionContext.h"
#include "base/Logging.h"
#include "core/model/ScriptItem.h"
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

} // namespace

std::shared_ptr<Variable> DocumentVariables::get(std::wstring_view name) const { return find(std::wstring(name)); }

std::shared_ptr<Variable> DocumentVariables::find(const std::wstring& name) const
{
    const auto it = m_variables.find(name);
    return it == m_variables.end() ? nullptr : it->second;
}

// A variable whose name changed is still stored under its old name: move it, so the key is
// always the variable's own name. Another variable of the new name is replaced.
void DocumentVariables::add(std::shared_ptr<Variable> variable)
{
    const std::wstring name = variable->getName();
    if (const auto existing = m_variables.find(name); existing != m_variables.end()) {
        if (existing->second == variable)
            return;
        m_document.removeVariable(name);
        m_variables[name] = std::move(variable);
        return;
    }
    for (auto it = m_variables.begin(); it != m_variables.end(); ++it) {
        if (it->second == variable) {
            m_variables.erase(it);
            break;
        }
    }
    m_variables[name] = std::move(variable);
}

bool DocumentVariables::remove(const std::wstring& name) { return m_variables.erase(name) != 0; }

std::shared_ptr<Variable> DocumentVariables::define(const std::wstring& name, const std::wstring& value)
{
    auto& slot = m_variables[name];
    if (slot)
        slot->setValue(value);
    else
        slot = std::make_shared<Variable>(&m_document, name, value);
    return slot;
}

std::wstring DocumentVariables::expand(std::wstring_view text, ExecutionContext* context)
{
    std::wstring result(text);
    int substitutions = 0;
    for (std::size_t p = result.find(OPEN); p != std::wstring::npos; p = result.find(OPEN)) {
        const std::size_t close = variableReferenceEnd(result, p + OPEN.size());
        if (close == std::wstring::npos) {
            logWarn(COstrelDoc::log, MISSING_BRACE, text);
            break;
        }
        // Views into the result until the name is looked up: played for every reference of every
        // request, each copy on the way was an allocation.
        const std::wstring_view inner = std::wstring_view(result).substr(p + OPEN.size(), close - p - OPEN.size());
        if (inner.empty()) {
            logWarn(COstrelDoc::log, EMPTY_REFERENCE, text);
            break;
        }
        if (++substitutions > MAX_SUBSTITUTIONS) {
            logError(COstrelDoc::log, TOO_MANY_SUBSTITUTIONS, MAX_SUBSTITUTIONS, text);
            break;
        }
        logDebug(COstrelDoc::log, FOUND_VARIABLE, inner);
        std::wstring_view nameView = inner;
        int index = -1;
        if (inner.back() == L']') {
            const std::size_t w = inner.find(L'[');
            if (w != std::wstring_view::npos) {
                const std::wstring indexText(inner.substr(w + 1, inner.size() - 2));
                logDebug(COstrelDoc::log, FOUND_INDEX, indexText);
                const std::wstring expandedIndex = m_document.expandVariables(indexText);
                if (!parseDecimal(expandedIndex, index) || index < 0) {
                    logError(COstrelDoc::log, BAD_INDEX, expandedIndex, text);
                    index = -1;
                }
                nameView = inner.substr(0, w);
            }
        }
        const std::wstring name(nameView);
        std::wstring value = valueOf(name, index, text);
        if (context) {
            ExecutionContext::Variables& used = context->getVariables();
            if (const auto known = used.find(name); known != used.end())
                known->second = value; // into the room the last play's value left
            else
                used.emplace(name, value);
        }
        result.replace(p, close + 1 - p, value);
    }
    return result;
}

std::wstring DocumentVariables::valueOf(const std::wstring& name, int index, std::wstring_view /*text*/)
{
    const auto variable = find(name);
    if (!variable) {
        logError(COstrelDoc::log, NOT_FOUND, name);
        return {};
    }
    std::wstring value;
    VariableDataSource* source = index >= 0 ? m_document.getDataSourceForVariable(name) : nullptr;
    if (source) {
        if (VariableValueSet* set = source->getValueSet(name)) {
            if (static_cast<std::size_t>(index) < set->getCount())
                value = (*set)[static_cast<std::size_t>(index)];
            else
                logError(COstrelDoc::log, INDEX_TOO_LARGE, index, set->getCount());
        }
    } else {
        value = variable->getValue();
    }
    // A value that refers to its own variable would grow without end. Any reference to itself
    // counts, not only the first occurrence of the name ("guid=${id}" for id).
    if (value.find(OPEN) != std::wstring::npos && value.find(std::wstring(OPEN) + name + L"}") != std::wstring::npos) {
        logWarn(COstrelDoc::log, SELF_REFERENCE, name);
        value.clear();
    }
    return value;
}

bool DocumentVariables::parseDecimal(std::wstring_view text, int& value)
{
    const std::wstring copy(text);
    return std::swscanf(copy.c_str(), L"%d", &value) == 1;
}

void DocumentVariables::visitAutoLink(Linkable& item) const { offerAutoLinkVariables(m_variables, item); }

std::wstring DocumentVariables::names() const
{
    std::wstring joined;
    for (const auto& [name, variable] : m_variables) {
        if (!joined.empty())
            joined += L',';
        joined += name;
    }
    return joined;
}

void DocumentVariables::reloadBuiltIns()
{
    if (!m_builtIns)
        return;
    for (const auto& [name, builtIn] : *m_builtIns) {
        auto copy = std::make_shared<Variable>(*builtIn);
        copy->setDocument(&m_document);
        copy->setFromBuiltIn(true);
        m_variables[copy->getName()] = std::move(copy);
    }
}

} // namespace ostrel
