#include "core/model/ScriptItem.h"

#include "base/Logging.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptIterator.h"
#include "core/model/Summary.h"
#include "base/Text.h"
#include "core/model/XmlText.h"

#include <typeinfo>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(ScriptItem, "ScriptItem", 1)

log4cpp::Category& ScriptItem::log = logCategory("ScriptItem");

namespace {
// FIXME: shown through the library's message box helper once it exists; the support contact is
// still to be chosen.
constexpr std::wstring_view INVALID_ADD_MESSAGE
    = L"Internal Error Detected.\r\n\r\nAn attempt to add an invalid item to your script was detected.\r\n\r\n"
      L"Please help us by reporting this bug to %s.\r\n\r\nYou should save your script in a new file before "
      L"continuing your work.";
constexpr std::wstring_view SUPPORT_CONTACT = L"Ostrel support";
constexpr std::wstring_view DESCRIPTION_FORMAT = L"%s(%d)[ %d children ]";
} // namespace

ScriptItem::ScriptItem() = default;

ScriptItem::ScriptItem(ScriptDocument* document)
    : m_document(document)
{
    if (!m_document)
        return;
    checkThread();
    m_id = m_document->getIdManager().getNextId();
    if (m_id != 0)
        m_document->cacheItem(*this);
}

ScriptItem::~ScriptItem()
{
    if (m_document) {
        if (m_id > 0)
            m_document->uncacheItem(*this);
        m_document->getItemChanges().forget(*this);
        // The play position must not keep pointing at a dead item.
        if (ScriptIterator* position = m_document->getPlayPosition(); position && position->current() == this)
            position->reset();
    }
    // Not a change of a live tree: whoever owns an item of no document may let it go on any
    // thread. An item of a document leaves its cache above, on the document's thread only.
    destroyChildren();
}

void ScriptItem::checkThread() const
{
    if (m_document)
        m_document->getOwnerThread().check(*this);
}

const std::wstring& ScriptItem::getExternalSource() const
{
    static const std::wstring none;
    return m_externalSource ? *m_externalSource : none;
}

void ScriptItem::setExternalSource(std::wstring path)
{
    if (path.empty())
        m_externalSource.reset();
    else
        m_externalSource = std::make_unique<std::wstring>(std::move(path));
}

void ScriptItem::setId(long id)
{
    checkThread();
    if (!m_document) {
        m_id = id;
        return;
    }
    if (m_id > 0)
        m_document->uncacheItem(*this);
    m_id = id;
    if (m_id > 0)
        m_document->cacheItem(*this);
}

void ScriptItem::setDocument(ScriptDocument* document)
{
    if (document)
        document->getOwnerThread().check(*this);
    leaveDocumentListeners(document);
    m_document = document;
    if (m_document && m_id == -1)
        m_id = m_document->getIdManager().getNextId();
    for (const auto& child : m_subItems)
        child->setDocument(document);
}

ScriptItem* ScriptItem::addItem(std::unique_ptr<ScriptItem> item)
{
    return addItem(std::move(item), LinkVariables::Yes);
}

ScriptItem* ScriptItem::addItem(std::unique_ptr<ScriptItem> item, LinkVariables link)
{
    ScriptItem* added = adopt(std::move(item), GiveDocument::Yes, [this] { return m_subItems.size(); });
    if (added && link == LinkVariables::Yes && m_document)
        if (auto* linkable = dynamic_cast<Linkable*>(added))
            m_document->visitAutoLinkVariables(*linkable);
    return added;
}

ScriptItem* ScriptItem::insertBefore(std::unique_ptr<ScriptItem> item, const ScriptItem* before)
{
    return adopt(
        std::move(item), GiveDocument::No, [this, before] { return indexOf(before).value_or(m_subItems.size()); });
}

ScriptItem* ScriptItem::insertAfter(std::unique_ptr<ScriptItem> item, const ScriptItem* after)
{
    return adopt(std::move(item), GiveDocument::No, [this, after]() -> std::size_t {
        if (!after)
            return 0;
        // A reference that is not a child appends rather than inserting past the end.
        const auto index = indexOf(after);
        return index ? *index + 1 : m_subItems.size();
    });
}

ScriptItem* ScriptItem::adopt(
    std::unique_ptr<ScriptItem> item, GiveDocument giveDocument, const std::function<std::size_t()>& position)
{
    if (!item)
        return nullptr;
    checkThread();
    if (refuseOwnChild(item))
        return item.release(); // this item owns it already
    if (giveDocument == GiveDocument::Yes) {
        item->leaveDocumentListeners(m_document);
        item->m_document = m_document;
    }
    ScriptItem* adopted = insertAt(std::move(item), position());
    setModified(m_id);
    return adopted;
}

bool ScriptItem::refuseOwnChild(std::unique_ptr<ScriptItem>& item)
{
    // A child always names its parent (set on insertion, cleared on unlinking): an item naming
    // another is none of this item's children, and the search through every sibling, which made
    // loading many siblings quadratic, is needed only for the rare item that names this one.
    if (item->m_parent != this || !indexOf(item.get()))
        return false;
    // A second owner of a child would destroy it twice; keep the tree as it is.
    logError(log, INVALID_ADD_MESSAGE, SUPPORT_CONTACT);
    return true;
}

void ScriptItem::adoptLoaded(std::unique_ptr<ScriptItem> item)
{
    checkThread();
    if (refuseOwnChild(item)) {
        static_cast<void>(item.release()); // this item owns it already
        return;
    }
    item->m_document = m_document;
    insertAt(std::move(item), m_subItems.size());
}

