#include "app/items/checks/AssertionFailure.h"

#include "core/engine/PlayContext.h"
#include "core/archive/ArchiveException.h"
#include "core/archive/CXArchive.h"
#include "core/model/WrittenFormat.h"

#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(AssertionFailure, "AssertionFailure", 3 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

AssertionFailure::AssertionFailure() { declareProperties(); }

AssertionFailure::AssertionFailure(ScriptDocument* document, const std::wstring& condition)
    : ScriptItem(document)
    , m_description(condition)
    , m_playContext(std::make_shared<PlayContext>(document))
    , m_timeStamp(std::time(nullptr))
{
    declareProperties();
}

AssertionFailure::~AssertionFailure() = default;

void AssertionFailure::declareProperties()
{
    static std::once_flag once;
    std::call_once(once, [this] {
        const std::wstring_view type = L"AssertionFailure";
        registerItemType(type);
        registerProperty(type, L"description", &AssertionFailure::m_description);
        registerProperty(type, L"timeStamp", &AssertionFailure::m_timeStamp);
    });
}

std::wstring AssertionFailure::toXml() const
{
    std::wstring xml = ScriptItem::toXml() + toXmlElement(L"Description", m_description);
    if (m_playContext)
        xml += m_playContext->toXml();
    return xml + L"\n";
}

void AssertionFailure::serializePayload(CXArchive& archive, unsigned version)
{
    const std::uint32_t schema = archive.isStoring() ? writtenSchema(s_runtimeClass) : archive.getObjectSchema();
    ScriptItem::serializePayload(archive, version);
    if (archive.isStoring()) {
        if (schema >= 2)
            out(archive, L"description");
        if (schema >= 3) {
            archive.out(m_playContext); // an object without a name of its own; null as the null object
            out(archive, L"timeStamp");
        }
        return;
    }
    if (schema >= 2)
        in(archive, L"description");
    if (schema >= 3) {
        std::unique_ptr<Persistent> read;
        archive.in(read);
        auto* context = dynamic_cast<PlayContext*>(read.get());
        if (read && !context)
            throw ArchiveException(ArchiveException::badClass, L"An assertion failure holds no play context");
        static_cast<void>(read.release());
        m_playContext.reset(context);
        in(archive, L"timeStamp");
    }
}

} // namespace ostrel
