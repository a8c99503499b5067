/*
 * One static table describes the item's properties: the constructors register them from it,
 * serializePayload loads or stores them through it, and toXml appends its fragments to the base
 * item's.
 */
#include "core/model/ReferenceItem.h"
#include "core/model/PropertyFields.h"

#include "core/archive/CXArchive.h"
#include "core/model/WrittenFormat.h"

#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(ReferenceItem, "ReferenceItem", 2 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

namespace {
constexpr std::wstring_view REFERENCE_TYPE_NAME = L"ReferenceItem";
}

ReferenceItem::ReferenceItem() { propertyTable().declare(); }

ReferenceItem::ReferenceItem(ScriptDocument* document)
    : ScriptItem(document)
{
    propertyTable().declare();
}

const PropertyTable<ReferenceItem>& ReferenceItem::propertyTable()
{
    using P = ItemProperty<ReferenceItem>;
    // Row order is the stored order, so moving a row misreads existing files; the last xml number
    // orders only the XML, putting title (1) before type (2). For mapped, a schema 1 file fails 1
    // >= 2 and loads false.
    static const P properties[] = {
        P(L"referenceId", &ReferenceItem::m_referenceId, L"").xml(L"refId", XmlWrite::Always, 0),
        P(L"type", &ReferenceItem::m_type, L"").xml(L"type", XmlWrite::Always, 2),
        P(L"title", &ReferenceItem::m_title, L"").xml(L"title", XmlWrite::Always, 1),
        P(L"mapped", &ReferenceItem::m_mapped, false).since(FormatGate::Schema, 2),
    };
    // The table keeps a span over the array, and the registered accessors hold references to its
    // rows, so both must be static.
    static const PropertyTable<ReferenceItem> table(REFERENCE_TYPE_NAME, properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(ReferenceItem)

std::wstring ReferenceItem::toXml() const { return ScriptItem::toXml() + propertyTable().toXml(*this); }

void ReferenceItem::serializePayload(CXArchive& archive, unsigned version)
{
    // The base payload put this object's schema back before calling.
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

} // namespace ostrel
