/*
 * Keeps a variable's text and its link to a data source, turns matching text into "${name}"
 * references, and stores variables with the script. The source is held by id and looked up through
 * the document on each use, so value counts and positions need both a document and a bound source.
 * SerializeVariables writes and reads the whole map and leaves each variable's fields to
 * Variable::Serialize, which works from the property table.
 */
#include "core/model/Variable.h"
#include "core/model/PropertyFields.h"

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
constexpr std::wstring_view VARIABLE_TYPE_NAME = L"Variable";
constexpr std::wstring_view READING_VARIABLES = L"Reading %d variables...";
constexpr std::wstring_view MORE_VARIABLES_THAN_COUNTED
    = L"The script holds %d variables where its count says %d: all of them are read";
constexpr std::wstring_view VARIABLES_ELEMENT = L"Variables";

log4cpp::Category& serializeVariablesLog()
{
    static log4cpp::Category& category = logCategory("SerializeVariables");
    return category;
}

std::wstring reference(const std::wstring& name) { return L"${" + name + L"}"; }
} // namespace

Variable::Variable() { propertyTable().declare(); }

Variable::Variable(ScriptDocument* document, std::wstring name, std::wstring value)
    : m_name(std::move(name))
    , m_value(std::move(value))
    , m_document(document)
{
    propertyTable().declare();
}

// Does not declare the property table: the object copied from has already gone through a
// constructor that did, directly or by way of another copy. m_fromBuiltIn is left out of the list
// and so takes its default, false.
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
    // The strings are copied here, before any member changes, so an allocation failure leaves the
    // target as it was; the moves below cannot fail that way.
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

const PropertyTable<Variable>& Variable::propertyTable()
{
    using P = ItemProperty<Variable>;
    // Each from the first document version holding it.
    static const P properties[] = {
        P(L"name", &Variable::m_name, L"").since(FormatGate::DocumentVersion, 0),
        P(L"value", &Variable::m_value, L"").since(FormatGate::DocumentVersion, 0),
        P(L"dataSourceId", &Variable::m_dataSourceId, NO_DATASOURCE_ID)
            .as(PropertyType::Long)
            .since(FormatGate::DocumentVersion, 20401),
        P(L"obfuscate", &Variable::m_obfuscateValues, false).since(FormatGate::DocumentVersion, 20402),
        P(L"autoLink", &Variable::m_autoLink, false).since(FormatGate::DocumentVersion, 20408),
        P(L"isAutoVariable", &Variable::m_isAutoVariable, false).since(FormatGate::DocumentVersion, 20601),
        P(L"autoVariableExpression", &Variable::m_autoVariableExpression, L"")
            .since(FormatGate::DocumentVersion, 20601),
        P(L"saveValues", &Variable::m_saveValues, true).since(FormatGate::DocumentVersion, 30023),
    };
    static const PropertyTable<Variable> table(VARIABLE_TYPE_NAME, properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(Variable)

void Variable::setName(std::wstring name)
{
    // The views are told while getName still gives the old name.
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
    // The id 0 means no source and is never counted. Without a document nothing is counted at all
    // and only the id is stored.
    if (m_document && m_dataSourceId != NO_DATASOURCE_ID)
        m_document->releaseDataSource(m_dataSourceId);
    m_dataSourceId = id;
}

// Looks the source up afresh each time, so an id the document no longer knows gives null and not a
// stale pointer.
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
    // The empty check also guards the modulo below against a division by zero.
    if (!set || set->getCount() == 0 || set->getSequenceNum() <= 0)
        return -1;
    const auto count = static_cast<int>(set->getCount());
    // The sequence number runs on past the end of the list, and this wraps it to 1..count: with 3
    // values, number 3 gives 3 and number 4 gives (4 - 1) % 3 + 1 = 1.
    return (set->getSequenceNum() - 1) % count + 1;
}

bool Variable::link(std::wstring& text) const
{
    // Without the empty check, an empty text would turn into a reference to any variable that has
    // no value.
    if (m_value.empty() || text != m_value)
        return false;
    text = reference(m_name);
    return true;
}

bool Variable::linkIn(std::wstring& text) const
{
    // An empty value would be found at every position and the loop below would never advance.
    if (m_value.empty() || text.find(m_value) == std::wstring::npos)
        return false;
    const std::wstring replacement = reference(m_name);
    std::wstring result;
    std::size_t pos = 0;
    // Searches the original text and builds the result apart, so a reference just inserted is not
    // searched again even when the name contains the value. With name and value both "an",
    // "banana" becomes "b${an}${an}a": matches at 1 and 3, then the rest from 5.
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
        propertyTable().archive(*this, archive, ArchivedFormat { 0, writtenDocumentVersion(), 0 });
        return;
    }
    // The document's version selects the fields to read, so it must be set before its variables
    // are loaded. Without a document the current version is assumed.
    m_document = archive.getDocument();
    const int version = m_document ? m_document->getVersion() : WrittenFormat::CURRENT_DOCUMENT_VERSION;
    propertyTable().archive(*this, archive, ArchivedFormat { 0, version, 0 });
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
        // This condition must stay the same as in the storing loop below: the count goes out
        // first, and a reader of the binary form relies on it being exact.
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
        std::uint32_t read = 0;
        // The (XML) data may hold fewer variables than its count promises (an absent variable
        // would read as an empty one, again and again), or more, written by hand: those are read
        // too. The binary form holds exactly its count.
        for (; read < count || archive.hasMoreInNest(); ++read) {
            if (!archive.hasElement(L"name"))
                break;
            auto variable = std::make_shared<Variable>();
            variable->Serialize(archive);
            // A repeated name replaces the earlier variable but still counts as read, so the map
            // can end up smaller than read. The key is taken in time: std::move is only a cast,
            // and the pointer is emptied by the assignment itself.
            variables[variable->getName()] = std::move(variable);
        }
        // Only a surplus is logged; with fewer variables than counted the loop just ends early.
        if (read > count)
            logWarn(serializeVariablesLog(), MORE_VARIABLES_THAN_COUNTED, static_cast<long>(read),
                static_cast<long>(count));
    }
    archive.unnest();
}

// `from` is the position after the opening "${". In "${a${b}c}" with from 2, the brace at 4 raises
// the depth to 1, the one at 6 brings it back to 0, and the one at 8 is returned. Any "{" raises
// the depth, with or without a "$" before it.
std::size_t variableReferenceEnd(std::wstring_view text, std::size_t from)
{
    int depth = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == L'}') {
            if (depth == 0)
                return i;
            --depth;
        }
        if (text[i] == L'{')
            ++depth;
    }
    return std::wstring_view::npos;
}

} // namespace ostrel
