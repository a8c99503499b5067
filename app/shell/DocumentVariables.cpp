#include "app/shell/DocumentVariables.h"

#include "app/items/checks/PageTextSearch.h"
#include "app/items/http/Request.h"
#include "app/items/variables/AutomaticVariable.h"
#include "app/items/variables/VariableSetter.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/TreeWalk.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "base/StackSpace.h"
#include "core/browser/Browser.h"
#include "core/browser/BrowserElements.h"
#include "core/engine/ExecutionContext.h"
#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptItem.h"
#include "core/model/ValueListDataSource.h"
#include "core/model/Variable.h"
#include "core/model/VariableExpansion.h"
#include "core/model/VariableDataSource.h"
#include "core/model/VariableValueSet.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <optional>

namespace ostrel {

namespace {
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

const Variable* DocumentVariables::findVariable(const std::wstring& name) const
{
    const auto it = m_variables.find(name);
    return it == m_variables.end() ? nullptr : it->second.get();
}

VariableDataSource* DocumentVariables::dataSourceFor(std::wstring_view name)
{
    return m_document.getDataSourceForVariable(name);
}

VariableSource::UsedValues* DocumentVariables::playingItemValues()
{
    ScriptEngine* engine = m_document.getScriptEngine();
    if (engine && engine->isPlaying())
        if (Playable* playing = engine->getCurrentPlayingItem())
            if (ExecutionContext* context = playing->getCurrentContext())
                return &context->getVariables();
    return nullptr;
}

log4cpp::Category& DocumentVariables::expansionLog() const { return COstrelDoc::log; }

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

void DocumentVariables::discard(const std::wstring& name)
{
    if (!get(name))
        return;
    std::erase_if(m_playHandlers, [&](const auto& handler) { return marksVariable(*handler, name); });
    logInfo(COstrelDoc::log, DELETING_VARIABLE, name);
    remove(name);
    m_document.setModifiedFlag();
    m_document.updateViews(hints::VARIABLES_CHANGED, nullptr);
}

bool DocumentVariables::setVariableProperty(
    const std::wstring& name, std::wstring_view property, std::wstring_view value)
{
    const auto variable = get(name);
    if (!variable)
        return false;
    if (property != CURRENT_VALUE) {
        variable->setProperty(property, value);
        m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
        return true;
    }
    VariableDataSource* source = m_document.getDataSourceForVariable(name);
    VariableValueSet* set = source ? source->getValueSet(name) : nullptr;
    int position = 0;
    if (!set || !parseDecimal(value, position) || position <= 0 || static_cast<std::size_t>(position) > set->getCount())
        return false;
    set->setSequenceNum(position);
    variable->setValue((*set)[static_cast<std::size_t>(position - 1)]);
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
    return true;
}

std::wstring DocumentVariables::getVariableProperty(const std::wstring& name, std::wstring_view property)
{
    const auto variable = get(name);
    if (!variable)
        return {};
    if (property != CURRENT_VALUE && property != VALUE_COUNT)
        return variable->getProperty(property);
    VariableDataSource* source = m_document.getDataSourceForVariable(name);
    if (!source)
        return L"0";
    const VariableValueSet* set = source->getValueSet(name);
    if (!set)
        return {};
    return std::to_wstring(
        property == CURRENT_VALUE ? static_cast<std::size_t>(set->getSequenceNum()) : set->getCount());
}

bool DocumentVariables::addValueToVariable(const std::wstring& name, const std::wstring& value)
{
    auto variable = get(name);
    logDebug(COstrelDoc::log, ADDING_VALUE, variable && variable->getObfuscateValues() ? MASKED_VALUE : value, name);
    if (!variable)
        variable = define(name, value);
    if (variable->getDataSourceId() == Variable::NO_DATASOURCE_ID) {
        auto source = std::make_unique<ValueListDataSource>(&m_document);
        const long id = source->getId();
        m_document.addDataSource(std::move(source));
        variable->setDataSourceId(static_cast<std::int32_t>(id));
    }
    VariableDataSource* source = m_document.getDataSource(variable->getDataSourceId());
    VariableValueSet* set = source ? source->getValueSet(name) : nullptr;
    if (!set) {
        logWarn(COstrelDoc::log, NO_VALUES);
        return false;
    }
    set->addValue(value);
    return true;
}

void DocumentVariables::enableAutoIncrement(const std::wstring& name)
{
    logInfo(COstrelDoc::log, AUTO_INCREMENT_ON, name);
    if (!get(name)) {
        logWarn(COstrelDoc::log, AUTO_INCREMENT_FAILED, name);
        return;
    }
    auto mark = std::make_unique<AutomaticVariable>(name, nullptr);
    mark->setVariables(&m_variables);
    m_playHandlers.push_back(std::move(mark));
    m_document.updateViews(hints::VARIABLES_CHANGED, nullptr);
}

void DocumentVariables::disableAutoIncrement(const std::wstring& name)
{
    const auto found = std::find_if(m_playHandlers.begin(), m_playHandlers.end(),
        [&](const auto& handler) { return marksVariable(*handler, name); });
    if (found == m_playHandlers.end())
        return;
    m_playHandlers.erase(found);
    m_document.updateViews(hints::VARIABLES_CHANGED, nullptr);
}

PlayHandler* DocumentVariables::findAutoIncrementHandler(const std::wstring& name) const
{
    for (const auto& handler : m_playHandlers)
        if (marksVariable(*handler, name))
            return handler.get();
    return nullptr;
}

void DocumentVariables::updateAutomatic()
{
    std::vector<std::shared_ptr<Variable>> automatic;
    // The snapshot the setter would search: with its active browser's, as an empty target window
    // names. Read once, at the first variable that needs it.
    std::optional<std::shared_ptr<BrowserElements>> page;
    for (const auto& [name, variable] : m_variables) {
        if (!variable->getIsAutoVariable())
            continue;
        variable->setDocument(&m_document);
        // Most pages hold no match of any of them (they run after every item): a page without
        // the literal every match starts with keeps the variable as it is, as a search that
        // finds nothing would, without decoding the page or making a setter.
        const std::string& literal = automaticLiteral(variable->getAutoVariableExpression());
        if (!literal.empty()) {
            if (!page) {
                Browser* browser = m_document.getActiveBrowser();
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
        setAutomatic(automatic, page ? *page : nullptr);
}

void DocumentVariables::setAutomatic(
    const std::vector<std::shared_ptr<Variable>>& automatic, const std::shared_ptr<BrowserElements>& page)
{
    // The setter is a tool of this pass, not an item of the script: it takes no id and stays
    // out of the cache. The sources it makes do take ids, so allocation is on again for them.
    m_document.disableItemIds();
    VariableSetter setter(&m_document);
    m_document.enableItemIds();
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

const std::string& DocumentVariables::automaticLiteral(const std::wstring& expression)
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
void DocumentVariables::linkVariableToScript(const std::wstring& name)
{
    const auto variable = get(name);
    if (!variable)
        return;
    std::vector<ScriptItem*> linked;
    walkTree(m_document.m_root, [&](ScriptItem& item) {
        if (auto* linkable = dynamic_cast<Linkable*>(&item); linkable && linkable->linkTo(*variable))
            linked.push_back(&item);
    });
    for (ScriptItem* item : linked)
        item->setModified(0);
    replaceValueWithVariable(variable->getValue(), L"", name, false);
}

// Recorded requests to the host (and port) take references to the variables instead.
void DocumentVariables::replaceValueWithVariable(const std::wstring& value, const std::wstring& portVariableName,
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
    walkTree(m_document.m_root, [&](ScriptItem& item) {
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
    define(hostVariableName, host)->setAutoLink(true);
    if (!portVariableName.empty())
        define(portVariableName, port);
    m_document.updateViews(hints::VARIABLE_VALUE_SET, nullptr);
}

} // namespace ostrel
