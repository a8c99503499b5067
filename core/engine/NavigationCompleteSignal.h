#pragma once
// The signal of a completed browse of a browser window (PlayDocument::navigationCompleteSignal):
// its slots and, in their place among them (the slot group after the browsers' own listeners),
// the playing items waiting for a navigation (NavigationListeners). While nothing else follows
// the signal the items are told directly: the signal of slots is made only for a slot connected
// to it, and a load-test session, which connects none, saves the near kilobyte a signal with one
// slot takes.
// The document's thread only, as the signal it stands for.

#include "core/engine/NavigationListeners.h"
#include "core/model/LazySignal.h"

#include <cstddef>
#include <memory>
#include <utility>

namespace ostrel {

class PlayedBrowse;

class NavigationCompleteSignal {
public:
    using Slots = LazySignal<void(std::shared_ptr<PlayedBrowse>)>;

    NavigationCompleteSignal() = default;
    NavigationCompleteSignal(const NavigationCompleteSignal&) = delete;
    NavigationCompleteSignal& operator=(const NavigationCompleteSignal&) = delete;
    ~NavigationCompleteSignal() = default;

    template <typename... Args> boost::signals2::connection connect(Args&&... args)
    {
        placeListeners();
        return m_slots.connect(std::forward<Args>(args)...);
    }
    // The signal of slots itself, made if it was not (to connect it to another signal).
    [[nodiscard]] Slots::Signal& signal()
    {
        placeListeners();
        return m_slots.signal();
    }

    void operator()(const std::shared_ptr<PlayedBrowse>& context)
    {
        if (m_slots.isMade())
            m_slots(context);
        else if (m_listeners)
            m_listeners->deliver(context);
    }

    // The slots of the signal, the playing items counting as one once they are made.
    [[nodiscard]] std::size_t num_slots() const
    {
        return m_slots.isMade() ? m_slots.num_slots() : (m_listeners ? 1 : 0);
    }

    // The playing items waiting for navigations: made on the first call, then kept.
    [[nodiscard]] const std::shared_ptr<NavigationListeners>& listeners()
    {
        if (!m_listeners) {
            m_listeners = std::make_shared<NavigationListeners>();
            if (m_slots.isMade())
                connectListeners();
        }
        return m_listeners;
    }

private:
    // The slot group of the playing items (the browsers' own listeners come first).
    static constexpr int LISTENERS_SLOT_GROUP = 1;

    // Before the first slot of the signal: the items take their place in it as a slot.
    void placeListeners()
    {
        if (m_listeners && !m_slots.isMade())
            connectListeners();
    }
    void connectListeners()
    {
        m_slots.connect(
            LISTENERS_SLOT_GROUP,
            [listeners = m_listeners](const std::shared_ptr<PlayedBrowse>& context) { listeners->deliver(context); },
            boost::signals2::at_back);
    }

    Slots m_slots;
    std::shared_ptr<NavigationListeners> m_listeners;
};

} // namespace ostrel
