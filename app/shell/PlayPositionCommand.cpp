/*
 * Moves the engine's own play position, held by reference, over items that do not play, taking at
 * least one step in either direction before testing where it stands.
 */
#include "app/shell/PlayPositionCommand.h"

#include "app/shell/DocumentHints.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptIterator.h"

namespace ostrel {

namespace {

bool plays(ScriptItem* item)
{
    // The cast gives null for a null item as well as for one that is not playable, so both count
    // as not playing.
    auto* playable = dynamic_cast<Playable*>(item);
    return playable && playable->isActive();
}

} // namespace

PlayPositionCommand::PlayPositionCommand(PlayDocument& document)
    : m_document(document)
{
}

void PlayPositionCommand::back()
{
    ScriptIterator& position = m_document.getScriptEngine()->getPlayPosition();
    ScriptItem* root = m_document.getScript();
    // The root is where the cursor stands before the first item: back there, nothing is earlier.
    do {
        position.reverse();
    } while (position.current() != root && !plays(position.current()));
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
}

void PlayPositionCommand::forward()
{
    ScriptIterator& position = m_document.getScriptEngine()->getPlayPosition();
    position.forward();
    // The end is tested before the item, so the loop stops there when nothing further plays.
    while (!position.getFinished() && !plays(position.current()))
        position.forward();
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
}

} // namespace ostrel
