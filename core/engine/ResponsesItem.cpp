#include "core/engine/ResponsesItem.h"

#include "core/engine/Playable.h"
#include "core/archive/CXArchive.h"
#include "base/Logging.h"
#include "core/model/PlayPolicy.h"
#include "core/model/ScriptDocument.h"
#include "core/model/WrittenFormat.h"

#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(ResponsesItem, "ResponsesItem", 4 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

log4cpp::Category& ResponsesItem::log = logCategory("ResponsesItem");

ResponsesItem::ResponsesItem()
    : Summarizable(this)
{
    declareProperties();
}

ResponsesItem::ResponsesItem(ScriptDocument* document, std::int32_t type)
    : ScriptItem(document)
    , Summarizable(this)
    , m_type(type)
{
    declareProperties();
}

ResponsesItem::~ResponsesItem() = default;

void ResponsesItem::declareProperties()
{
    static std::once_flag once;
    std::call_once(once, [this] {
        registerItemType(L"ResponsesItem");
        registerProperty(L"ResponsesItem", L"type", &ResponsesItem::m_type);
    });
}

ResponsesItem* ResponsesItem::find(const ScriptItem& item)
{
    for (const auto& child : item.getSubItems())
        if (auto* responses = dynamic_cast<ResponsesItem*>(child.get()))
            return responses;
    return nullptr;
}

ResponsesItem& ResponsesItem::of(ScriptItem& item, std::int32_t typeWhenCreated)
{
    if (ResponsesItem* responses = find(item))
        return *responses;
    return static_cast<ResponsesItem&>(
        *item.insertAfter(std::make_unique<ResponsesItem>(item.getDocument(), typeWhenCreated), nullptr));
}

bool ResponsesItem::recordsResponsesOf(const Playable* item) const
{
    ScriptDocument* document = getDocument();
    const std::shared_ptr<ResponseRecordingPolicy> policy = document ? document->getResponseRecordingPolicy() : nullptr;
    return !policy || !item || policy->recordsResponses(*item);
}

void ResponsesItem::countNonRecorded(const Summary& summary)
{
    m_nonRecordedStats.add(summary);
    setModified(getId());
}

ScriptItem* ResponsesItem::addResponse(Playable* item, std::unique_ptr<ScriptItem> response)
{
    if (recordsResponsesOf(item))
        return addItem(std::move(response));
    if (auto* summarizable = dynamic_cast<Summarizable*>(response.get()))
        countNonRecorded(summarizable->getSummary());
    else
        setModified(getId());
    return nullptr;
}

void ResponsesItem::notifyModified(long id)
{
    Summarizable::notifyModified(id);
    getSummary().add(m_nonRecordedStats);
}

void ResponsesItem::setModified(long id)
{
    notifyModified(id);
    ScriptItem::setModified(id);
}

void ResponsesItem::serializePayload(CXArchive& archive, unsigned /*version*/)
{
    if (archive.isStoring()) {
        // What a file of the written schema holds (the current one unless a test forces another).
        const std::uint32_t schema = writtenSchema(s_runtimeClass);
        if (schema == 2)
            archive.out(L"nonRecordedStats", m_nonRecordedStats);
        else if (schema >= 3)
            archive.out(static_cast<Persistent*>(&m_nonRecordedStats));
        if (schema >= 4)
            archive.isStoring() ? out(archive, L"type") : in(archive, L"type");
        return;
    }
    const std::uint32_t schema = archive.getObjectSchema();
    if (schema == 2) {
        // Stored inline, in the summary's own form.
        archive.in(L"nonRecordedStats", m_nonRecordedStats);
    } else if (schema >= 3) {
        std::unique_ptr<Summary> stored;
        archive.in(stored);
        if (stored)
            m_nonRecordedStats.add(*stored);
    }
    if (schema >= 2)
        getSummary().add(m_nonRecordedStats);
    if (schema >= 4)
        archive.isStoring() ? out(archive, L"type") : in(archive, L"type");
}

} // namespace ostrel
