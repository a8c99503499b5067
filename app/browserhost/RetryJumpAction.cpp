/*
 * Sends play back to the item whose error or time-out action this is. jump() sets the guard and
 * moves the play position, onItemPlayed() watches what plays next, and reset() drops guard, id and
 * connection together. The item is remembered by id and looked up again through the document
 * whenever it is needed.
 */
#include "app/browserhost/RetryJumpAction.h"

#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "base/Logging.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptIterator.h"
#include "core/engine/Step.h"
#include "core/engine/PlayDocument.h"

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(RetryJumpAction, "RetryJumpAction", 1, &JumpAction::s_runtimeClass)

log4cpp::Category& RetryJumpAction::log = logCategory("RetryJumpAction");

RetryJumpAction::~RetryJumpAction() = default;

void RetryJumpAction::jump(PlayDocument* document)
{
    m_document = document;
    if (inErrorState) {
        logInfo(log, L"Retry invoked while already in error state - not invoking retry");
        if (dynamic_cast<Step*>(document->findCachedItem(retryItemId)))
            reset();
        return;
    }
    inErrorState = true;
    if (!m_itemPlayedConnection.connected())
        m_itemPlayedConnection
            = document->itemPlayedSignal.connect(ITEM_PLAYED_GROUP, [this](Playable* item) { onItemPlayed(item); });

    ScriptEngine& engine = *document->getScriptEngine();
    Playable* current = engine.getCurrentPlayingItem();
    if (!current)
        return;
    Playable* owner = findActionOwner(*current);
    if (!owner) {
        logWarn(log, L"Jump action invoked for item outside of own hierarchy - cannot find owning ScriptItem");
        return;
    }
    logInfo(log, L"Retrying item %d due to error", owner->getId());
    retryItemId = owner->getId();
    engine.setPlayPosition(*owner);
    // The position stands on the step itself, so one move forward brings it to what the step
    // contains.
    if (dynamic_cast<Step*>(owner))
        engine.getPlayPosition().forward();
    // The position already marks the item to play again; an increment would pass it.
    engine.pushMode(ScriptEngine::PLAY_NO_POSITION_INCREMENT);
}

void RetryJumpAction::onItemPlayed(Playable* item)
{
    if (!item || !m_document)
        return;
    // For a retried step 7 with items 8 and 9, playing 9 keeps the guard and playing an outside
    // item 10 drops it. A retried item that can no longer be found drops it too.
    if (ScriptItem* retried = m_document->findCachedItem(retryItemId))
        if (retried == item || retried->find(item->getId()))
            return;
    reset();
}

void RetryJumpAction::reset()
{
    inErrorState = false;
    retryItemId = 0;
    m_itemPlayedConnection.disconnect();
}

Playable* RetryJumpAction::findActionOwner(Playable& item) const
{
    const auto owns = [this](const Playable& candidate) {
        return candidate.getErrorAction() == this || candidate.getTimeoutAction() == this;
    };
    if (owns(item))
        return &item;
    // Ancestors that are not Playable are passed over; the climb ends at the root.
    for (ScriptItem* at = item.getParent(); at; at = at->getParent())
        if (auto* playable = dynamic_cast<Playable*>(at); playable && owns(*playable))
            return playable;
    return nullptr;
}

} // namespace ostrel
