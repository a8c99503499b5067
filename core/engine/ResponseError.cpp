#include "core/engine/ResponseError.h"

#include "core/model/CXArchive.h"
#include "core/model/Logging.h"
#include "core/model/ScriptDocument.h"

#include <limits>
#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(ResponseError, "ResponseError", 3 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

log4cpp::Category& ResponseError::log = logCategory("ResponseError");

ResponseError::ResponseError()
{
    declareProperties();
}

ResponseError::ResponseError(
    ScriptDocument* document, std::wstring category, std::int32_t level, std::wstring description)
    : ScriptItem(document), m_level(level), m_category(std::move(category)), m_description(std::move(description)),
      m_playContext(std::make_shared<PlayContext>(document))
{
    declareProperties();
}

ResponseError::~ResponseError() = default;

void ResponseError::declareProperties()
{
    static std::once_flag once;
    std::call_once(once, [this] {
        const std::wstring_view type = L"ResponseError";
        registerItemType(type);
        registerProperty(type, L"description", &ResponseError::m_description);
        registerProperty(type, L"category", &ResponseError::m_category);
        registerProperty(type, L"level", &ResponseError::m_level);
        registerProperty(type, L"url", &ResponseError::m_url);
    });
}

std::wstring ResponseError::toXml() const
{
    return ScriptItem::toXml() + toXmlElement(L"description", m_description) + toXmlElement(L"level", m_level)
        + toXmlElement(L"category", m_category);
}

void ResponseError::serializePayload(CXArchive& archive, unsigned /*version*/)
{
    if (archive.isStoring()) {
        archive.out(L"description", m_description);
        archive.out(L"category", m_category);
        archive.out(L"level", m_level);
        archive.out(L"url", m_url);
        archive.out(m_playContext);
        return;
    }
    const std::uint32_t schema = archive.getObjectSchema();
    archive.in(L"description", m_description);
    if (schema < 2) {
        m_category = DEFAULT_CATEGORY;
        return;
    }
    archive.in(L"category", m_category);
    archive.in(L"level", m_level);
    if (schema < 3)
        return;
    archive.in(L"url", m_url);
    const PlayContext::LoadingVersion version(
        getDocument() ? getDocument()->getVersion() : std::numeric_limits<int>::max());
    std::unique_ptr<PlayContext> context;
    archive.in(context);
    m_playContext = std::move(context);
}

} // namespace ostrel
