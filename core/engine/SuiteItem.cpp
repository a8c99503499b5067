#include "core/engine/SuiteItem.h"
#include "core/model/PropertyFields.h"

#include "core/archive/CXArchive.h"
#include "base/Logging.h"

#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(SuiteItem, "SuiteItem", 2 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

log4cpp::Category& SuiteItem::log = logCategory("SuiteItem");

SuiteItem::SuiteItem() { propertyTable().declare(); }

SuiteItem::SuiteItem(ScriptDocument* document)
    : Playable(document)
{
    propertyTable().declare();
}

SuiteItem::~SuiteItem() = default;

const PropertyTable<SuiteItem>& SuiteItem::propertyTable()
{
    using P = ItemProperty<SuiteItem>;
    static const P properties[] = {
        P(L"expanded", &SuiteItem::m_expanded, 0),
        // Schema 1 held no playable payload, so a suite's name and documentation were lost on
        // each save; they follow "expanded" from schema 2 on.
        P::archived(&SuiteItem::archiveNameAndDocumentation).since(FormatGate::Schema, 2),
    };
    static const PropertyTable<SuiteItem> table(L"SuiteItem", properties);
    return table;
}

OSTREL_DESCRIBE_FIELDS(SuiteItem)

void SuiteItem::serializePayload(CXArchive& archive, unsigned version)
{
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

} // namespace ostrel
