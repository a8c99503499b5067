#pragma once
// The listeners of item changes of one document, by item. Every item of the document announces
// its changes here (see ScriptItem::fireModified); a listener hears only the item it registered
// for. A document's tree view follows each of its items: a signal and a connection per item cost
// some 600 bytes and ten allocations each, which a script of 100,000 requests paid at every
// opening. Here an item nobody listens to costs nothing and a listener one table entry.
//
// Threads: changes are told on the document's thread, where its items change; an item may die
// (and a subscription end) on any thread, so the table has a lock, never held while a listener runs.

#include "core/model/Forward.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace ostrel {

class ItemChangeNotifier {
    struct Registry;

public:
    // Called with the id the item announced (its own id).
    using Listener = std::function<void(long)>;

    // A listener's registration: ends when this goes (or on reset). Outliving the notifier is
    // harmless: the registration went with it.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription();

        // Ends the registration now; the listener is not called again, even by a change being
        // announced at the moment.
        void reset();
        // Whether the registration is still there (false after reset, or when the item or the
        // notifier went).
        [[nodiscard]] bool isActive() const;

    private:
        friend class ItemChangeNotifier;
        Subscription(std::weak_ptr<Registry> registry, const ScriptItem* item, std::uint64_t token);

        std::weak_ptr<Registry> m_registry;
        const ScriptItem* m_item = nullptr;
        std::uint64_t m_token = 0;
    };

    ItemChangeNotifier();
    ItemChangeNotifier(const ItemChangeNotifier&) = delete;
    ItemChangeNotifier& operator=(const ItemChangeNotifier&) = delete;
    ~ItemChangeNotifier();

    // The listener hears of the item's changes until the subscription goes or the item dies (or
    // leaves for another document).
    [[nodiscard]] Subscription listen(const ScriptItem& item, Listener listener);
    // Tells every listener of the item, in the order they registered. A listener may add or end
    // registrations (its own too) or destroy the item: one ended meanwhile is not called, one
    // added meanwhile hears the next change.
    void notify(const ScriptItem& item, long id);
    // The item dies or leaves for another document: its registrations end.
    void forget(const ScriptItem& item);
    // The number of listeners of the item.
    [[nodiscard]] std::size_t count(const ScriptItem& item) const;
    // Whether nobody listens to any item: the common case (a play session's copy of a script),
    // answered without the lock.
    [[nodiscard]] bool empty() const;

private:
    std::shared_ptr<Registry> m_registry;
};

} // namespace ostrel
