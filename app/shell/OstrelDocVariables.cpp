// The document's variable operations for the engine and the items: the data sources bound to
// variables. DocumentVariables does the rest.

#include "app/shell/OstrelDoc.h"

#include "core/model/Variable.h"
#include "core/model/VariableDataSource.h"

namespace ostrel {

namespace {
constexpr std::wstring_view UNKNOWN_VALUE = L"Unknown Value";

} // namespace

// The variable's own source, else the document-wide source when it knows the name.
VariableDataSource* COstrelDoc::getDataSourceForVariable(std::wstring_view name)
{
    const auto variable = m_variables.get(name);
    if (!variable)
        return nullptr;
    if (VariableDataSource* source = getDataSource(variable->getDataSourceId()))
        return source;
    if (VariableDataSource* odbc = m_dataSources.getOdbc(); odbc && odbc->getValueSet(name))
        return odbc;
    return nullptr;
}

bool COstrelDoc::hasDataSource(std::wstring_view name) { return getDataSourceForVariable(name) != nullptr; }

std::wstring COstrelDoc::getDataSourceValue(std::wstring_view name)
{
    const auto variable = m_variables.get(name);
    if (!variable)
        return std::wstring(UNKNOWN_VALUE);
    if (VariableDataSource* source = getDataSource(variable->getDataSourceId()))
        return source->increment(name);
    if (VariableDataSource* odbc = m_dataSources.getOdbc())
        return odbc->increment(name);
    // Callers ask hasDataSource first; without any source the variable keeps its value.
    return variable->getValue();
}

std::shared_ptr<Variable> COstrelDoc::defineVariable(const std::wstring& name, const std::wstring& value)
{
    return m_variables.define(name, value);
}

void COstrelDoc::setVariableValue(const std::wstring& name, const std::wstring& value)
{
    defineVariable(name, value);
    updateViews(hints::VARIABLE_VALUE_SET, nullptr);
}

void COstrelDoc::removeVariable(const std::wstring& name) { m_variables.discard(name); }

void COstrelDoc::updateAutomaticVariables() { m_variables.updateAutomatic(); }

} // namespace ostrel
