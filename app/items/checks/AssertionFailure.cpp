/*
 * Records a failed condition together with its time and play context, and archives and exports
 * that record. The property table drives the archiving and part of the XML. The play context goes
 * through its own hook, because it is an object that may be absent rather than a plain value. The
 * constructor that takes a document fills in the whole record, while the default one leaves it for
 * loading to fill.
 */
#include "app/items/checks/AssertionFailure.h"
#include "app/tree/ItemMenus.h"
#include "core/model/ItemNodes.h"
#include "core/model/PropertyFields.h"

#include "core/engine/PlayContext.h"
#include "core/archive/ArchiveException.h"
#include "core/archive/CXArchive.h"
#include "core/model/WrittenFormat.h"

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(AssertionFailure, "AssertionFailure", 3 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

namespace {
std::wstring assertionFailureLabel(const AssertionFailure& failure) { return failure.getDescription(); }
} // namespace

OSTREL_DESCRIBE_NODE(AssertionFailure,
    { .labelOf = nodeLabel<&assertionFailureLabel>,
        .menuId = itemmenus::ASSERTION_FAILURE,
        .pageId = 409,
        .image = 45 })

AssertionFailure::AssertionFailure() { propertyTable().declare(); }

AssertionFailure::AssertionFailure(ScriptDocument* document, const std::wstring& condition)
    : ScriptItem(document)
    , m_description(condition)
    , m_playContext(std::make_shared<PlayContext>(document))
    , m_timeStamp(std::time(nullptr))
{
    propertyTable().declare();
}

AssertionFailure::~AssertionFailure() = default;

const PropertyTable<AssertionFailure>& AssertionFailure::propertyTable()
{
    using P = ItemProperty<AssertionFailure>;
    // The gates follow the schema: the description belongs to schema 2, the play context and the
    // time to schema 3, so an archive of schema 2 gives a record without those two.
    static const P properties[] = {
        P(L"description", &AssertionFailure::m_description, L"").since(FormatGate::Schema, 2).xml(L"Description"),
        P::archived(&AssertionFailure::serializePlayContext).since(FormatGate::Schema, 3),
        P(L"timeStamp", &AssertionFailure::m_timeStamp, std::time_t { 0 }).since(FormatGate::Schema, 3),
    };
    static const PropertyTable<AssertionFailure> table(L"AssertionFailure", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(AssertionFailure)

std::wstring AssertionFailure::toXml() const
{
    std::wstring xml = ScriptItem::toXml() + propertyTable().toXml(*this);
    if (m_playContext)
        xml += m_playContext->toXml();
    return xml + L"\n";
}

void AssertionFailure::serializePayload(CXArchive& archive, unsigned version)
{
    // Taken before the base payload, as the schema of this object.
    const ArchivedFormat format = archivedFormat(archive, version, s_runtimeClass);
    ScriptItem::serializePayload(archive, version);
    propertyTable().archive(*this, archive, format);
}

void AssertionFailure::serializePlayContext(CXArchive& archive)
{
    if (archive.isStoring()) {
        archive.out(m_playContext); // an object without a name of its own; null as the null object
        return;
    }
    std::unique_ptr<Persistent> read;
    archive.in(read);
    // The type is tested while read still owns the object, so a wrong one is freed as the
    // exception leaves and m_playContext keeps its old value. A null object passes the test and
    // clears the member.
    auto* context = dynamic_cast<PlayContext*>(read.get());
    if (read && !context)
        throw ArchiveException(ArchiveException::badClass, L"An assertion failure holds no play context");
    // Without this release both pointers would delete the same object.
    static_cast<void>(read.release());
    m_playContext.reset(context);
}

} // namespace ostrel
