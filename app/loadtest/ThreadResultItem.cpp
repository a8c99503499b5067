/*
 * Pairs a script item with the id of its target and carries both through an archive. The sending
 * side looks the item up in its document and only borrows it, while the reading side owns what it
 * read until takeItem hands it over.
 */
#include "app/loadtest/ThreadResultItem.h"

#include "app/loadtest/ResultRouting.h"
#include "core/archive/ArchiveException.h"
#include "core/archive/CXArchive.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(ThreadResultItem, "ThreadResultItem", 1 | VERSIONABLE_SCHEMA)

ThreadResultItem::ThreadResultItem(ScriptDocument& document, long itemId)
{
    ScriptItem* root = document.getScript();
    ScriptItem* item = root ? root->find(itemId) : nullptr;
    if (!item)
        return;
    const ScriptItem* target = findResultTarget(*item);
    m_item = item;
    m_targetId = target ? target->getId() : 0;
}

std::unique_ptr<ScriptItem> ThreadResultItem::takeItem()
{
    // A borrowed item stays visible through getItem; only an owned one is cleared, since the
    // caller now controls its lifetime.
    if (m_owned)
        m_item = nullptr;
    return std::move(m_owned);
}

void ThreadResultItem::Serialize(CXArchive& archive)
{
    if (archive.isStoring()) {
        archive.out(L"targetId", static_cast<std::int32_t>(m_targetId));
        archive.out(static_cast<Persistent*>(m_item));
        return;
    }
    std::int32_t targetId = 0;
    archive.in(L"targetId", targetId);
    std::unique_ptr<ScriptItem> item;
    archive.in(item); // fails with badClass for anything but a script item
    m_targetId = targetId;
    m_owned = std::move(item);
    // Points into m_owned, so getItem works alike for borrowed and read items.
    m_item = m_owned.get();
}

} // namespace ostrel
