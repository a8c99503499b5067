#include "core/model/Variable.h"

#include "core/archive/CXArchive.h"
#include "base/Logging.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"
#include "core/model/VariableDataSource.h"
#include "core/model/VariableValueSet.h"
#include "core/model/WrittenFormat.h"

#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(Variable, "Variable", 1)

log4cpp::Category& Variable::log = logCategory("Variable");

namespace {
constexpr std::wstring_view ITEM_TYPE_NAME = L"Variable";
constexpr std::wstring_view READING_VARIABLES = L"Reading %d variables...";
constexpr std::wstring_view VARIABLES_ELEMENT = L"Variables";

log4cpp::Category& serializeVariablesLog()
{
    static log4cpp::Category& category = logCategory("SerializeVariables");
    return category;
}

// The fields a file of that version holds, in stored order, with the first version holding each.
struct VersionedField {
    std::wstring_view name;
    int firstVersion; // the field is in files whose version code is at least this
};
constexpr VersionedField FIELDS[] = {
    {L"name", 0},
    {L"value", 0},
    {L"dataSourceId", 20401},
    {L"obfuscate", 20402},
    {L"autoLink", 20408},
    {L"isAutoVariable", 20601},
    {L"autoVariableExpression", 20601},
    {L"saveValues", 30023},
};

std::wstring reference(const std::wstring& name) { return L"${" + name + L"}"; }
} // namespace

Variable::Variable() { declareProperties(); }

Variable::Variable(ScriptDocument* document, std::wstring name, std::wstring value)
    : m_name(std::move(name))
    , m_value(std::move(value))
    , m_document(document)
{
    declareProperties();
}

Variable::Variable(const Variable& other)
    : Persistent(other)
    , PropertySource(other)
    , m_saveValues(other.m_saveValues)
    , m_loadedFromId(other.m_loadedFromId)
    , m_autoVariableExpression(other.m_autoVariableExpression)
    , m_isAutoVariable(other.m_isAutoVariable)
    , m_name(other.m_name)
    , m_value(other.m_value)
    , m_dataSourceId(other.m_dataSourceId)
    , m_obfuscateValues(other.m_obfuscateValues)
    , m_autoLink(other.m_autoLink)
    , m_document(other.m_document)
{
}

Variable& Variable::operator=(const Variable& other)
{
    if (this == &other)
        return *this;
    const bool fromBuiltIn = m_fromBuiltIn;
    Variable copy(other);
    m_saveValues = copy.m_saveValues;
    m_loadedFromId = copy.m_loadedFromId;
    m_autoVariableExpression = std::move(copy.m_autoVariableExpression);
    m_isAutoVariable = copy.m_isAutoVariable;
    m_name = std::move(copy.m_name);
    m_value = std::move(copy.m_value);
    m_dataSourceId = copy.m_dataSourceId;
    m_obfuscateValues = copy.m_obfuscateValues;
    m_autoLink = copy.m_autoLink;
    m_document = copy.m_document;
    m_fromBuiltIn = fromBuiltIn;
    return *this;
}

Variable::~Variable() = default;

void Variable::declareProperties()
{
    static std::once_flag s_declared;
    std::call_once(s_declared, [this] {
        registerItemType(ITEM_TYPE_NAME);
        registerProperty(ITEM_TYPE_NAME, L"name", &Variable::m_name);
        registerProperty(ITEM_TYPE_NAME, L"value", &Variable::m_value);
        registerProperty(ITEM_TYPE_NAME, L"dataSourceId", PropertyType::Long, &Variable::m_dataSourceId);
        registerProperty(ITEM_TYPE_NAME, L"obfuscate", &Variable::m_obfuscateValues);
        registerProperty(ITEM_TYPE_NAME, L"autoLink", &Variable::m_autoLink);
        registerProperty(ITEM_TYPE_NAME, L"isAutoVariable", &Variable::m_isAutoVariable);
        registerProperty(ITEM_TYPE_NAME, L"autoVariableExpression", &Variable::m_autoVariableExpression);
        registerProperty(ITEM_TYPE_NAME, L"saveValues", &Variable::m_saveValues);
    });
}

