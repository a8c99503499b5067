/*
 * Carries out the document's commands for playing, rewinding, undoing, adding items, recording and
 * clearing results. Apart from the reference to the document it keeps no state: the play position
 * and mode belong to the engine, the undo and redo stacks to the document. The commands that start
 * play first rewind when nothing is left to play, then set the mode and call play() on the
 * engine's current state. Those that add an item name it by counting, put it into the tree, record
 * a DeleteUndo with its id and refresh the views; a property sheet opens only after that.
 */
#include "app/shell/DocumentCommands.h"

#include "app/items/checks/Assertion.h"
#include "app/items/checks/AssertionFailure.h"
#include "app/shell/DocumentHints.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/TreeWalk.h"
#include "app/tree/DeleteUndo.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "base/Logging.h"
#include "core/browser/Response.h"
#include "core/engine/LoadTestHost.h"
#include "core/engine/Playable.h"
#include "core/engine/ResponseError.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/engine/SuiteItem.h"
#include "core/engine/TestItem.h"
#include "core/model/ScriptIterator.h"
#include "core/model/Undo.h"

#include <typeinfo>

namespace ostrel {

log4cpp::Category& DocumentCommands::log = logCategory("DocumentCommands");

namespace {

constexpr std::string_view THREAD_ITEM_CLASS = "ThreadItem";
constexpr std::string_view TEST_ITEM_CLASS = "TestItem";
constexpr std::string_view SUITE_ITEM_CLASS = "SuiteItem";

constexpr std::wstring_view STEP_NAME = L"Step %d";
constexpr std::wstring_view TEST_TITLE = L"Test %d";
constexpr std::wstring_view SUITE_NAME = L"Suite %d";
constexpr std::wstring_view ADDING_STEP = L"Adding step number %d";
constexpr std::wstring_view ADDING_TEST = L"Adding new Test %d to script";
constexpr std::wstring_view ADDING_SUITE = L"Adding new Suite %d to script";
constexpr std::wstring_view REMOVING_RESPONSE = L"Removing Response 0x%x id=%d";

bool isThreadItem(ScriptItem& item) { return item.isKindOf(THREAD_ITEM_CLASS); }

// A thread item can be a Step by its C++ type as well, so the cast alone would let it through; it
// has to be excluded by class name.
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

// The mode is set once play() has returned, so it holds whatever that call left behind.
void DocumentCommands::startPlay(ScriptEngine& engine)
{
    static_cast<void>(engine.getCurrentState().play());
    engine.setPlayMode(ScriptEngine::PLAY_STEP);
}

// AtPosition is for commands that may play the current item itself, so having one is enough.
// AfterPosition is for going on past it, so a current item does not count and something must
// follow it.
void DocumentCommands::rewindWhenAtTheEnd(PlayStart start)
{
    ScriptEngine& engine = m_document.getEngine();
    if (start == PlayStart::AtPosition && engine.getCurrentPlayingItem())
        return;
    // The search for a next item runs on a copy, which leaves the engine's own position where it
    // is.
    const std::unique_ptr<ScriptIterator> ahead = engine.getPlayPosition().clone();
    if (!engine.nextPlayItem(false, *ahead))
        engine.resetPlayState();
}

void DocumentCommands::onPlay()
{
    rewindWhenAtTheEnd(PlayStart::AtPosition);
    // Replaces the root's id, which an earlier onPlayAll may have left as the scope.
    m_document.play().setPlayScope(0);
    m_document.getEngine().setPlayMode(ScriptEngine::PLAY_STEP);
    startPlay(m_document.getEngine());
}

void DocumentCommands::onPlayAll()
{
    rewindWhenAtTheEnd(PlayStart::AtPosition);
    ScriptEngine& engine = m_document.getEngine();
    // The whole script is the scope: play goes through every suite, test and step in it.
    m_document.play().setPlayScope(m_document.getRoot().getId());
    // Before play too: the first item may finish inside play() and must not pause there.
    engine.setPlayMode(ScriptEngine::PLAY_CONTINUOUS);
    static_cast<void>(engine.getCurrentState().play());
    engine.setPlayMode(ScriptEngine::PLAY_CONTINUOUS);
}

void DocumentCommands::onPlaySingleRequest()
{
    rewindWhenAtTheEnd(PlayStart::AfterPosition);
    ScriptEngine& engine = m_document.getEngine();
    engine.setPlayMode(ScriptEngine::PLAY_SINGLE_STEP);
    // The position moves on before play() is called, so what plays is the item after the current
    // one. That is why the rewind test above looks past the position.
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
    // With the position on a request inside Step 2, the search goes back item by item until it
    // meets Step 2. A position already on a plain step is taken without moving.
    Step* step = nullptr;
    // Back from the position to the step it lies in (or the one before it); the position stops
    // moving at the root, before the first item.
    for (ScriptItem* at = position.current(); at && at != &m_document.getRoot() && !step;) {
        step = asPlainStep(at);
        if (step)
            break;
        position.reverse();
        ScriptItem* previous = position.current();
        // reverse() has nowhere further to go when the item stays the same; without this test the
        // loop would not end.
        if (previous == at)
            break;
        at = previous;
    }
    // No plain step lies at or before the position, for example when it stands on an item ahead of
    // the first step, so the whole tree is searched.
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
    // The engine is put into play first, and then the item itself is played directly; the position
    // is not moved here.
    static_cast<void>(engine.getCurrentState().play());
    static_cast<void>(item->play());
}

void DocumentCommands::onReplayCurrent()
{
    Playable* item = m_document.getEngine().getCurrentPlayingItem();
    if (!item)
        return;
    // An item inside a step is replayed from the start of its step. A current item that is itself
    // a step needs no rewinding, and onPlay takes it up where it stands.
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
    // Starts as true so that at least one record is undone. Each record then tells whether the one
    // below it belongs to the same action: with A, B and C on the stack, C on top and both B and C
    // chained, one call undoes C, B and A and stops because A is not chained.
    bool chained = true;
    while (chained && !undoStack.empty()) {
        // This pointer keeps the record alive after the pop, through its undo() and the
        // isChained() test below.
        const std::shared_ptr<Undo> record = undoStack.back();
        undoStack.pop_back();
        const Undo& undone = *record;
        logInfo(log, L"Execute Undo 0x%x of type %s", logAddress(record.get()), fromUtf8(typeid(undone).name()));
        // A record that returns no inverse cannot be redone and leaves nothing on the redo stack.
        if (std::shared_ptr<Undo> inverse = record->undo(m_document))
            m_document.getRedoStack().push_back(std::move(inverse));
        chained = record->isChained();
    }
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
    return true;
}

// The records here are the inverses that onUndo collected, so redoing one means calling its undo()
// too. What that returns goes back onto the undo stack, and the action can be undone again.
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

// The new step goes into the nearest ancestor of the current step that can hold steps, which makes
// it a sibling or a later relative and not a child of the current step. Without such an ancestor
// it goes into the script's last test, and without a test directly under the root.
Step* DocumentCommands::onNewStep()
{
    ScriptItem* container = nullptr;
    if (Step* current = m_document.play().getCurrentStep())
        for (ScriptItem* up = current->getParent(); up && !container; up = up->getParent())
            if (isStepContainer(*up))
                container = up;
    if (!container) {
        // The last test of the script in pre-order.
        walkTree(m_document.getRoot(), [&container](ScriptItem& item) {
            // Each match replaces the one before, so the last test visited remains.
            if (item.isKindOf(TEST_ITEM_CLASS))
                container = &item;
        });
    }
    ScriptItem& parent = container ? *container : m_document.getRoot();
    // Counts the plain steps at every depth below the container, leaving out the container itself
    // and tests. With two of them the new one is named "Step 3".
    int steps = 0;
    walkTree(parent, [&steps, &parent](ScriptItem& item) {
        if (&item != &parent && asPlainStep(&item) && !item.isKindOf(TEST_ITEM_CLASS))
            ++steps;
    });
    logInfo(log, ADDING_STEP, steps);
    auto made = std::make_unique<Step>(&m_document, format(STEP_NAME, steps + 1));
    auto* step = static_cast<Step*>(parent.addItem(std::move(made)));
    // The record holds the id and not the pointer, and it is not chained, so one undo takes back
    // just this step.
    m_document.addUndo(std::unique_ptr<Undo>(std::make_unique<DeleteUndo>(step->getId(), Undo::Chained::No)));
    m_document.setCurrentStep(step);
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
    return step;
}

SuiteItem* DocumentCommands::onNewSuite()
{
    int suites = 0;
    walkTree(m_document.getRoot(), [&suites](ScriptItem& item) {
        if (item.isKindOf(SUITE_ITEM_CLASS))
            ++suites;
    });
    logInfo(log, ADDING_SUITE, suites + 1);
    auto made = std::make_unique<SuiteItem>(&m_document);
    made->setItemName(format(SUITE_NAME, suites + 1));
    // Suites are placed directly under the root, wherever the current step is.
    auto* suite = static_cast<SuiteItem*>(m_document.getRoot().addItem(std::move(made)));
    m_document.addUndo(std::unique_ptr<Undo>(std::make_unique<DeleteUndo>(suite->getId(), Undo::Chained::No)));
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
    // Opened only when the undo record and the views are up to date, since other commands may run
    // while the sheet is open.
    showProperties(*suite);
    return suite;
}

TestItem* DocumentCommands::onNewTest()
{
    // Tests are numbered across the whole script and not per suite: with two tests in the first
    // suite and one in the second, the new one goes into the second as "Test 4".
    ScriptItem* lastSuite = nullptr;
    int tests = 0;
    walkTree(m_document.getRoot(), [&](ScriptItem& item) {
        if (item.isKindOf(SUITE_ITEM_CLASS))
            lastSuite = &item;
        else if (item.isKindOf(TEST_ITEM_CLASS))
            ++tests;
    });
    ScriptItem& parent = lastSuite ? *lastSuite : m_document.getRoot();
    logInfo(log, ADDING_TEST, tests + 1);
    auto made = std::make_unique<TestItem>(&m_document, format(TEST_TITLE, tests + 1));
    auto* test = static_cast<TestItem*>(parent.addItem(std::move(made)));
    const long testId = test->getId();
    m_document.addUndo(std::unique_ptr<Undo>(std::make_unique<DeleteUndo>(testId, Undo::Chained::No)));
    m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
    showProperties(*test);
    // The sheet may have let other commands run: the test is looked up again.
    test = dynamic_cast<TestItem*>(m_document.getRoot().find(testId));
    if (!test)
        return nullptr;
    // The sheet may have given the test a template, and then no step is made for it. Otherwise it
    // gets a "Step 1", which becomes the current step. That step has no undo record of its own,
    // because it goes with the test when the test's record is undone.
    if (test->getTemplate().empty()) {
        auto* step = static_cast<Step*>(test->addItem(std::make_unique<Step>(&m_document, format(STEP_NAME, 1))));
        m_document.setCurrentStep(step);
        m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
        expandNode(*step);
    } else {
        m_document.updateViews(hints::GENERAL_REFRESH, nullptr);
    }
    // Announcing the test as an added item makes the tree open its suite's node.
    if (test->getParent() && test->getParent()->isKindOf(SUITE_ITEM_CLASS))
        expandNode(*test);
    return test;
}

void DocumentCommands::onRecord()
{
    // One command switches both ways, and the views are told in either case.
    ScriptEngine& engine = m_document.getEngine();
    if (engine.isRecording())
        engine.getCurrentState().stop();
    else
        engine.getCurrentState().record();
    m_document.updateViews(hints::RECORDING_SWITCHED, nullptr);
}

void DocumentCommands::onToggleRecordMode()
{
    // The chosen mode, not the one the held keys force: this command's own keys hold them.
    m_document.record().setRecordMode(!m_document.record().isNavigationRecordModeChosen());
}

void DocumentCommands::showProperties(ScriptItem& item)
{
    // Without a handler factory no sheet opens, and the calling command simply goes on.
    HandlerFactory* factory = m_document.getHandlerFactory();
    if (!factory)
        return;
    // A handler of its own: the tree may not show the new item's node yet.
    if (std::unique_ptr<ItemHandler> handler = factory->createHandler(item))
        static_cast<void>(handler->showProperties(nullptr, ItemHandler::WithUndo::No));
}

void DocumentCommands::expandNode(ScriptItem& addedChild)
{
    // The tree answers an added item by showing it at once, its parent's node opened.
    m_document.updateViews(hints::ITEM_ADDED, &addedChild);
}

// Matches are gathered in pre-order and then taken out of the tree by id, one by one: a match
// inside one already taken out went with it. The item itself is never taken out (the caller
// holds it).
void DocumentCommands::removeResponses(ScriptItem* item)
{
    if (!item)
        return;
    const auto removeAll = [&](auto isMatch) {
        // Ids are gathered first because removing during the walk would change the tree being
        // walked. Pointers would not do: one to a nested match would dangle once the match around
        // it is gone.
        std::vector<long> ids;
        walkTree(*item, [&](ScriptItem& each) {
            if (&each != item && isMatch(each))
                ids.push_back(each.getId());
        });
        for (const long id : ids) {
            ScriptItem* found = item->find(id);
            ScriptItem* parent = found ? found->getParent() : nullptr;
            if (!parent || found == item)
                continue;
            if (dynamic_cast<Response*>(found)) {
                // A play position on this response would be left pointing at a removed item, so
                // the play state is reset before the removal.
                if (ScriptIterator* position = m_document.getEngine().getPlayPositionPtr();
                    position && position->current() == found)
                    m_document.getEngine().resetPlayState();
                logDebug(COstrelDoc::log, REMOVING_RESPONSE, logAddress(found), id);
            }
            static_cast<void>(parent->removeItem(id));
        }
    };
    removeAll([](ScriptItem& each) { return dynamic_cast<Response*>(&each) != nullptr; });
    removeAll([](ScriptItem& each) { return dynamic_cast<AssertionFailure*>(&each) != nullptr; });
    removeAll([](ScriptItem& each) { return dynamic_cast<ResponseError*>(&each) != nullptr; });
    // Has to come after the other passes, because only then does an item that held nothing but
    // responses show up as empty. The test also clears the statistics of those that stay, so it
    // does more than select.
    removeAll([](ScriptItem& each) {
        auto* responses = dynamic_cast<ResponsesItem*>(&each);
        if (!responses)
            return false;
        responses->clearNonRecordedStats();
        return responses->getSubItems().empty();
    });
    LoadTestHost* loadTest = m_document.getLoadTestHost();
    // Walks what is left after the removals, this time including the item itself. Load-test
    // history is cleared only when the document has a load-test host.
    walkTree(*item, [loadTest](ScriptItem& each) {
        if (auto* assertion = dynamic_cast<Assertion*>(&each))
            assertion->reset();
        if (auto* summarizable = dynamic_cast<Summarizable*>(&each)) {
            summarizable->getSummary().clear();
            if (loadTest)
                loadTest->clearHistory(each);
        }
        if (auto* playable = dynamic_cast<Playable*>(&each))
            playable->clearExecutions();
    });
    // The root's summary is cleared even when only a branch of the script was given.
    m_document.getRoot().getSummary().clear();
    m_document.updateViews(hints::RESPONSES_CLEARED, nullptr);
}

} // namespace ostrel
