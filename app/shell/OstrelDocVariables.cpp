// The document's variable operations: expansion for the engine, data sources bound to variables,
// the properties scripts read and write, and links from recorded items to variables.

#include "app/shell/OstrelDoc.h"

#include "app/items/checks/PageTextSearch.h"
#include "app/items/http/Request.h"
#include "app/items/variables/AutomaticVariable.h"
#include "app/items/variables/VariableSetter.h"
#include "app/shell/TreeWalk.h"
#include "base/StackSpace.h"
#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/browser/Browser.h"
#include "core/browser/BrowserElements.h"
#include "core/model/ValueListDataSource.h"
#include "core/model/Variable.h"
#include "core/model/VariableDataSource.h"
#include "core/model/VariableValueSet.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <optional>

namespace ostrel {

namespace {
constexpr std::wstring_view UNKNOWN_VALUE = L"Unknown Value";
constexpr std::wstring_view CURRENT_VALUE = L"currentValue";
constexpr std::wstring_view VALUE_COUNT = L"valueCount";
constexpr std::wstring_view DELETING_VARIABLE = L"Deleting variable with name %s";
constexpr std::wstring_view ADDING_VALUE = L"Adding value %s to variable %s";
constexpr std::wstring_view NO_VALUES = L"Variable data source has no values for variable";
// Stands in the log for the values of variables that are masked.
constexpr std::wstring_view MASKED_VALUE = L"********";
constexpr std::wstring_view AUTO_INCREMENT_ON = L"Turning AutoIncrement on for variable %s";
constexpr std::wstring_view AUTO_INCREMENT_FAILED
    = L"Warning: attempt to turn ON auto increment failed: non-existant variable %s!";

bool marksVariable(const PlayHandler& handler, const std::wstring& name)
{
    const auto* mark = dynamic_cast<const AutomaticVariable*>(&handler);
    return mark && mark->getType() == AutomaticVariable::TYPE && mark->getName() == name;
}

} // namespace

std::wstring COstrelDoc::expandVariables(std::wstring_view text, ExecutionContext* context)
{
    return m_variables.expand(text, context);
}

std::wstring COstrelDoc::expandVariables(std::wstring_view text)
{
    ExecutionContext* context = nullptr;
    if (m_engine && m_engine->isPlaying())
        if (Playable* playing = m_engine->getCurrentPlayingItem())
            context = playing->getCurrentContext();
    return m_variables.expand(text, context);
}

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

void COstrelDoc::removeVariable(const std::wstring& name)
{
    if (!m_variables.get(name))
        return;
    std::erase_if(m_playHandlers, [&](const auto& handler) { return marksVariable(*handler, name); });
    logInfo(log, DELETING_VARIABLE, name);
    m_variables.remove(name);
    setModifiedFlag();
    updateViews(hints::VARIABLES_CHANGED, nullptr);
}

bool COstrelDoc::setVariableProperty(const std::wstring& name, std::wstring_view property, std::wstring_view value)
{
    const auto variable = m_variables.get(name);
    if (!variable)
        return false;
    if (property != CURRENT_VALUE) {
        variable->setProperty(property, value);
        updateViews(hints::GENERAL_REFRESH, nullptr);
        return true;
    }
    VariableDataSource* source = getDataSourceForVariable(name);
    VariableValueSet* set = source ? source->getValueSet(name) : nullptr;
    int position = 0;
    if (!set || !DocumentVariables::parseDecimal(value, position) || position <= 0
        || static_cast<std::size_t>(position) > set->getCount())
        return false;
    set->setSequenceNum(position);
    variable->setValue((*set)[static_cast<std::size_t>(position - 1)]);
    updateViews(hints::GENERAL_REFRESH, nullptr);
    return true;
}

std::wstring COstrelDoc::getVariableProperty(const std::wstring& name, std::wstring_view property)
{
    const auto variable = m_variables.get(name);
    if (!variable)
        return {};
    if (property != CURRENT_VALUE && property != VALUE_COUNT)
        return variable->getProperty(property);
    VariableDataSource* source = getDataSourceForVariable(name);
    if (!source)
        return L"0";
    const VariableValueSet* set = source->getValueSet(name);
    if (!set)
        return {};
    return std::to_wstring(
        property == CURRENT_VALUE ? static_cast<std::size_t>(set->getSequenceNum()) : set->getCount());
}

bool COstrelDoc::addValueToVariable(const std::wstring& name, const std::wstring& value)
{
    auto variable = m_variables.get(name);
    logDebug(log, ADDING_VALUE, variable && variable->getObfuscateValues() ? MASKED_VALUE : value, name);
    if (!variable)
        variable = defineVariable(name, value);
    if (variable->getDataSourceId() == Variable::NO_DATASOURCE_ID) {
        auto source = std::make_unique<ValueListDataSource>(this);
        const long id = source->getId();
        addDataSource(std::move(source));
        variable->setDataSourceId(static_cast<std::int32_t>(id));
    }
    VariableDataSource* source = getDataSource(variable->getDataSourceId());
    VariableValueSet* set = source ? source->getValueSet(name) : nullptr;
    if (!set) {
        logWarn(log, NO_VALUES);
        return false;
    }
    set->addValue(value);
    return true;
}

void COstrelDoc::enableAutoIncrement(const std::wstring& name)
{
    logInfo(log, AUTO_INCREMENT_ON, name);
    if (!m_variables.get(name)) {
        logWarn(log, AUTO_INCREMENT_FAILED, name);
        return;
    }
    auto mark = std::make_unique<AutomaticVariable>(name, nullptr);
    mark->setVariables(&m_variables.map());
    m_playHandlers.push_back(std::move(mark));
    updateViews(hints::VARIABLES_CHANGED, nullptr);
}

void COstrelDoc::disableAutoIncrement(const std::wstring& name)
{
    const auto found = std::find_if(m_playHandlers.begin(), m_playHandlers.end(),
        [&](const auto& handler) { return marksVariable(*handler, name); });
    if (found == m_playHandlers.end())
        return;
    m_playHandlers.erase(found);
    updateViews(hints::VARIABLES_CHANGED, nullptr);
}

PlayHandler* COstrelDoc::findAutoIncrementHandler(const std::wstring& name) const
{
    for (const auto& handler : m_playHandlers)
        if (marksVariable(*handler, name))
            return handler.get();
    return nullptr;
}

void COstrelDoc::updateAutomaticVariables()
{
    std::vector<std::shared_ptr<Variable>> automatic;
    // The snapshot the setter would search: with its active browser's, as an empty target window
    // names. Read once, at the first variable that needs it.
    std::optional<std::shared_ptr<BrowserElements>> page;
    for (const auto& [name, variable] : m_variables.map()) {
        if (!variable->getIsAutoVariable())
            continue;
        variable->setDocument(this);
        // Most pages hold no match of any of them (they run after every item): a page without
        // the literal every match starts with keeps the variable as it is, as a search that
        // finds nothing would, without decoding the page or making a setter.
        const std::string& literal = automaticLiteral(variable->getAutoVariableExpression());
        if (!literal.empty()) {
            if (!page) {
                Browser* browser = getActiveBrowser();
                page = browser ? browser->getBrowserElements() : nullptr;
                // The search turns filtering off on the page it reads, whether it finds or not.
                if (*page)
                    (*page)->setEnableFiltering(false);
            }
            if (*page && !pagesearch::mayHoldRecursive(**page, literal))
                continue;
        }
        automatic.push_back(variable);
    }
    if (!automatic.empty())
        setAutomaticVariables(automatic, page ? *page : nullptr);
}

void COstrelDoc::setAutomaticVariables(
    const std::vector<std::shared_ptr<Variable>>& automatic, const std::shared_ptr<BrowserElements>& page)
{
    // The setter is a tool of this pass, not an item of the script: it takes no id and stays
    // out of the cache. The sources it makes do take ids, so allocation is on again for them.
    disableItemIds();
    VariableSetter setter(this);
    enableItemIds();
    setter.setNoOverWrite(true);
    // One snapshot of the page serves every variable of the pass.
    if (page)
        setter.useSnapshot(page);
    else
        setter.setCacheElements(true);
    setter.setType(VariableSetter::TYPE_REGEX);
    // Regular expressions go deep: where the stack is small (a load-test session's), elsewhere.
    runWithStackRoom([&] {
        for (const auto& variable : automatic) {
            setter.setVariableName(variable->getName());
            setter.setRegex(variable->getAutoVariableExpression());
            static_cast<void>(setter.execute());
        }
    });
}

const std::string& COstrelDoc::automaticLiteral(const std::wstring& expression)
{
    // By expression of an automatic variable, the literal each of its matches starts with ("" when
    // it has none or does not compile): a page that lacks it is not searched after every item.
    // One list a thread, not one a document: the load test's sessions on a thread share it (the
    // answer depends on the expression alone, and the built-in variables are the same in each).
    thread_local std::map<std::wstring, std::string, std::less<>> literals;
    const auto known = literals.find(expression);
    if (known != literals.end())
        return known->second;
    std::string literal;
    // Compiling the expression goes deep: where the stack is small (a load-test session's), elsewhere.
    runWithStackRoom([&] {
        try {
            literal = pagesearch::searchLiteral(expression);
        } catch (const GenericException&) {
            // An expression that does not compile goes through the setter every time, which logs it.
        }
    });
    return literals.emplace(expression, std::move(literal)).first->second;
}

// Recorded items whose values equal the variable's take a reference to it instead.
void COstrelDoc::linkVariableToScript(const std::wstring& name)
{
    const auto variable = m_variables.get(name);
    if (!variable)
        return;
    std::vector<ScriptItem*> linked;
    walkTree(m_root, [&](ScriptItem& item) {
        if (auto* linkable = dynamic_cast<Linkable*>(&item); linkable && linkable->linkTo(*variable))
            linked.push_back(&item);
    });
    for (ScriptItem* item : linked)
        item->setModified(0);
    replaceValueWithVariable(variable->getValue(), L"", name, false);
}

// Recorded requests to the host (and port) take references to the variables instead.
void COstrelDoc::replaceValueWithVariable(const std::wstring& value, const std::wstring& portVariableName,
    const std::wstring& hostVariableName, bool includeProtocol)
{
    std::wstring host = value;
    std::wstring port;
    if (!portVariableName.empty()) {
        const std::size_t colon = value.find(L':');
        host = value.substr(0, colon);
        port = colon == std::wstring::npos ? std::wstring() : value.substr(colon + 1);
    }
    const std::wstring reference = L"${" + hostVariableName + L"}";
    std::wstring protocol;
    walkTree(m_root, [&](ScriptItem& item) {
        auto* request = dynamic_cast<Request*>(&item);
        if (!request)
            return;
        if (request->getHost(Request::Substitute::No) == host) {
            request->setHost(reference);
        } else if (request->getHostNoPort(Request::Substitute::No) == host) {
            std::wstring replaced = format(L"${%s}:%d", hostVariableName, request->getPort());
            if (!port.empty() && replaced.ends_with(port))
                replaced.replace(replaced.size() - port.size() - 1, port.size() + 1, L":${" + portVariableName + L"}");
            request->setHost(replaced);
        } else {
            return;
        }
        if (includeProtocol) {
            if (protocol.empty())
                protocol = request->getProtocol(Request::Substitute::No);
            request->setProtocol(L"");
        }
    });
    if (includeProtocol)
        host = protocol + L"://" + host;
    defineVariable(hostVariableName, host)->setAutoLink(true);
    if (!portVariableName.empty())
        defineVariable(portVariableName, port);
    updateViews(hints::VARIABLE_VALUE_SET, nullptr);
}

} // namespace ostrel