void Variable::setName(std::wstring name)
{
    if (m_document)
        m_document->updateViews(RENAME_HINT, this);
    m_name = std::move(name);
}

void Variable::setDataSourceId(std::int32_t id)
{
    if (id == m_dataSourceId)
        return;
    // Count the new reference before releasing the old one, so that rebinding to a source that
    // shares nothing else never drops a source still in use.
    if (m_document && id != NO_DATASOURCE_ID)
        m_document->addDataSourceReference(id);
    if (m_document && m_dataSourceId != NO_DATASOURCE_ID)
        m_document->releaseDataSource(m_dataSourceId);
    m_dataSourceId = id;
}

VariableValueSet* Variable::getValueSet() const
{
    if (!m_document || m_dataSourceId == NO_DATASOURCE_ID)
        return nullptr;
    VariableDataSource* source = m_document->getDataSource(m_dataSourceId);
    return source ? source->getValueSet(m_name) : nullptr;
}

std::size_t Variable::getValueCount() const
{
    const VariableValueSet* set = getValueSet();
    return set ? set->getCount() : 0;
}

int Variable::getCurrentIndex() const
{
    const VariableValueSet* set = getValueSet();
    if (!set || set->getCount() == 0 || set->getSequenceNum() <= 0)
        return -1;
    const auto count = static_cast<int>(set->getCount());
    return (set->getSequenceNum() - 1) % count + 1;
}

bool Variable::link(std::wstring& text) const
{
    if (m_value.empty() || text != m_value)
        return false;
    text = reference(m_name);
    return true;
}

bool Variable::linkIn(std::wstring& text) const
{
    if (m_value.empty() || text.find(m_value) == std::wstring::npos)
        return false;
    const std::wstring replacement = reference(m_name);
    std::wstring result;
    std::size_t pos = 0;
    for (std::size_t found = text.find(m_value); found != std::wstring::npos; found = text.find(m_value, pos)) {
        result.append(text, pos, found - pos).append(replacement);
        pos = found + m_value.size();
    }
    result.append(text, pos);
    text = std::move(result);
    return true;
}

void Variable::Serialize(CXArchive& archive)
{
    if (archive.isStoring()) {
        const int version = writtenDocumentVersion();
        for (const auto& field : FIELDS)
            if (version >= field.firstVersion)
                out(archive, field.name);
        return;
    }
    m_document = archive.getDocument();
    const int version = m_document ? m_document->getVersion() : WrittenFormat::CURRENT_DOCUMENT_VERSION;
    for (const auto& field : FIELDS)
        if (version >= field.firstVersion)
            in(archive, field.name);
}

void offerAutoLinkVariables(const std::map<std::wstring, std::shared_ptr<Variable>>& variables, Linkable& item)
{
    for (const auto& [name, variable] : variables)
        if (variable && variable->getAutoLink())
            item.linkTo(*variable);
}

void SerializeVariables(std::map<std::wstring, std::shared_ptr<Variable>>& variables, CXArchive& archive)
{
    archive.nest(VARIABLES_ELEMENT);
    if (archive.isStoring()) {
        std::uint32_t count = 0;
        for (const auto& [name, variable] : variables)
            if (variable && !variable->getFromBuiltIn() && variable->getSaveValues())
                ++count;
        archive.out(L"count", count);
        for (const auto& [name, variable] : variables)
            if (variable && !variable->getFromBuiltIn() && variable->getSaveValues())
                variable->Serialize(archive);
    } else {
        std::uint32_t count = 0;
        archive.in(L"count", count);
        logDebug(serializeVariablesLog(), READING_VARIABLES, count);
        for (std::uint32_t i = 0; i < count; ++i) {
            // The (XML) data may hold fewer variables than its count promises; an absent
            // variable would read as an empty one, again and again.
            if (!archive.hasElement(L"name"))
                break;
            auto variable = std::make_shared<Variable>();
            variable->Serialize(archive);
            variables[variable->getName()] = std::move(variable);
        }
    }
    archive.unnest();
}

} // namespace ostrel
