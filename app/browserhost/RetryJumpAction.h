#pragma once
// "Retry this item": plays the item that owns the action (or its first item, for a step) once
// more. While the retry runs, the action listens to the document's itemPlayedSignal ahead of the
// Playing state; a second failure inside the retried item is not retried (a retried step is
// re-armed for its next failure), and the first item played outside it arms the action again.
// This state lives in memory only; the stored form has no fields.

#include "core/engine/JumpAction.h"

#include <boost/signals2/connection.hpp>

namespace log4cpp {
class Category;
}

namespace ostrel {

class Playable;

class RetryJumpAction : public JumpAction {
    OSTREL_DECLARE_SERIAL(RetryJumpAction)
public:
    // Connected in this group of itemPlayedSignal, before the ungrouped Playing state.
    static constexpr int ITEM_PLAYED_GROUP = 1;

    RetryJumpAction() = default;
    ~RetryJumpAction() override;

    void jump(PlayDocument* document) override;
    [[nodiscard]] unsigned getDescriptionResourceId() const override { return 1015; }

    void onItemPlayed(Playable* item);
    // Armed again: not in error state, no item, disconnected.
    void reset();

    [[nodiscard]] bool getInErrorState() const { return inErrorState; }
    [[nodiscard]] long getRetryItemId() const { return retryItemId; }

    static log4cpp::Category& log;

private:
    // The item itself when one of its actions is this one, else the nearest playable ancestor
    // whose error or time-out action is this one.
    [[nodiscard]] Playable* findActionOwner(Playable& item) const;

    bool inErrorState = false;
    long retryItemId = 0;
    ScriptDocument* m_document = nullptr;
    boost::signals2::scoped_connection m_itemPlayedConnection;
};

} // namespace ostrel
