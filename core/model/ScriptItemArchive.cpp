// The item payload through the archives: ids, summary, children (with placeholders and the
// serialization filter), clone.
#include "core/model/ScriptItem.h"
#include "core/model/ItemExportView.h"

#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/model/ExportSource.h"
#include "base/GenericException.h"
#include "base/Logging.h"
#include "core/model/MiscUtils.h"
#include "core/model/ScriptDocument.h"
#include "core/archive/SerializationFilter.h"
#include "core/model/Summary.h"
#include "core/model/TemplateBinding.h"
#include "core/model/WrittenFormat.h"

#include <log4cpp/Category.hh>

#include <typeinfo>

namespace ostrel {

namespace {
constexpr std::wstring_view SAVING_ITEM = L"Saving item id = %d (type = %s)";
constexpr std::wstring_view SUMMARY_NOT_LOADABLE = L"Item %d is summarizable but not loadable for schema %d";
constexpr std::wstring_view LOADING_ITEM = L"Loading item %d (0x%x type = %s, version = %d) with %d children";
constexpr std::wstring_view LOADED_BINDING = L"Loaded child %d as template binding.  Binding 0x%x replaces child 0x%x";
constexpr std::wstring_view TEMPLATE_MISSING = L"Unable to load external tool/template from path %s";
constexpr std::wstring_view RESOLVING_BINDING = L"Resolving tool/template binding %s for item %d";
constexpr std::wstring_view CHILD_NOT_LOADED = L"Warning: an item from your script could not be loaded. Maybe it is "
                                               L"from an incompatible version of Ostrel? (child %d of item %d: %s)";
// Any other failure is the file's own: the message says what is wrong and where.
constexpr std::wstring_view CHILD_DAMAGED
    = L"Warning: an item from your script could not be loaded: the file is damaged (child %d of item %d: %s)";
constexpr std::wstring_view CHILD_MISSING = L"the stored child is missing";
constexpr std::wstring_view MORE_CHILDREN_THAN_COUNTED
    = L"Item %d holds %d children where its childCount says %d: all of them are read";
constexpr std::wstring_view LOAD_CANCELLED = L"Loading was cancelled: the external tool or template %s is missing";
constexpr unsigned MISSING_TEMPLATE_MESSAGE = 1006;
constexpr unsigned OLD_FORMAT_VERSION = 1;
constexpr unsigned FIRST_VERSION_WITH_SUMMARY = 10;
constexpr std::wstring_view CHILD_ITEMS = L"ChildItems";
constexpr std::wstring_view IS_INHERITED = L"isInherited";

// Marks the failure of a child below: the levels above pass it on unchanged, so the message
// names the innermost item that failed.
class ChildLoadException : public ArchiveException {
public:
    using ArchiveException::ArchiveException;
};

bool excludedByFilter(const CXArchive& archive, const ScriptItem& child)
{
    const auto& filter = archive.getFilter();
    return filter && filter->excludes(ItemExportView(child));
}

std::string typeName(const ScriptItem& item) { return item.getRuntimeClass().name; }
} // namespace

void ScriptItem::Serialize(CXArchive& archive)
{
    // Captured on entry: the XML form leaves the object schema at the last nested object's, so
    // after the children it no longer is this object's.
    const std::uint32_t schema = archive.getObjectSchema();
    archive.setCurrentSchema(schema);
    if (archive.isStoring()) {
        storePayload(archive);
        archive.setObjectSchema(schema);
        archive.setCurrentSchema(schema);
        serializePayload(archive, writtenItemVersion(PAYLOAD_VERSION));
        return;
    }
    checkThread();
    const unsigned version = loadPayload(archive);
    archive.setObjectSchema(schema);
    archive.setCurrentSchema(schema);
    serializePayload(archive, version);
    if (Summarizable* summarizable = getSummarizable())
        summarizable->notifyModified(m_id);
}

void ScriptItem::storePayload(CXArchive& archive)
{
    logDebug(log, SAVING_ITEM, m_id, typeName(*this));
    const unsigned version = writtenItemVersion(PAYLOAD_VERSION);
    if (version == OLD_FORMAT_VERSION) {
        archive.out(L"verFlag", static_cast<std::int32_t>(m_id));
    } else {
        archive.out(L"verFlag", std::int32_t { 0 });
        archive.out(L"ver", static_cast<std::int32_t>(version));
        archive.out(L"id", static_cast<std::int32_t>(m_id));
    }
    // Written only where the loader will read it: a class's older schemas may have had none.
    if (auto* summarizable = dynamic_cast<Summarizable*>(this); summarizable && version >= FIRST_VERSION_WITH_SUMMARY
        && summarizable->isSummaryLoadable(static_cast<int>(writtenSchema(getRuntimeClass()))))
        archive.out(&summarizable->getSummary());

    std::uint32_t count = 0;
    for (const auto& child : m_subItems)
        if (!excludedByFilter(archive, *child))
            ++count;
    archive.out(L"childCount", count);
    if (count == 0)
        return;
    archive.nest(CHILD_ITEMS);
    for (const auto& child : m_subItems) {
        // An excluded child is left out whole, placeholder included: the count above left it out.
        if (excludedByFilter(archive, *child))
            continue;
        std::shared_ptr<TemplateBinding> placeholder;
        if (!archive.getIncludeExternals() && child->getProperty(IS_INHERITED) == L"true")
            placeholder = std::make_shared<TemplateBinding>(m_document);
        else if (!archive.getIncludeExternals() && !child->getExternalSource().empty())
            placeholder = std::make_shared<TemplateBinding>(m_document, child->getExternalSource());
        if (placeholder) {
            archive.getPlaceholders().push_back(placeholder);
            archive.out(placeholder);
        } else {
            archive.out(child.get());
        }
    }
    archive.unnest();
}

unsigned ScriptItem::loadPayload(CXArchive& archive)
{
    if (!m_document)
        m_document = archive.getDocument();
    clear();
    std::int32_t verFlag = 0;
    archive.in(L"verFlag", verFlag);
    unsigned version = OLD_FORMAT_VERSION;
    long storedId = verFlag;
    if (verFlag == 0) {
        std::uint32_t storedVersion = 0;
        std::int32_t id = 0;
        archive.in(L"ver", storedVersion).in(L"id", id);
        version = storedVersion;
        storedId = id;
    }
    loadIds(archive, storedId);

    if (auto* summarizable = dynamic_cast<Summarizable*>(this); summarizable && version >= FIRST_VERSION_WITH_SUMMARY) {
        const auto schema = archive.getCurrentSchema();
        if (summarizable->isSummaryLoadable(static_cast<int>(schema))) {
            std::unique_ptr<Persistent> stored; // read to keep in step; the summary is recomputed
            archive.in(stored);
        } else {
            logDebug(log, SUMMARY_NOT_LOADABLE, m_id, version);
        }
    }
    std::uint32_t count = 0;
    archive.in(L"childCount", count);
    if (log.isDebugEnabled())
        logDebug(log, LOADING_ITEM, m_id, static_cast<const void*>(this), typeName(*this), version, count);
    archive.nest(CHILD_ITEMS);
    loadChildren(archive, count);
    archive.unnest();
    return version;
}

void ScriptItem::loadIds(CXArchive& archive, long storedId)
{
    const long oldId = m_id;
    if (oldId == 0 || !m_document) {
        if (oldId != 0)
            m_id = storedId;
        return;
    }
    checkThread();
    ScriptIdManager& ids = m_document->getIdManager();
    const bool taken = storedId != oldId && m_document->findCachedItem(storedId) != nullptr;
    long id = storedId;
    if (storedId == 0 || taken || archive.getForceNewIds()) {
        // The counter may stand below ids kept from the file (a damaged or hand-made counter):
        // skip what is cached, so that a fresh id is really unused.
        do
            id = ids.getNextId();
        while (id > 0 && m_document->findCachedItem(id) != nullptr);
    } else if (storedId > 0 && storedId >= ids.peekNextId()) {
        // A kept id must never be handed out again.
        ids.reset(storedId + 1);
    }
    if (oldId > 0)
        m_document->uncacheItem(*this);
    m_id = id;
    if (m_id > 0)
        m_document->cacheItem(*this);
}

void ScriptItem::loadChildren(CXArchive& archive, std::uint32_t count)
{
    // A script written by hand may hold more children than its count says, or have no count: the
    // rest were passed over unread, and the script played without them as if nothing were wrong.
    std::uint32_t read = 0;
    for (; read < count || archive.hasMoreInNest(); ++read)
        loadChild(archive, read);
    if (read != count)
        logWarn(log, MORE_CHILDREN_THAN_COUNTED, m_id, static_cast<long>(read), static_cast<long>(count));
}

void ScriptItem::loadChild(CXArchive& archive, std::uint32_t i)
{
    std::unique_ptr<ScriptItem> child;
    try {
        archive.in(child);
    } catch (const ChildLoadException&) {
        throw;
    } catch (const ArchiveException& e) {
        // Only a class this version does not know points to a newer program.
        const std::wstring_view text = e.getCause() == ArchiveException::badClass ? CHILD_NOT_LOADED : CHILD_DAMAGED;
        throw ChildLoadException(e.getCause(), format(text, i, m_id, e.getMessage()));
    }
    // A null child where the writer stored an item: the data is not what it seems to be (in
    // the XML form, another element stands where the child should), so nothing after it can
    // be trusted either.
    if (!child)
        throw ChildLoadException(ArchiveException::badClass, format(CHILD_NOT_LOADED, i, m_id, CHILD_MISSING));
    // Not announced one by one: this item sums its children once its payload is read (see
    // Serialize); announcing each child would sum them all again for every child added.
    if (auto resolved = resolveChild(archive, std::move(child), i))
        adoptLoaded(std::move(resolved));
}

std::unique_ptr<ScriptItem> ScriptItem::resolveChild(
    CXArchive& archive, std::unique_ptr<ScriptItem> child, std::uint32_t index)
{
    auto* binding = dynamic_cast<TemplateBinding*>(child.get());
    if (!binding || binding->getSourceFile().empty() || !m_document)
        return child;
    try {
        std::unique_ptr<ScriptItem> replacement = m_document->loadTemplate(*binding);
        if (!replacement)
            return child;
        logInfo(
            log, LOADED_BINDING, index, static_cast<const void*>(replacement.get()), static_cast<const void*>(binding));
        return replacement;
    } catch (const MissingTemplateException& e) {
        logError(log, TEMPLATE_MISSING, e.getPath());
        if (MiscUtils::showStoredMessage(
                MISSING_TEMPLATE_MESSAGE, MessageStyle::OK_CANCEL | MessageStyle::ICON_ERROR, e.getPath())
            == IDCANCEL)
            throw GenericException(LOAD_CANCELLED, e.getPath());
        archive.addLoadWarning(format(TEMPLATE_MISSING, e.getPath()));
        return child;
    }
}

std::unique_ptr<ScriptItem> ScriptItem::clone(ScriptDocument* document) const
{
    if (!document)
        document = m_document;
    CByteArrayStream stream;
    {
        CXArchive store(stream, ArchiveMode::Store);
        store.setDocument(m_document);
        // Storing reads the item only; the archive interface takes objects as non-const.
        store.out(const_cast<ScriptItem*>(this));
        store.close();
    }
    stream.seek(0, SeekOrigin::Begin);
    CXArchive load(stream, ArchiveMode::Load);
    load.setDocument(document);
    load.setForceNewIds(true);
    std::unique_ptr<ScriptItem> copy;
    load.in(copy);
    return copy;
}

void ScriptItem::out_ex(CXArchive& archive)
{
    if (getExternalSource().empty()) {
        archive.out(this);
        return;
    }
    auto placeholder = std::make_shared<TemplateBinding>(m_document, getExternalSource());
    archive.getPlaceholders().push_back(placeholder);
    archive.out(placeholder);
}

std::unique_ptr<ScriptItem> ScriptItem::in_ex(CXArchive& archive)
{
    std::unique_ptr<ScriptItem> item;
    archive.in(item);
    auto* binding = dynamic_cast<TemplateBinding*>(item.get());
    if (!binding)
        return item;
    logDebug(log, RESOLVING_BINDING, binding->getSourceFile(), binding->getId());
    if (binding->getSourceFile().empty())
        return item;
    return binding->load();
}

void ScriptItem::serializePayload(CXArchive& /*archive*/, unsigned /*version*/) { }

ArchivedFormat ScriptItem::archivedFormat(const CXArchive& archive, unsigned version, const RuntimeClass& owner) const
{
    if (archive.isStoring())
        return { version, writtenDocumentVersion(), writtenSchema(owner) };
    // An item read without a document takes the layout of current files.
    const int documentVersion = m_document ? m_document->getVersion() : WrittenFormat::CURRENT_DOCUMENT_VERSION;
    return { version, documentVersion, archive.getObjectSchema() };
}

} // namespace ostrel
