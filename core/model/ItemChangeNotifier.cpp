#include "core/model/ItemChangeNotifier.h"

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace ostrel {

struct ItemChangeNotifier::Registry {
    struct Entry {
        std::uint64_t token = 0;
        Listener listener;
    };

    mutable std::mutex lock;
    // Unordered: equal keys keep no order, so a change is told in token (registration) order.
    std::unordered_multimap<const ScriptItem*, Entry> entries; // under the lock
    std::uint64_t nextToken = 1; // under the lock
    std::atomic<std::size_t> size { 0 }; // entries.size(), for a look without the lock

    // The following ask for the lock held.
    [[nodiscard]] const Listener* find(const ScriptItem* item, std::uint64_t token) const
    {
        const auto [first, last] = entries.equal_range(item);
        for (auto it = first; it != last; ++it)
            if (it->second.token == token)
                return &it->second.listener;
        return nullptr;
    }

    void erase(const ScriptItem* item, std::uint64_t token)
    {
        const auto [first, last] = entries.equal_range(item);
        for (auto it = first; it != last; ++it)
            if (it->second.token == token) {
                entries.erase(it);
                size.store(entries.size(), std::memory_order_relaxed);
                return;
            }
    }
};

ItemChangeNotifier::Subscription::Subscription(
    std::weak_ptr<Registry> registry, const ScriptItem* item, std::uint64_t token)
    : m_registry(std::move(registry))
    , m_item(item)
    , m_token(token)
{
}

ItemChangeNotifier::Subscription::Subscription(Subscription&& other) noexcept
    : m_registry(std::move(other.m_registry))
    , m_item(std::exchange(other.m_item, nullptr))
    , m_token(std::exchange(other.m_token, 0))
{
}

ItemChangeNotifier::Subscription& ItemChangeNotifier::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        reset();
        m_registry = std::move(other.m_registry);
        m_item = std::exchange(other.m_item, nullptr);
        m_token = std::exchange(other.m_token, 0);
    }
    return *this;
}

ItemChangeNotifier::Subscription::~Subscription() { reset(); }

void ItemChangeNotifier::Subscription::reset()
{
    if (const std::shared_ptr<Registry> registry = m_registry.lock()) {
        const std::lock_guard guard(registry->lock);
        registry->erase(m_item, m_token);
    }
    m_registry.reset();
    m_item = nullptr;
    m_token = 0;
}

bool ItemChangeNotifier::Subscription::isActive() const
{
    const std::shared_ptr<Registry> registry = m_registry.lock();
    if (!registry)
        return false;
    const std::lock_guard guard(registry->lock);
    return registry->find(m_item, m_token) != nullptr;
}

ItemChangeNotifier::ItemChangeNotifier()
    : m_registry(std::make_shared<Registry>())
{
}

ItemChangeNotifier::~ItemChangeNotifier() = default;

ItemChangeNotifier::Subscription ItemChangeNotifier::listen(const ScriptItem& item, Listener listener)
{
    const std::lock_guard guard(m_registry->lock);
    const std::uint64_t token = m_registry->nextToken++;
    m_registry->entries.emplace(&item, Registry::Entry { token, std::move(listener) });
    m_registry->size.store(m_registry->entries.size(), std::memory_order_relaxed);
    return Subscription(m_registry, &item, token);
}

void ItemChangeNotifier::notify(const ScriptItem& item, long id)
{
    if (empty())
        return;
    // The registry may go with the document while a listener runs: hold it for the loop.
    const std::shared_ptr<Registry> registry = m_registry;
    // Items have a listener or two (their tree handler): no allocation per change for those.
    boost::container::small_vector<std::uint64_t, 4> tokens;
    {
        const std::lock_guard guard(registry->lock);
        const auto [first, last] = registry->entries.equal_range(&item);
        for (auto it = first; it != last; ++it)
            tokens.push_back(it->second.token);
    }
    std::sort(tokens.begin(), tokens.end());
    for (const std::uint64_t token : tokens) {
        // Looked up again each time: an earlier listener may have ended this one or destroyed the
        // item (whose address a new item may then have taken, with tokens of its own). A copy
        // runs, outside the lock: the listener may end registrations, its own too.
        Listener call;
        {
            const std::lock_guard guard(registry->lock);
            const Listener* listener = registry->find(&item, token);
            if (!listener)
                continue;
            call = *listener;
        }
        call(id);
    }
}

void ItemChangeNotifier::forget(const ScriptItem& item)
{
    if (empty())
        return;
    const std::lock_guard guard(m_registry->lock);
    m_registry->entries.erase(&item);
    m_registry->size.store(m_registry->entries.size(), std::memory_order_relaxed);
}

std::size_t ItemChangeNotifier::count(const ScriptItem& item) const
{
    const std::lock_guard guard(m_registry->lock);
    return m_registry->entries.count(&item);
}

bool ItemChangeNotifier::empty() const { return m_registry->size.load(std::memory_order_relaxed) == 0; }

} // namespace ostrel
