#include "core/browser/BrowserElements.h"

namespace ostrel {

BrowserElements::~BrowserElements() = default;

BrowserElements* BrowserElements::findChildFrame(std::wstring_view name) const
{
    for (const auto& child : m_children) {
        if (child->m_frameName == name)
            return child.get();
        if (BrowserElements* found = child->findChildFrame(name))
            return found;
    }
    return nullptr;
}

void BrowserElements::addChildFrame(std::unique_ptr<BrowserElements> child)
{
    if (child)
        m_children.push_back(std::move(child));
}

bool BrowserElements::replaceChildFrame(std::wstring_view name, std::unique_ptr<BrowserElements> child)
{
    return replaceIn(name, child);
}

bool BrowserElements::replaceIn(std::wstring_view name, std::unique_ptr<BrowserElements>& child)
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if ((*it)->m_frameName == name) {
            m_children.erase(it);
            m_children.push_back(std::move(child));
            return true;
        }
        // The node is handed on by reference: a subtree without the name must not consume it.
        if ((*it)->replaceIn(name, child))
            return true;
    }
    return false;
}

void BrowserElements::releaseContent()
{
    // One empty content for every page let go; a page already without one is left alone, so that
    // the sessions of other threads do not bump its count at each of their items.
    static const auto NONE = std::make_shared<const std::string>();
    if (!m_content->empty())
        m_content = NONE;
    for (const auto& child : m_children)
        child->releaseContent();
}

void BrowserElements::calculateTotalSize()
{
    std::int32_t total = m_size;
    for (const auto& child : m_children) {
        child->calculateTotalSize();
        total += child->m_totalSize;
    }
    m_totalSize = total;
}

} // namespace ostrel
