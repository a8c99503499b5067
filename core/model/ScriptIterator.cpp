#include "core/model/ScriptIterator.h"

#include <optional>

#include "base/Logging.h"
#include "core/model/ScriptItem.h"

namespace ostrel {

namespace {
constexpr std::wstring_view CHILD_REMOVED = L"Item %d left its parent %d during iteration: going on at position %d";
} // namespace

ScriptIterator::ScriptIterator(ScriptItem* root, int depth, Filter filter)
    : m_levelItem(root)
    , m_filter(std::move(filter))
    , m_depth(depth)
{
}

ScriptIterator::~ScriptIterator() = default;

ScriptItem* ScriptIterator::current() const
{
    const ScriptIterator* level = this;
    while (level->m_childIterator)
        level = level->m_childIterator.get();
    return level->m_levelItem;
}

void ScriptIterator::setChild(ScriptItem* item, std::size_t index)
{
    dropChild();
    if (!item)
        return;
    // A negative depth stays negative, so ALL_LEVELS never reaches 0.
    if (m_spare) {
        m_childIterator = std::move(m_spare);
        m_childIterator->restart(item, m_depth - 1);
    } else {
        m_childIterator = std::make_unique<ScriptIterator>(item, m_depth - 1);
    }
    m_childIndex = index;
}

void ScriptIterator::dropChild()
{
    if (!m_childIterator)
        return;
    m_childIterator->dropChild();
    m_spare = std::move(m_childIterator);
}

void ScriptIterator::restart(ScriptItem* item, int depth)
{
    dropChild();
    m_levelItem = item;
    m_item = 0;
    m_finished = false;
    m_filter = nullptr;
    m_depth = depth;
    m_childIndex = 0;
}

void ScriptIterator::descendFrom(std::size_t index)
{
    const auto& children = m_levelItem->getSubItems();
    for (; index < children.size(); ++index) {
        if (!m_filter || m_filter(children[index].get())) {
            setChild(children[index].get(), index);
            return;
        }
    }
    dropChild();
    m_finished = true;
}

void ScriptIterator::forward()
{
    if (m_finished)
        return;
    if (!m_levelItem || m_depth == 0 || m_levelItem->getChildCount() == 0) {
        dropChild();
        m_finished = true;
        return;
    }
    if (!m_childIterator) {
        descendFrom(0);
        return;
    }
    m_childIterator->forward();
    if (!m_childIterator->m_finished)
        return;
    // The child's subtree is exhausted: on to the next sibling. When the child has left its
    // parent meanwhile, the sibling that moved into its position is next, so the cursor neither
    // uses the lost position nor stalls.
    const ScriptItem* child = m_childIterator->m_levelItem;
    std::size_t next = m_childIndex;
    // The remembered position is checked first: searching the siblings on every step would make
    // a walk over a long flat script quadratic.
    std::optional<std::size_t> index;
    if (const auto& siblings = m_levelItem->getSubItems();
        m_childIndex < siblings.size() && siblings[m_childIndex].get() == child)
        index = m_childIndex;
    if (!index)
        index = m_levelItem->indexOf(child);
    if (index)
        next = *index + 1;
    else
        logDebug(logCategory("ScriptIterator"), CHILD_REMOVED, child->getId(), m_levelItem->getId(), next);
    dropChild();
    descendFrom(next);
}

void ScriptIterator::reverse()
{
    if (!m_levelItem)
        return;
    if (m_finished) {
        m_finished = false;
        const std::size_t count = m_levelItem->getChildCount();
        if (m_depth != 0 && count > 0) {
            setChild(m_levelItem->getSubItems()[count - 1].get(), count - 1);
            m_childIterator->m_finished = true; // it starts from the end of its subtree
        } else {
            dropChild();
        }
    }
    if (!m_childIterator)
        return;
    if (m_childIterator->onOwnItem()) {
        const auto index = m_levelItem->indexOf(m_childIterator->m_levelItem);
        const std::size_t position = index.value_or(m_childIndex);
        if (position == 0 || m_levelItem->getChildCount() == 0) {
            dropChild(); // back on this level's own item
            return;
        }
        const std::size_t previous = std::min(position, m_levelItem->getChildCount()) - 1;
        setChild(m_levelItem->getSubItems()[previous].get(), previous);
        m_childIterator->m_finished = true;
    }
    m_childIterator->reverse();
}

bool ScriptIterator::seek(ScriptItem* item)
{
    reset();
    if (!item || item == m_levelItem)
        return item == m_levelItem;
    return placeOn(item) != nullptr; // not below the root: at the root
}

ScriptIterator* ScriptIterator::placeOn(ScriptItem* item)
{
    if (item == m_levelItem)
        return this;
    ScriptItem* parent = item ? item->getParent() : nullptr;
    // The ancestors are placed first, from the top: nothing changes until the walk up has
    // reached this level's item.
    ScriptIterator* level = parent ? placeOn(parent) : nullptr;
    if (!level)
        return nullptr;
    level->setChild(item, parent->indexOf(item).value_or(0));
    return level->m_childIterator.get();
}

void ScriptIterator::reset()
{
    dropChild();
    m_finished = false;
}

void ScriptIterator::end()
{
    while (!m_finished)
        forward();
}

std::unique_ptr<ScriptIterator> ScriptIterator::clone() const
{
    auto copy = std::make_unique<ScriptIterator>(m_levelItem, m_depth);
    copy->seek(current());
    return copy;
}

std::vector<ScriptItem*> ScriptIterator::subItems() const
{
    std::vector<ScriptItem*> items;
    if (!m_levelItem)
        return items;
    for (const auto& child : m_levelItem->getSubItems())
        items.push_back(child.get());
    return items;
}

} // namespace ostrel
