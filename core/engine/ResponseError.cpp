/*
 * Creates, copies and stores the record of a single problem met during play. One property table
 * drives both the archive and the XML export, and every constructor declares it. The play context
 * is the exception: it is an object of its own, so the table hands it to a callback that stores
 * and loads it, and it stays out of the XML.
 */
#include "core/engine/ResponseError.h"
#include "core/model/ItemNodes.h"
#include "core/model/PropertyFields.h"

#include "core/archive/CXArchive.h"
#include "base/Logging.h"
#include "core/model/ScriptDocument.h"
#include "core/model/WrittenFormat.h"

#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(ResponseError, "ResponseError", 3 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

namespace {
// Category "JavaScript" with description "x is undefined" gives "JavaScript: x is undefined".
std::wstring responseErrorLabel(const ResponseError& error)
{
    return error.getCategory() + L": " + error.getDescription();
}
} // namespace

OSTREL_DESCRIBE_NODE(ResponseError, { .labelOf = nodeLabel<&responseErrorLabel>, .menuId = 413, .image = 43 })

log4cpp::Category& ResponseError::log = logCategory("ResponseError");

ResponseError::ResponseError() { propertyTable().declare(); }

ResponseError::ResponseError(
    ScriptDocument* document, std::wstring category, std::int32_t level, std::wstring description)
    : ScriptItem(document)
    , m_level(level)
    , m_category(std::move(category))
    , m_description(std::move(description))
    , m_playContext(std::make_shared<PlayContext>(document))
{
    propertyTable().declare();
}

// The play context is cloned, not shared, so a change to one error's context does not show in the
// other. An error without a context gives a copy without one.
ResponseError::ResponseError(ScriptDocument* document, const ResponseError& other)
    : ScriptItem(document)
    , m_url(other.m_url)
    , m_level(other.m_level)
    , m_category(other.m_category)
    , m_description(other.m_description)
    , m_playContext(other.m_playContext ? std::make_shared<PlayContext>(*other.m_playContext) : nullptr)
{
    propertyTable().declare();
}

ResponseError::~ResponseError() = default;

const PropertyTable<ResponseError>& ResponseError::propertyTable()
{
    using P = ItemProperty<ResponseError>;
    // The row order is the stored order, while the last argument of xml orders the export
    // separately: level is written before category there. A schema 1 archive holds just the
    // description, schema 2 adds category and level, and schema 3 adds the URL and the play
    // context. A new row therefore needs a higher gate and a higher schema number in the class
    // registration.
    static const P properties[] = {
        P(L"description", &ResponseError::m_description, L"").xml(L"description", XmlWrite::Always, 0),
        P(L"category", &ResponseError::m_category, DEFAULT_CATEGORY)
            .since(FormatGate::Schema, 2)
            .xml(L"category", XmlWrite::Always, 2),
        P(L"level", &ResponseError::m_level, RESPONSE_WARNING)
            .since(FormatGate::Schema, 2)
            .xml(L"level", XmlWrite::Always, 1),
        P(L"url", &ResponseError::m_url, L"").since(FormatGate::Schema, 3),
        P::archived(&ResponseError::serializePlayContext).since(FormatGate::Schema, 3),
    };
    static const PropertyTable<ResponseError> table(L"ResponseError", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(ResponseError)

std::wstring ResponseError::toXml() const { return ScriptItem::toXml() + propertyTable().toXml(*this); }

void ResponseError::serializePayload(CXArchive& archive, unsigned version)
{
    // The store half writes what a file of the class's written schema holds (the current one,
    // unless a test forces an older one).
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

void ResponseError::serializePlayContext(CXArchive& archive)
{
    if (archive.isStoring()) {
        archive.out(m_playContext);
        return;
    }
    // Loading goes through a unique_ptr and then hands ownership to the shared pointer. A stored
    // null replaces whatever context the error had.
    std::unique_ptr<PlayContext> context;
    archive.in(context);
    m_playContext = std::move(context);
}

} // namespace ostrel
