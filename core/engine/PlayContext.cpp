/*
 * Captures where play stood and the variables' values, then stores, reloads or exports them. The
 * constructor that takes a document does the capture; Serialize writes the position first, then
 * the variables in one of two layouts chosen by document version. Storing and loading must mirror
 * each other step by step, in the legacy helpers too.
 */
#include "core/engine/PlayContext.h"
#include "core/model/PropertyFields.h"

#include "core/engine/NameValueArchive.h"
#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "core/archive/CXArchive.h"
#include "core/model/ScriptDocument.h"
#include "core/model/Variable.h"
#include "core/model/WrittenFormat.h"
#include "core/model/XmlText.h"
#include "core/engine/PlayDocument.h"

#include <limits>
#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(PlayContext, "PlayContext", 1 | VERSIONABLE_SCHEMA)

namespace {
// Files before this version code hold the variables in the class library's map form.
constexpr int FIRST_SECTION_VERSION = 30000;
} // namespace

PlayContext::PlayContext() { propertyTable().declare(); }

PlayContext::PlayContext(ScriptDocument* document)
{
    propertyTable().declare();
    // Each link may be missing: without a document, an engine or a playing item, the position
    // keeps its initial 0.
    ScriptEngine* engine = document ? playDocumentOf(*document).getScriptEngine() : nullptr;
    if (Playable* item = engine ? engine->getCurrentPlayingItem() : nullptr)
        m_playPosition = static_cast<std::int32_t>(item->getId());
    if (!document)
        return;
    // A masked variable's value is a secret: the context (stored with results, shown in reports
    // and exports) keeps only its name.
    for (const auto& [name, variable] : document->getVariables())
        if (variable && variable->getSaveValues() && !variable->getFromBuiltIn())
            m_variables[name] = variable->getObfuscateValues() ? std::wstring() : variable->getValue();
}

PlayContext::~PlayContext() = default;

const PropertyTable<PlayContext>& PlayContext::propertyTable()
{
    using P = ItemProperty<PlayContext>;
    static const P properties[] = {
        P(L"playPosition", &PlayContext::m_playPosition, 0).as(PropertyType::Long),
    };
    static const PropertyTable<PlayContext> table(L"PlayContext", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(PlayContext)

std::wstring PlayContext::toXml() const
{
    // Yields a run of elements with no enclosing root. The variables follow in name order, as the
    // map sorts them.
    std::wstring xml = format(L"<Position>%d</Position>", m_playPosition);
    // The name is escaped as well as the value: a name with markup characters would otherwise
    // break the export.
    for (const auto& [name, value] : m_variables)
        xml += format(L"<Variable name=\"%s\">%s</Variable>", replaceXmlEntities(name), replaceXmlEntities(value));
    return xml;
}

void PlayContext::Serialize(CXArchive& archive)
{
    if (archive.isStoring()) {
        propertyTable().archive(*this, archive, {});
        // Storing goes by the version being written, while loading below goes by the version of
        // the document being read.
        if (writtenDocumentVersion() < FIRST_SECTION_VERSION) {
            writeLegacyMap(archive);
            return;
        }
        archive.nest(L"variables");
        archive.out(L"count", static_cast<std::int32_t>(m_variables.size()));
        writeNameValuePairs(archive, m_variables);
        archive.unnest();
        return;
    }
    propertyTable().archive(*this, archive, {});
    // Reading pairs only adds or overwrites, so entries held before the load would otherwise
    // remain.
    m_variables.clear();
    ScriptDocument* document = archive.getDocument();
    // Without a document there is no version to ask, and the newer layout is assumed.
    if (document && document->getVersion() < FIRST_SECTION_VERSION) {
        readLegacyMap(archive);
        return;
    }
    archive.nest(L"variables");
    std::int32_t count = 0;
    archive.in(L"count", count);
    // Tested while still signed: a count of -1 would turn into 4294967295 in the cast.
    if (count > 0)
        readNameValuePairs(archive, m_variables, static_cast<std::uint32_t>(count));
    archive.unnest();
}

void PlayContext::writeLegacyMap(CXArchive& archive) const
{
    const auto count = static_cast<std::uint32_t>(m_variables.size());
    // 0xFFFF is the marker for a long count, so 65535 itself cannot use the short form: 65534 is
    // written as 16 bits alone, 65535 as the marker followed by 32 bits.
    if (count < 0xFFFF) {
        archive.out(L"count", static_cast<std::uint16_t>(count));
    } else {
        archive.out(L"count", static_cast<std::uint16_t>(0xFFFF));
        archive.out(L"count", count);
    }
    writeNameValuePairs(archive, m_variables, L"key");
}

void PlayContext::readLegacyMap(CXArchive& archive)
{
    // The class library's count: 16 bits, or 0xFFFF followed by 32 bits.
    std::uint16_t shortCount = 0;
    archive.in(L"count", shortCount);
    std::uint32_t count = shortCount;
    if (shortCount == 0xFFFF)
        archive.in(L"count", count);
    // The names must be read under "key", as writeLegacyMap writes them, not under the default
    // "name" of the newer layout.
    readNameValuePairs(archive, m_variables, count, L"key");
}

} // namespace ostrel
