/*
 * Reads and changes one script item on behalf of scripts. Calls that need the item turn the stored
 * id into the live one through item() first, and a missing item gives a null, empty, zero or false
 * answer. Items in answers leave through of(), which wraps them as objects of this same kind.
 * Successful changes end with a view update on the document, while writes to next and parent only
 * leave a warning in the log.
 */
#include "ui/automation/ItemAutomation.h"

#include "ui/automation/ReferencesAutomation.h"
#include "app/shell/DocumentHints.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"
#include "core/model/ScriptIterator.h"
#include "base/Logging.h"

#include <log4cpp/Category.hh>

namespace ostrel {

namespace {

log4cpp::Category& itemLog = logCategory("ScriptItem");

constexpr long REMOVED_HINT = 9;

} // namespace

ItemAutomation::ItemAutomation(ScriptDocument& document, long id)
    : m_document(document)
    , m_id(id)
{
}

QObject* ItemAutomation::of(ScriptDocument& document, const ScriptItem* item)
{
    // Each call makes a new object without a parent, so two answers for one item are separate
    // objects with the same id.
    return item ? new ItemAutomation(document, item->getId()) : nullptr;
}

ScriptItem* ItemAutomation::item() const { return m_document.getScript()->find(m_id); }

QString ItemAutomation::get(const QString& name) const
{
    const ScriptItem* found = item();
    return found ? QString::fromStdWString(found->getProperty(name.toStdWString())) : QString();
}

bool ItemAutomation::set(const QString& name, const QString& value)
{
    // Only null is refused here; an empty text goes on to setProperty.
    if (name.isNull() || value.isNull()) {
        logError(itemLog, L"null value passed to ole set operation");
        return false;
    }
    ScriptItem* found = item();
    if (!found || !found->setProperty(name.toStdWString(), value.toStdWString()))
        return false;
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
    return true;
}

QObject* ItemAutomation::find(int id) const
{
    const ScriptItem* found = item();
    return of(m_document, found ? found->find(id) : nullptr);
}

QObject* ItemAutomation::at(int index) const
{
    const ScriptItem* found = item();
    // The sign is tested before the cast, as -1 would become a huge std::size_t. With three
    // children, 0 to 2 pass and 3 is refused.
    if (!found || index < 0 || static_cast<std::size_t>(index) >= found->getSubItems().size()) {
        logWarn(itemLog, L"at: Item at index %d does not exist", index);
        return nullptr;
    }
    return of(m_document, found->getSubItems()[static_cast<std::size_t>(index)].get());
}

int ItemAutomation::removeAt(int index)
{
    ScriptItem* found = item();
    if (!found || index < 0 || static_cast<std::size_t>(index) >= found->getSubItems().size()) {
        logError(itemLog, L"removeAt: Item at index %d does not exist", index);
        return 0;
    }
    // Held until the method returns, so the removed item is still alive while the views update.
    const std::unique_ptr<ScriptItem> removed
        = found->removeItem(found->getSubItems()[static_cast<std::size_t>(index)]->getId());
    m_document.updateViews(REMOVED_HINT, nullptr);
    return 1;
}

QObject* ItemAutomation::next() const
{
    ScriptItem* found = item();
    if (!found)
        return nullptr;
    // A local iterator over the whole script, so stepping on from this item leaves the engine's
    // play position alone.
    ScriptIterator walk(m_document.getScript());
    if (!walk.seek(found))
        return nullptr;
    walk.forward();
    return walk.getFinished() ? nullptr : of(m_document, walk.current());
}

void ItemAutomation::setNext(QObject*) { logWarn(itemLog, L"call to disabled ole property next operation"); }

QObject* ItemAutomation::parentItem() const
{
    const ScriptItem* found = item();
    return of(m_document, found ? found->getParent() : nullptr);
}

void ItemAutomation::setParentItem(QObject*)
{
    logWarn(itemLog, L"call to disabled ole property set parent operation");
}

int ItemAutomation::length() const
{
    const ScriptItem* found = item();
    return found ? static_cast<int>(found->getSubItems().size()) : 0;
}

QObject* ItemAutomation::references() const
{
    return m_id == m_document.getScript()->getId() ? new ReferencesAutomation(m_document) : nullptr;
}

} // namespace ostrel
