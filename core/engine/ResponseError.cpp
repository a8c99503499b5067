#include "core/engine/ResponseError.h"

#include "core/archive/CXArchive.h"
#include "base/Logging.h"
#include "core/model/ScriptDocument.h"
#include "core/model/WrittenFormat.h"

#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(ResponseError, "ResponseError", 3 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

log4cpp::Category& ResponseError::log = logCategory("ResponseError");

ResponseError::ResponseError() { declareProperties(); }

ResponseError::ResponseError(
    ScriptDocument* document, std::wstring category, std::int32_t level, std::wstring description)
    : ScriptItem(document)
    , m_level(level)
    , m_category(std::move(category))
    , m_description(std::move(description))
    , m_playContext(std::make_shared<PlayContext>(document))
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
    const bool storing = archive.isStoring();
    // The store half writes what a file of the class's written schema holds (the current one,
    // unless a test forces an older one).
    const std::uint32_t schema = storing ? writtenSchema(s_runtimeClass) : archive.getObjectSchema();
    archive.isStoring() ? out(archive, L"description") : in(archive, L"description");
    if (schema < 2) {
        m_category = DEFAULT_CATEGORY;
        return;
    }
    archive.isStoring() ? out(archive, L"category") : in(archive, L"category");
    archive.isStoring() ? out(archive, L"level") : in(archive, L"level");
    if (schema < 3)
        return;
    archive.isStoring() ? out(archive, L"url") : in(archive, L"url");
    if (storing) {
        archive.out(m_playContext);
        return;
    }
    std::unique_ptr<PlayContext> context;
    archive.in(context);
    m_playContext = std::move(context);
}

} // namespace ostrel
