/*
 * Keeps the waiting items in joining order and lets them join or leave while a delivery is calling
 * them. Removal during a delivery only blanks the entry, and the end of the outermost delivery
 * erases the blanks, so positions hold throughout.
 */
#include "core/engine/NavigationListeners.h"

#include "core/engine/Playable.h"

#include <algorithm>

namespace ostrel {

void NavigationListeners::add(Playable& item)
{
    if (!contains(item))
        m_entries.push_back({ &item, m_nextJoined++ });
}

void NavigationListeners::remove(const Playable& item)
{
    const auto found
        = std::find_if(m_entries.begin(), m_entries.end(), [&item](const Entry& entry) { return entry.item == &item; });
    if (found == m_entries.end())
        return;
    // A delivery walks the entries by position: they stay in place until it has ended.
    if (m_deliveries > 0)
        found->item = nullptr;
    else
        m_entries.erase(found);
}

bool NavigationListeners::contains(const Playable& item) const
{
    // A blanked entry matches no item, so one that left during a delivery can join again, as a new
    // entry at the back.
    return std::any_of(m_entries.begin(), m_entries.end(), [&item](const Entry& entry) { return entry.item == &item; });
}

std::size_t NavigationListeners::size() const
{
    return static_cast<std::size_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& entry) { return entry.item != nullptr; }));
}

void NavigationListeners::deliver(const std::shared_ptr<PlayedBrowse>& context)
{
    struct Delivery {
        NavigationListeners& listeners;
        explicit Delivery(NavigationListeners& owner)
            : listeners(owner)
        {
            ++listeners.m_deliveries;
        }
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;
        ~Delivery()
        {
            // Being in a destructor, this also runs when an item's handler throws. A nested
            // delivery ending takes the count from 2 to 1 and erases nothing.
            if (--listeners.m_deliveries == 0)
                listeners.compact();
        }
    } delivery(*this);
    // Those that join meanwhile come at the back with a later mark: not this delivery's.
    const std::uint64_t before = m_nextJoined;
    for (std::size_t at = 0; at < m_entries.size(); ++at) {
        // Copied, because a handler may add items and make the vector move its storage.
        const Entry entry = m_entries[at];
        if (entry.item && entry.joined < before)
            entry.item->onNavigationComplete(context);
    }
}

void NavigationListeners::compact()
{
    std::erase_if(m_entries, [](const Entry& entry) { return entry.item == nullptr; });
}

} // namespace ostrel
