/*
 * Holds what an item's play produced and keeps a summary of it, including responses that were
 * dropped. A response enters through addResponse, where the document's policy decides between
 * keeping it as a child and only counting it. Both kinds meet in the summary, which is rebuilt
 * from the children and then topped up with the non-recorded statistics. Any change to those
 * statistics must therefore be followed by setModified, or the summary stays behind.
 */
#include "core/engine/ResponsesItem.h"

#include "core/engine/Playable.h"
#include "core/archive/CXArchive.h"
#include "base/Logging.h"
#include "core/model/PlayPolicy.h"
#include "core/model/PropertyFields.h"
#include "core/model/ScriptDocument.h"
#include "core/model/WrittenFormat.h"

#include <mutex>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(ResponsesItem, "ResponsesItem", 4 | VERSIONABLE_SCHEMA, &ScriptItem::s_runtimeClass)

log4cpp::Category& ResponsesItem::log = logCategory("ResponsesItem");

ResponsesItem::ResponsesItem()
    : Summarizable(this)
{
    propertyTable().declare();
}

ResponsesItem::ResponsesItem(ScriptDocument* document, std::int32_t type)
    : ScriptItem(document)
    , Summarizable(this)
    , m_type(type)
{
    propertyTable().declare();
}

ResponsesItem::~ResponsesItem() = default;

const PropertyTable<ResponsesItem>& ResponsesItem::propertyTable()
{
    using P = ItemProperty<ResponsesItem>;
    // The statistics have no gate here because their callback checks the schema itself: their form
    // differs between schema 2 and later ones. The type is stored only from schema 4 on.
    static const P properties[] = {
        P::archived(&ResponsesItem::archiveNonRecordedStats),
        P(L"type", &ResponsesItem::m_type, TYPE_RESPONSES).since(FormatGate::Schema, 4),
    };
    static const PropertyTable<ResponsesItem> table(L"ResponsesItem", properties);
    return table;
}

// The page of a container of recorded responses has no fields of its own.
OSTREL_DESCRIBE_FIELDS(ResponsesItem, FieldPage { .caption = L"Responses", .templateId = 404 })

ResponsesItem* ResponsesItem::find(const ScriptItem& item)
{
    // Asked several times for every played item: the class is told by its registered class chain
    // instead of a cast through the item's bases, which cost more than the rest of the look-up for
    // every child that is not the container (requests, checks, parameters).
    for (const auto& child : item.getSubItems())
        for (const RuntimeClass* type = &child->getRuntimeClass(); type; type = type->base)
            if (type == &s_runtimeClass)
                return static_cast<ResponsesItem*>(child.get());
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
    // Added before setModified, which recomputes the summary from these statistics.
    m_nonRecordedStats.add(summary);
    setModified(getId());
}

ScriptItem* ResponsesItem::addResponse(Playable* item, std::unique_ptr<ScriptItem> response)
{
    if (recordsResponsesOf(item))
        return addItem(std::move(response));
    // The response is destroyed when this method returns, so its summary has to be taken now. A
    // null response, or one without a summary, adds no counts but still marks the container
    // modified.
    if (Summarizable* summarizable = response ? response->getSummarizable() : nullptr)
        countNonRecorded(summarizable->getSummary());
    else
        setModified(getId());
    return nullptr;
}

void ResponsesItem::notifyModified(long id)
{
    // The rebuild must come first, since it discards the previous total. With 3 responses among
    // the children and 2 not recorded, every call gives 5; adding without the rebuild would give 7
    // on the second call.
    Summarizable::notifyModified(id);
    getSummary().add(m_nonRecordedStats);
}

void ResponsesItem::setModified(long id)
{
    // The summary is brought up to date first, so that anything the base call triggers finds the
    // new totals.
    notifyModified(id);
    ScriptItem::setModified(id);
}

void ResponsesItem::serializePayload(CXArchive& archive, unsigned version)
{
    propertyTable().archive(*this, archive, archivedFormat(archive, version, s_runtimeClass));
}

void ResponsesItem::archiveNonRecordedStats(CXArchive& archive, const ArchivedFormat& format)
{
    if (archive.isStoring()) {
        // Schema 2 writes the statistics inline and schema 3 onwards writes them as an object
        // through a pointer. For schema 1 nothing is written, and the load half must mirror this
        // exactly.
        if (format.schema == 2)
            archive.out(L"nonRecordedStats", m_nonRecordedStats);
        else if (format.schema >= 3)
            archive.out(static_cast<Persistent*>(&m_nonRecordedStats));
        return;
    }
    if (format.schema == 2) {
        // Stored inline, in the summary's own form.
        archive.in(L"nonRecordedStats", m_nonRecordedStats);
    } else if (format.schema >= 3) {
        std::unique_ptr<Summary> stored;
        archive.in(stored);
        // A stored null leaves the statistics as they are.
        if (stored)
            m_nonRecordedStats.add(*stored);
    }
    // Loading fills the statistics directly, so they are also added to the summary here, as
    // notifyModified would do.
    if (format.schema >= 2)
        getSummary().add(m_nonRecordedStats);
}

} // namespace ostrel
