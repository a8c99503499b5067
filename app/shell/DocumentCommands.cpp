#include "app/shell/DocumentCommands.h"

#include "app/shell/DocumentHints.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/TreeWalk.h"
#include "app/tree/DeleteUndo.h"
#include "base/Logging.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/model/ScriptIterator.h"
#include "core/model/Undo.h"

#include <typeinfo>

namespace ostrel {

log4cpp::Category& DocumentCommands::log = logCategory("DocumentCommands");

namespace {

constexpr std::string_view THREAD_ITEM_CLASS = "ThreadItem";
constexpr std::string_view TEST_ITEM_CLASS = "TestItem";
constexpr std::string_view SUITE_ITEM_CLASS = "SuiteItem";

bool isThreadItem(ScriptItem& item) { return item.isKindOf(THREAD_ITEM_CLASS); }

bool isStepContainer(ScriptItem& item)
{
    return (dynamic_cast<Step*>(&item) && !isThreadItem(item)) || item.isKindOf(TEST_ITEM_CLASS)
        || item.isKindOf(SUITE_ITEM_CLASS);
}

// A step that is no load-test thread item: rewinding passes thread items over.
Step* asPlainStep(ScriptItem* item)
{
    auto* step = dynamic_cast<Step*>(item);
    return step && !isThreadItem(*step) ? step : nullptr;
}

} // namespace

DocumentCommands::DocumentCommands(COstrelDoc& document)
    : m_document(document)
{
}

void DocumentCommands::startPlay()
{
    ScriptEngine& engine = m_document.getEngine();
    static_cast<void>(engine.getCurrentState().play());
    engine.setPlayMode(ScriptEngine::PLAY_STEP);
}

void DocumentCommands::onPlay()
{
    m_document.setPlayScope(0);
    m_document.getEngine().setPlayMode(ScriptEngine::PLAY_STEP);
    startPlay();
}

void DocumentCommands::onPlayAll()
{
    ScriptEngine& engine = m_document.getEngine();
    // Nothing left to play ahead of the position: start again from the top.
    const std::unique_ptr<ScriptIterator> ahead = engine.getPlayPosition().clone();
    if (!engine.getCurrentPlayingItem() && !engine.nextPlayItem(false, *ahead))
        engine.resetPlayState();
    // The whole script is the scope: play goes through every suite, test and step in it.
    m_document.setPlayScope(m_document.getRoot().getId());
    // Before play too: the first item may finish inside play() and must not pause there.
    engine.setPlayMode(ScriptEngine::PLAY_CONTINUOUS);
    static_cast<void>(engine.getCurrentState().play());
    engine.setPlayMode(ScriptEngine::PLAY_CONTINUOUS);
}

void DocumentCommands::onPlaySingleRequest()
{
    ScriptEngine& engine = m_document.getEngine();
    engine.setPlayMode(ScriptEngine::PLAY_SINGLE_STEP);
    engine.nextPlayItem(true);
    static_cast<void>(engine.getCurrentState().play());
}

void DocumentCommands::onStop() { m_document.stop(); }

void DocumentCommands::onRewind()
{
    ScriptEngine& engine = m_document.getEngine();
    // The item under way would otherwise finish into the step that starts again, and play
    // would go on from wherever that left the position.
    if (engine.isPlaying())
        m_document.stop();
    ScriptIterator& position = engine.getPlayPosition();
    if (position.getFinished())
        position.reverse();
    Step* step = nullptr;
    // Back from the position to the step it lies in (or the one before it); the position stops
    // moving at the root, before the first item.
    for (ScriptItem* at = position.current(); at && at != &m_document.getRoot() && !step;) {
        step = asPlainStep(at);
        if (step)
            break;
        position.reverse();
        ScriptItem* previous = position.current();
        if (previous == at)
            break;
        at = previous;
    }
    if (!step)
        step = asPlainStep(findInTree(m_document.getRoot(), [](ScriptItem& item) { return asPlainStep(&item); }));
    if (step) {
        engine.setPlayPosition(*step);
        static_cast<void>(step->play());
    } else {
        // A script without steps starts again from its top.
        position.reset();
    }
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
}

void DocumentCommands::onReplayRequest()
{
    ScriptEngine& engine = m_document.getEngine();
    Playable* item = engine.getCurrentPlayingItem();
    if (!item)
        return;
    logInfo(log, L"Replaying request (%d)", item->getId());
    engine.setPlayMode(ScriptEngine::PLAY_EXTERNAL_CONTROL);
    static_cast<void>(engine.getCurrentState().play());
    static_cast<void>(item->play());
}

void DocumentCommands::onReplayCurrent()
{
    Playable* item = m_document.getEngine().getCurrentPlayingItem();
    if (!item)
        return;
    if (!dynamic_cast<Step*>(item))
        onRewind();
    onPlay();
}

bool DocumentCommands::canUndo() const { return !m_document.getUndoStack().empty(); }

bool DocumentCommands::canRedo() const { return !m_document.getRedoStack().empty(); }

bool DocumentCommands::onUndo()
{
    auto& undoStack = m_document.getUndoStack();
    if (undoStack.empty()) {
        logWarn(log, L"Undo called for empty undo stack");
        return false;
    }
    bool chained = true;
    while (chained && !undoStack.empty()) {
        const std::shared_ptr<Undo> record = undoStack.back();
        undoStack.pop_back();
        const Undo& undone = *record;
        logInfo(log, L"Execute Undo 0x%x of type %s", logAddress(record.get()), fromUtf8(typeid(undone).name()));
        if (std::shared_ptr<Undo> inverse = record->undo(m_document))
            m_document.getRedoStack().push_back(std::move(inverse));
        chained = record->isChained();
    }
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
    return true;
}

bool DocumentCommands::onRedo()
{
    auto& redoStack = m_document.getRedoStack();
    if (redoStack.empty())
        return false;
    const std::shared_ptr<Undo> record = redoStack.back();
    redoStack.pop_back();
    // Straight onto the undo stack: adding through the document would empty the redo stack.
    if (std::shared_ptr<Undo> inverse = record->undo(m_document))
        m_document.getUndoStack().push_back(std::move(inverse));
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
    return true;
}

Step* DocumentCommands::onNewStep()
{
    ScriptItem* container = nullptr;
    if (Step* current = m_document.getCurrentStep())
        for (ScriptItem* up = current->getParent(); up && !container; up = up->getParent())
            if (isStepContainer(*up))
                container = up;
    if (!container) {
        // The last test of the script in pre-order.
        walkTree(m_document.getRoot(), [&container](ScriptItem& item) {
            if (item.isKindOf(TEST_ITEM_CLASS))
                container = &item;
        });
    }
    ScriptItem& parent = container ? *container : m_document.getRoot();
    int steps = 0;
    walkTree(parent, [&steps, &parent](ScriptItem& item) {
        if (&item != &parent && asPlainStep(&item) && !item.isKindOf(TEST_ITEM_CLASS))
            ++steps;
    });
    logInfo(log, L"Adding step number %d", steps);
    auto made = std::make_unique<Step>(&m_document, format(L"Step %d", steps + 1));
    auto* step = static_cast<Step*>(parent.addItem(std::move(made)));
    m_document.addUndo(std::unique_ptr<Undo>(std::make_unique<DeleteUndo>(step->getId(), Undo::Chained::No)));
    m_document.setCurrentStep(step);
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
    return step;
}

} // namespace ostrel
