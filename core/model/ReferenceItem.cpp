#include "core/model/ReferenceItem.h"

#include "core/archive/CXArchive.h"
#include "core/model/WrittenFormat.h"

#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(ReferenceItem, "ReferenceItem", 2 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

namespace {
constexpr std::wstring_view ITEM_TYPE_NAME = L"ReferenceItem";
}

ReferenceItem::ReferenceItem() { declareProperties(); }

ReferenceItem::ReferenceItem(ScriptDocument* document)
    : ScriptItem(document)
{
    declareProperties();
}

void ReferenceItem::declareProperties()
{
    static std::once_flag s_declared;
    std::call_once(s_declared, [this] {
        registerItemType(ITEM_TYPE_NAME);
        registerProperty(ITEM_TYPE_NAME, L"referenceId", &ReferenceItem::m_referenceId);
        registerProperty(ITEM_TYPE_NAME, L"type", &ReferenceItem::m_type);
        registerProperty(ITEM_TYPE_NAME, L"title", &ReferenceItem::m_title);
        registerProperty(ITEM_TYPE_NAME, L"mapped", &ReferenceItem::m_mapped);
    });
}

std::wstring ReferenceItem::toXml() const
{
    return ScriptItem::toXml() + toXmlElement(L"refId", m_referenceId) + toXmlElement(L"title", m_title)
        + toXmlElement(L"type", m_type);
}

void ReferenceItem::serializePayload(CXArchive& archive, unsigned /*version*/)
{
    // The base payload put this object's schema back before calling.
    const std::uint32_t schema = archive.isStoring() ? writtenSchema(s_runtimeClass) : archive.getObjectSchema();
    io(archive, L"referenceId");
    io(archive, L"type");
    io(archive, L"title");
    if (schema > 1)
        io(archive, L"mapped");
}

} // namespace ostrel
