#include "core/engine/PlayContext.h"

#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/CXArchive.h"
#include "core/model/ScriptDocument.h"
#include "core/model/XmlText.h"

#include <limits>
#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(PlayContext, "PlayContext", 1 | VERSIONABLE_SCHEMA)

namespace {
// Files before this version code hold the variables in the class library's map form.
constexpr int FIRST_SECTION_VERSION = 30000;
thread_local int t_loadingVersion = std::numeric_limits<int>::max();
} // namespace

PlayContext::LoadingVersion::LoadingVersion(int versionCode) : m_previous(t_loadingVersion)
{
    t_loadingVersion = versionCode;
}

PlayContext::LoadingVersion::~LoadingVersion()
{
    t_loadingVersion = m_previous;
}

PlayContext::PlayContext()
{
    declareProperties();
}

PlayContext::PlayContext(ScriptDocument* document)
{
    declareProperties();
    ScriptEngine* engine = document ? document->getScriptEngine() : nullptr;
    if (Playable* item = engine ? engine->getCurrentPlayingItem() : nullptr)
        m_playPosition = static_cast<std::int32_t>(item->getId());
    // FIXME: capture the saved, not built-in variables once Variable exists.
}

PlayContext::~PlayContext() = default;

void PlayContext::declareProperties()
{
    static std::once_flag once;
    std::call_once(once, [this] {
        registerItemType(L"PlayContext");
        registerProperty(L"PlayContext", L"playPosition", PropertyType::Long, &PlayContext::m_playPosition);
    });
}

std::wstring PlayContext::toXml() const
{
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
        archive.out(L"playPosition", m_playPosition);
        archive.nest(L"variables");
        archive.out(L"count", static_cast<std::int32_t>(m_variables.size()));
        for (const auto& [name, value] : m_variables) {
            archive.out(L"name", name);
            archive.out(L"value", value);
        }
        archive.unnest();
        return;
    }
    archive.in(L"playPosition", m_playPosition);
    m_variables.clear();
    if (t_loadingVersion < FIRST_SECTION_VERSION) {
        readLegacyMap(archive);
        return;
    }
    archive.nest(L"variables");
    std::int32_t count = 0;
    archive.in(L"count", count);
    for (std::int32_t i = 0; i < count; ++i) {
        std::wstring name;
        std::wstring value;
        archive.in(L"name", name);
        archive.in(L"value", value);
        m_variables[std::move(name)] = std::move(value);
    }
    archive.unnest();
}

void PlayContext::readLegacyMap(CXArchive& archive)
{
    // The class library's count: 16 bits, or 0xFFFF followed by 32 bits.
    std::uint16_t shortCount = 0;
    archive.in(L"count", shortCount);
    std::uint32_t count = shortCount;
    if (shortCount == 0xFFFF)
        archive.in(L"count", count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::wstring name;
        std::wstring value;
        archive.in(L"key", name);
        archive.in(L"value", value);
        m_variables[std::move(name)] = std::move(value);
    }
}

} // namespace ostrel
