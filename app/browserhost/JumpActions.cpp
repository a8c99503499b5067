#include "app/browserhost/JumpActions.h"

#include "core/engine/Playable.h"
#include "core/engine/ScriptEngine.h"
#include "base/Logging.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"
#include "core/model/ScriptIterator.h"
#include "core/engine/Step.h"
#include "core/model/StringTable.h"
#include "core/engine/PlayDocument.h"

#include <functional>
#include <map>
#include <set>

namespace ostrel {

OSTREL_IMPLEMENT_SERIAL(AbortTestJumpAction, "AbortTestJumpAction", 1, &JumpAction::s_runtimeClass)
OSTREL_IMPLEMENT_SERIAL(JumpUpOneAction, "JumpUpOneAction", 1, &JumpAction::s_runtimeClass)
OSTREL_IMPLEMENT_SERIAL(JumpToTopAction, "JumpToTopAction", 1, &JumpAction::s_runtimeClass)
OSTREL_IMPLEMENT_SERIAL(StopPlayingJumpAction, "StopPlayingJumpAction", 1, &JumpAction::s_runtimeClass)
OSTREL_IMPLEMENT_SERIAL(RepeatContainigStepJumpAction, "RepeatContainigStepJumpAction", 1, &JumpAction::s_runtimeClass)

log4cpp::Category& AbortTestJumpAction::log = logCategory("AbortTestJumpAction");
log4cpp::Category& JumpUpOneAction::log = logCategory("JumpUpOneAction");
log4cpp::Category& JumpToTopAction::log = logCategory("JumpToTopAction");

namespace {

constexpr std::string_view TEST_ITEM_CLASS = "TestItem";

// The texts of the actions' description ids; the program's own string table may override them.
const std::map<unsigned, std::wstring>& descriptions()
{
    static const std::map<unsigned, std::wstring> texts {
        { 1010, L"Abort Current Test" },
        { 1011, L"Abort this Step" },
        { 1012, L"Abort Hierarchy" },
        { 1014, L"Stop playing.  Do not continue." },
        { 1015, L"Retry this item" },
        { 1016, L"Repeat the containing Step" },
    };
    return texts;
}

bool derivesFrom(const Persistent& object, std::string_view className)
{
    for (const RuntimeClass* type = &object.getRuntimeClass(); type; type = type->base)
        if (type->name == className)
            return true;
    return false;
}

void finishSteps(ScriptItem& item, const ScriptItem* stopAt, const std::function<void(Step&)>& announce = {})
{
    for (ScriptItem* at = item.getParent(); at && at != stopAt; at = at->getParent())
        if (auto* step = dynamic_cast<Step*>(at)) {
            if (announce)
                announce(*step);
            step->setFinished();
        }
}

// Nothing left to play after an abort: the position ends, so play stops instead of starting over
// from the top of the script or playing the failed item again.
void endPlay(ScriptEngine& engine) { engine.getPlayPosition().end(); }

} // namespace

Step* JumpActions::findEnclosingStep(const ScriptItem& item)
{
    for (ScriptItem* at = item.getParent(); at; at = at->getParent())
        if (auto* step = dynamic_cast<Step*>(at))
            return step;
    return nullptr;
}

ScriptItem* JumpActions::findEnclosingTest(const ScriptItem& item)
{
    for (ScriptItem* at = item.getParent(); at; at = at->getParent())
        if (derivesFrom(*at, TEST_ITEM_CLASS))
            return at;
    return nullptr;
}

std::wstring JumpActions::description(unsigned resourceId)
{
    if (auto text = StringTable::find(resourceId))
        return *text;
    const auto found = descriptions().find(resourceId);
    return found == descriptions().end() ? std::wstring() : found->second;
}

void AbortTestJumpAction::jump(PlayDocument* document)
{
    ScriptEngine& engine = *document->getScriptEngine();
    ScriptItem* item = engine.getPlayPosition().current();
    if (!item)
        return;
    ScriptItem* test = JumpActions::findEnclosingTest(*item);
    if (!test) {
        if (auto* playable = dynamic_cast<Playable*>(item))
            playable->warning(L"Cannot abort Test: unable to find applicable Test as parent of item %d", item->getId());
        return;
    }
    finishSteps(*item, test, [&](Step& step) {
        logDebug(log, L"Forcing step %d finished due to Abort Test on item %d", step.getId(), item->getId());
    });
    ScriptIterator iterator(document->getScript(), test->depth());
    iterator.seek(test);
    iterator.forward();
    if (iterator.getFinished() || !iterator.current())
        endPlay(engine);
    else
        engine.setPlayPosition(*iterator.current());
}

void JumpUpOneAction::jump(PlayDocument* document)
{
    ScriptEngine& engine = *document->getScriptEngine();
    ScriptIterator& position = engine.getPlayPosition();
    ScriptItem* item = position.current();
    ScriptItem* parent = item ? item->getParent() : nullptr;
    if (!parent)
        return;
    if (auto* step = dynamic_cast<Step*>(parent))
        step->setFinished();
    std::set<long> seen;
    while (!position.getFinished() && position.current() && position.current()->findUp(parent->getId())) {
        if (!seen.insert(position.current()->getId()).second) {
            logWarn(
                log, L"Encounted repeated item while aborting step:  terminating search early to avoid infinite loop");
            break;
        }
        engine.nextPlayItem(true);
        if (!position.current())
            break;
    }
    engine.pushMode(ScriptEngine::PLAY_NO_POSITION_INCREMENT);
}

void JumpToTopAction::jump(PlayDocument* document)
{
    logDebug(log, L"Executing JumpToTopAction");
    ScriptEngine& engine = *document->getScriptEngine();
    ScriptItem* item = engine.getPlayPosition().current();
    if (!item || !item->getParent())
        return;
    ScriptIterator top(document->getScript(), 1);
    ScriptItem* enclosing = nullptr;
    for (top.forward(); !top.getFinished(); top.forward())
        if (top.current()->find(item->getId())) {
            enclosing = top.current();
            break;
        }
    if (!enclosing)
        return;
    finishSteps(*item, nullptr);
    top.forward();
    if (top.getFinished()) {
        endPlay(engine);
    } else {
        ScriptItem& next = *top.current();
        engine.setPlayPosition(next);
        logInfo(log, L"Moved forward to new top level item %s id = %d", next.getRuntimeClass().name, next.getId());
    }
    if (engine.getPlayMode() != ScriptEngine::PLAY_NO_POSITION_INCREMENT)
        engine.pushMode(ScriptEngine::PLAY_NO_POSITION_INCREMENT);
}

void StopPlayingJumpAction::jump(PlayDocument* document) { document->stop(); }

void RepeatContainigStepJumpAction::jump(PlayDocument* document)
{
    ScriptIterator& position = document->getScriptEngine()->getPlayPosition();
    ScriptItem* item = position.current();
    Step* step = item ? JumpActions::findEnclosingStep(*item) : nullptr;
    if (!step)
        return;
    position.reset();
    position.seek(step);
}

} // namespace ostrel
