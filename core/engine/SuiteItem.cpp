#include "core/engine/SuiteItem.h"

#include "core/archive/CXArchive.h"
#include "base/Logging.h"

#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(SuiteItem, "SuiteItem", 1 | VERSIONABLE_SCHEMA, &Playable::s_runtimeClass)

log4cpp::Category& SuiteItem::log = logCategory("SuiteItem");

SuiteItem::SuiteItem() { declareProperties(); }

SuiteItem::SuiteItem(ScriptDocument* document)
    : Playable(document)
{
    declareProperties();
}

SuiteItem::~SuiteItem() = default;

void SuiteItem::declareProperties()
{
    static std::once_flag once;
    std::call_once(once, [this] {
        registerItemType(L"SuiteItem");
        registerProperty(L"SuiteItem", L"expanded", &SuiteItem::m_expanded);
    });
}

void SuiteItem::serializePayload(CXArchive& archive, unsigned /*version*/)
{
    if (archive.isStoring())
        archive.out(L"expanded", m_expanded);
    else
        archive.in(L"expanded", m_expanded);
}

} // namespace ostrel