ScriptItem* ScriptItem::insertAt(std::unique_ptr<ScriptItem> item, std::size_t position)
{
    ScriptItem* raw = item.get();
    raw->m_parent = this;
    m_subItems.insert(m_subItems.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
    return raw;
}

std::unique_ptr<ScriptItem> ScriptItem::removeItem(long id)
{
    checkThread();
    std::unique_ptr<ScriptItem> removed;
    ScriptItem* formerParent = detachBelow(id, removed);
    if (formerParent) {
        // The former parent's counts lose the removed item's before anyone hears of the change:
        // the signal alone left them in the parent, and the ancestors added them again.
        if (Summarizable* summarizable = formerParent->m_summarizable)
            summarizable->notifyModified(formerParent->m_id);
        formerParent->fireModified(formerParent->m_id);
    }
    return removed;
}

ScriptItem* ScriptItem::detachBelow(long id, std::unique_ptr<ScriptItem>& removed)
{
    for (auto it = m_subItems.begin(); it != m_subItems.end(); ++it) {
        if ((*it)->m_id == id) {
            removed = std::move(*it);
            m_subItems.erase(it);
            removed->unlinkFromParent();
            return this;
        }
        if (ScriptItem* formerParent = (*it)->detachBelow(id, removed))
            return formerParent;
    }
    return nullptr;
}

void ScriptItem::unlinkFromParent() { m_parent = nullptr; }

void ScriptItem::clear()
{
    checkThread();
    destroyChildren();
}

void ScriptItem::destroyChildren()
{
    // Unlinked before they go: a child's destructor calls into the document, which must not find
    // it among the children any more.
    Children children;
    children.swap(m_subItems);
    children.clear();
}

ScriptItem* ScriptItem::find(long id) const
{
    if (id == 0)
        return nullptr;
    if (id == m_id)
        return const_cast<ScriptItem*>(this);
    if (m_document)
        if (ScriptItem* cached = m_document->findCachedItem(id))
            return isAncestorOf(*cached) ? cached : nullptr;
    return findInChildren(id);
}

ScriptItem* ScriptItem::findInChildren(long id) const
{
    for (const auto& child : m_subItems) {
        if (child->m_id == id)
            return child.get();
        if (ScriptItem* found = child->findInChildren(id))
            return found;
    }
    return nullptr;
}

bool ScriptItem::isAncestorOf(const ScriptItem& item) const
{
    for (const ScriptItem* up = item.m_parent; up; up = up->m_parent)
        if (up == this)
            return true;
    return false;
}

bool ScriptItem::findUp(long id) const
{
    for (const ScriptItem* up = m_parent; up; up = up->m_parent)
        if (up->m_id == id)
            return true;
    return false;
}

std::optional<std::size_t> ScriptItem::findChild(long id) const
{
    for (std::size_t i = 0; i < m_subItems.size(); ++i)
        if (m_subItems[i]->m_id == id)
            return i;
    return std::nullopt;
}

std::optional<std::size_t> ScriptItem::indexOf(const ScriptItem* child) const
{
    if (!child)
        return std::nullopt;
    for (std::size_t i = 0; i < m_subItems.size(); ++i)
        if (m_subItems[i].get() == child)
            return i;
    return std::nullopt;
}

int ScriptItem::depth() const
{
    int levels = 0;
    for (const ScriptItem* up = m_parent; up; up = up->m_parent)
        ++levels;
    return levels;
}

void ScriptItem::leaveDocumentListeners(const ScriptDocument* next)
{
    // The listeners followed the item in the document it leaves (its view's tree handlers).
    if (m_document && m_document != next)
        m_document->getItemChanges().forget(*this);
}

void ScriptItem::setModified(long /*id*/) { fireModified(m_id); }

void ScriptItem::fireModified(long id)
{
    checkThread();
    m_modifiedSignal(id);
    if (m_document)
        m_document->getItemChanges().notify(*this, id);
    // The parent is told by a call, not by a slot on each child's signal: that slot alone made
    // every item's signal and a connection, and children never outlive their parent.
    if (ScriptItem* parent = m_parent)
        parent->setModified(m_id);
}

bool ScriptItem::setProperty(std::wstring_view name, std::wstring_view value)
{
    const bool accepted = PropertySource::setProperty(name, value);
    if (accepted)
        setModified(m_id);
    return accepted;
}

std::wstring ScriptItem::description() const
{
    return format(DESCRIPTION_FORMAT, getProperty(ITEM_TYPE), m_id, m_subItems.size());
}

std::wstring ScriptItem::toXmlElement(std::wstring_view name, std::wstring_view value)
{
    return format(L"<%s>%s</%s>\n", name, replaceXmlEntities(value), name);
}

std::wstring ScriptItem::toXmlElement(std::wstring_view name, long value)
{
    return toXmlElement(name, format(L"%d", value));
}

std::wstring ScriptItem::toXmlTimeElement(std::wstring_view name, std::time_t value)
{
    std::tm local {};
    char buffer[128]; // the text never grows past 128 characters
    std::size_t length = 0;
    if (localtime_r(&value, &local))
        length = std::strftime(buffer, sizeof buffer, "%H:%M %d %b %Y", &local);
    return toXmlElement(name, fromUtf8(std::string_view(buffer, length)));
}

std::wstring ScriptItem::toXml() const { return toXmlElement(L"Id", m_id); }

std::wstring ScriptItem::dump() const
{
    std::wstring text = format(L" ScriptItem Id = %d children: {", m_id);
    for (std::size_t i = 0; i < m_subItems.size(); ++i) {
        const ScriptItem& child = *m_subItems[i];
        if (i > 0)
            text += L',';
        text += format(L"%d[%s]", child.m_id, child.getRuntimeClass().name);
    }
    text += L'}';
    return text;
}

} // namespace ostrel
