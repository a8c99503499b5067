#pragma once
// The items of one document that wait for the completion of a navigation: an item joins when its
// play starts and leaves when its play ends (or when it goes). One slot on the document's
// navigation signal, connected when the first item joins and kept for the document's life, hands
// each completed browse to the items in the order they joined, as a slot connected per item
// would be called: an item that leaves before its turn is not called, one that joins during a
// delivery waits for the next. An item's play connected and disconnected a slot of its own every
// time, which cost several allocations and locks per request.
//
// Threads: the document's thread only, as play and the signal's deliveries are.

#include "core/model/Forward.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel {

class PlayedBrowse;

class NavigationListeners {
public:
    NavigationListeners() = default;
    NavigationListeners(const NavigationListeners&) = delete;
    NavigationListeners& operator=(const NavigationListeners&) = delete;
    ~NavigationListeners() = default;

    // At the back; an item already there stays where it is.
    void add(Playable& item);
    // Nothing when the item is not there.
    void remove(const Playable& item);
    [[nodiscard]] bool contains(const Playable& item) const;
    // The items there now.
    [[nodiscard]] std::size_t size() const;
    // Each item there when the delivery starts and still there when its turn comes, in order.
    void deliver(const std::shared_ptr<PlayedBrowse>& context);

private:
    struct Entry {
        Playable* item; // null: left during a delivery, dropped once none is under way
        std::uint64_t joined; // tells an item that left and came back from its earlier self
    };
    void compact();

    std::vector<Entry> m_entries;
    std::uint64_t m_nextJoined = 0;
    int m_deliveries = 0; // under way, nested ones included
};

} // namespace ostrel
