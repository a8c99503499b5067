#include "app/shell/PlayCommands.h"
#include "app/shell/OstrelDoc.h"

#include "app/shell/DocumentFile.h"
#include "core/engine/LoadTestHost.h"
#include "core/model/Version.h"

#include "core/browser/BrowserList.h"
#include "core/engine/EngineStates.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/engine/SuiteItem.h"
#include "core/model/PreferenceSource.h"
#include "core/model/Undo.h"
#include "core/model/ValueListDataSource.h"
#include "core/model/Variable.h"
#include "tests/support/FakeBrowser.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using test::FakeBrowser;

// A document that records the hints its views were sent.
struct Document {
    // Members are destroyed in reverse order, so a hint sent while the document is being destroyed
    // still lands in a live vector. Swapping the two members would let the updater write to a dead
    // one.
    std::vector<long> hints; // before the document, which outlives its views
    COstrelDoc doc;
    Document()
    {
        // The updater captures this, so a Document has to stay where it was built: a copy or a
        // move would leave the lambda writing to the old object.
        doc.setViewsUpdater([this](long hint, Persistent*) { hints.push_back(hint); });
    }
    // The parent takes ownership, so the returned reference lasts only as long as the tree keeps
    // the step.
    Step& addStep(ScriptItem& parent, const std::wstring& name)
    {
        return static_cast<Step&>(*parent.addItem(std::make_unique<Step>(&doc, name)));
    }
};

// A record that does nothing when applied. Built with Undo's default constructor, it counts as a
// user action of its own and is not tied to the record before it.
class NullUndo : public Undo {
public:
    std::shared_ptr<Undo> apply(CXArchive&, ScriptDocument&) override { return nullptr; }
};

// Undone together with the record before it.
class ChainedUndo : public Undo {
public:
    // The chained flag is the one difference from NullUndo; the test of the undo limit needs it to
    // form actions of several records.
    ChainedUndo()
        : Undo(Chained::Yes)
    {
    }
    std::shared_ptr<Undo> apply(CXArchive&, ScriptDocument&) override { return nullptr; }
};

// The root takes id 1 while the document is built, so the first item added gets 2. A reset has to
// bring back exactly this state, numbering included, which is why the last line expects id 2 once
// more.
TEST(OstrelDoc, WindowlessDocumentStartsIdleWithRootOneAndResetsToNextIdTwo)
{
    Document d;
    COstrelDoc& doc = d.doc;
    EXPECT_EQ(doc.getScript()->getId(), 1);
    EXPECT_EQ(doc.getIdManager().peekNextId(), 2);
    EXPECT_EQ(doc.getVersion(), FORMAT_VERSION_CODE);
    EXPECT_FALSE(doc.getScriptEngine()->isPlaying());
    EXPECT_FALSE(doc.getScriptEngine()->isRecording());
    EXPECT_NE(doc.getResponseRecordingPolicy(), nullptr);
    EXPECT_NE(doc.getPreferences(), nullptr);
    // No preferences were passed to the constructor, yet a source is there and hands back the
    // caller's own default, here 7.
    EXPECT_EQ(doc.getPreferences()->getInt(L"anything", 7), 7);

    Step& step = d.addStep(doc.getRoot(), L"a");
    d.addStep(step, L"b");
    // Three entries: the root, a, and b nested below it. The cache is flat, so depth in the tree
    // makes no difference.
    EXPECT_EQ(doc.getItemCache().size(), 3U);
    EXPECT_EQ(doc.findCachedItem(step.getId()), &step);
    doc.addUndo(std::unique_ptr<Undo>(std::make_unique<NullUndo>()));
    // Pushed directly and only after the addUndo above, whose unique_ptr form empties the redo
    // stack. In the other order the reset would find no redo record to clear.
    doc.getRedoStack().push_back(std::make_shared<NullUndo>());

    // The reset empties the tree, so the reference step must not be used from here on. The cache
    // falls from 3 entries to 1, the root's.
    doc.file().resetDocument();
    EXPECT_TRUE(doc.getRoot().getSubItems().empty());
    EXPECT_EQ(doc.getIdManager().peekNextId(), 2);
    EXPECT_EQ(doc.getItemCache().size(), 1U);
    EXPECT_TRUE(doc.getUndoStack().empty());
    EXPECT_TRUE(doc.getRedoStack().empty());
    EXPECT_EQ(d.hints.back(), hints::DOCUMENT_RESET);
    EXPECT_EQ(d.addStep(doc.getRoot(), L"again").getId(), 2);
}

// Every layer reaches the program's document through the interface it owns, never by a cast to
// the document: each must be registered, and answer for this very document.
TEST(OstrelDoc, OffersEveryLayerItsInterface)
{
    Document d;
    COstrelDoc& doc = d.doc;
    // The play side is the document itself, reached by a cast where a layer holds it as a model document.
    EXPECT_EQ(&playDocumentOf(static_cast<ScriptDocument&>(doc)), static_cast<PlayDocument*>(&doc));
    EXPECT_EQ(doc.find<BrowserDocument>(), static_cast<BrowserDocument*>(&doc));
    EXPECT_EQ(doc.find<VariableHost>(), static_cast<VariableHost*>(&doc));
    EXPECT_EQ(doc.find<SaveHost>(), static_cast<SaveHost*>(&doc));
    EXPECT_EQ(doc.find<HandlerFactoryOwner>(), static_cast<HandlerFactoryOwner*>(&doc));
    // The file and the variables are parts held by the document, not bases of it, so the answer is
    // compared with the accessor instead of a cast.
    EXPECT_EQ(doc.find<DocumentFile>(), &doc.file());
    EXPECT_EQ(doc.find<DocumentVariables>(), &doc.variables());
    EXPECT_EQ(doc.find<LoadTestHost>(), doc.getLoadTestHost());
    ASSERT_NE(doc.find<ExportableDocument>(), nullptr);
    // The parts answer with the document's state.
    RecordingHost* recording = doc.find<RecordingHost>();
    ASSERT_NE(recording, nullptr);
    // Set through record() and read through the interface in both positions, so a host that kept
    // its own copy of the mode would be caught.
    doc.record().setRecordMode(true);
    EXPECT_TRUE(recording->isNavigationRecordMode());
    doc.record().setRecordMode(false);
    EXPECT_FALSE(recording->isNavigationRecordMode());
    EXPECT_EQ(&recording->getNewBrowseSignal(), &doc.newBrowseSignal);
    CheckPlayHost* checks = doc.find<CheckPlayHost>();
    ASSERT_NE(checks, nullptr);
    // Added through the interface and seen through play(). The removal returns how many timers are
    // still pending; 7 was the only one, hence 0.
    checks->addPendingTimer(7);
    EXPECT_TRUE(doc.play().hasPendingTimers());
    EXPECT_EQ(checks->removePendingTimer(7), 0U);
    SaveHost* save = doc.find<SaveHost>();
    // Cleared first, so that the flag found at the end can only come from the call through the
    // interface.
    doc.setModifiedFlag(false);
    save->setModifiedFlag(true);
    EXPECT_TRUE(doc.isModified());
}

// An item enters the cache when it is constructed, before it has a parent: this step is never
// added to a tree and is still found by its id. The cache does not own items, so the entry has to
// go when the item dies.
TEST(OstrelDoc, ItemCacheKeepsFirstEntryAndForgetsItemsAsTheyDie)
{
    COstrelDoc doc;
    std::vector<long> forgotten;
    doc.setItemForgetter([&](ScriptItem& item) { forgotten.push_back(item.getId()); });
    auto step = std::make_unique<Step>(&doc, L"s");
    const long id = step->getId();
    doc.cacheItem(*step); // again: the entry stays
    EXPECT_EQ(doc.findCachedItem(id), step.get());
    Step impostor(&doc, L"other");
    impostor.setId(id); // the id is taken: the cache keeps the first item
    EXPECT_EQ(doc.findCachedItem(id), step.get());
    step.reset();
    // Null although impostor still lives and carries the same id: an entry that is given up is not
    // handed on to an item that was refused earlier.
    EXPECT_EQ(doc.findCachedItem(id), nullptr);
    EXPECT_NE(std::find(forgotten.begin(), forgotten.end(), id), forgotten.end());
}

// A name that starts with a colon is a position in the browser list, counted from 0; other names
// are compared with the window names. A position past the end, a position that is no number, an
// empty name and an unknown name each give null, not some fallback browser.
TEST(OstrelDoc, FindsBrowsersByPositionAndWindowName)
{
    COstrelDoc doc;
    FakeBrowser first;
    FakeBrowser second;
    first.windowName = L"main";
    second.windowName = L"popup";
    // The order of registration fixes the positions: first answers to :0 and second to :1.
    doc.getBrowserList()->registerBrowser(&first);
    doc.getBrowserList()->registerBrowser(&second);
    doc.setPrimaryBrowser(&first);
    const struct {
        const wchar_t* name;
        Browser* expected;
    } cases[] = {
        { L":0", &first },
        { L":1", &second },
        { L":5", nullptr },
        { L":x", nullptr },
        { L"popup", &second },
        { L"main", &first },
        { L"", nullptr },
        { L"other", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << toUtf8(c.name));
        EXPECT_EQ(doc.findBrowser(c.name), c.expected);
    }
    EXPECT_EQ(doc.getActiveBrowser(), &first); // no active browser: the primary
    doc.getBrowserList()->setActiveBrowser(&second);
    EXPECT_EQ(doc.getActiveBrowser(), &second);
    doc.browsers().reset();
    EXPECT_EQ(first.resets, 2); // as the primary, then as a registered browser
    // The fakes are declared after the document and so die before it; the list was given plain
    // pointers to them, which must be out by then.
    doc.getBrowserList()->unregister(&first);
    doc.getBrowserList()->unregister(&second);
}

// The count of used runs 1 when the variable takes its id, 2 with the extra reference, 1 after the
// release, still 1 after the sweep, and 0 at the last release, which removes the source.
TEST(OstrelDoc, DataSourcesAreCountedAndSweptByTheirVariables)
{
    COstrelDoc doc;
    auto used = std::make_unique<ValueListDataSource>(&doc);
    auto unused = std::make_unique<ValueListDataSource>(&doc);
    // The ids are read before the moves, since the pointers are empty afterwards.
    const long usedId = used->getId();
    const long unusedId = unused->getId();
    doc.addDataSource(std::move(used));
    doc.addDataSource(std::move(unused));
    // Id 0 refers to no source, so adding and releasing it changes nothing and both sources stay.
    // The unused one has no reference yet, but that alone does not remove it.
    doc.addDataSourceReference(0);
    doc.releaseDataSource(0);
    EXPECT_EQ(doc.dataSources().map().size(), 2U);

    doc.defineVariable(L"v", L"x")->setDataSourceId(static_cast<std::int32_t>(usedId));
    EXPECT_EQ(doc.getDataSource(usedId)->getRefCount(), 1);
    doc.addDataSourceReference(usedId);
    doc.releaseDataSource(usedId);
    EXPECT_NE(doc.getDataSource(usedId), nullptr);

    // The sweep goes by the variables it is given: v names used, which stays with a count of 1 and
    // not 2, while unused is named by none and is dropped.
    doc.dataSources().sweep(doc.variables().map());
    EXPECT_NE(doc.getDataSource(usedId), nullptr);
    EXPECT_EQ(doc.getDataSource(usedId)->getRefCount(), 1);
    EXPECT_EQ(doc.getDataSource(unusedId), nullptr);
    EXPECT_EQ(doc.getDataSourceForVariable(L"v"), doc.getDataSource(usedId));

    doc.releaseDataSource(usedId); // the last reference goes: so does the source
    EXPECT_EQ(doc.getDataSource(usedId), nullptr);
}

// Timers are kept by id, so adding 7 twice counts once and the set is 7 and 8. Removing 7 leaves 1
// pending, removing 8 leaves 0, and only then is the wait mode popped. A push for each timer would
// leave the engine waiting after the last one ended.
TEST(OstrelDoc, PendingTimersPushTheWaitModeOnceAndPopItWithTheLast)
{
    COstrelDoc doc;
    ScriptEngine& engine = doc.getEngine();
    // The depth is compared with this starting value, so the test does not depend on how many
    // modes an idle engine holds.
    const std::size_t modes = engine.getModeStackSize();
    doc.play().addPendingTimer(7);
    doc.play().addPendingTimer(7);
    doc.play().addPendingTimer(8);
    EXPECT_EQ(engine.getModeStackSize(), modes + 1);
    EXPECT_EQ(engine.getPlayMode(), ScriptEngine::PLAY_TIMER_WAIT);
    EXPECT_EQ(doc.play().removePendingTimer(7), 1U);
    EXPECT_EQ(doc.play().removePendingTimer(42), 1U); // unknown: nothing changes
    EXPECT_EQ(engine.getModeStackSize(), modes + 1);
    EXPECT_EQ(doc.play().removePendingTimer(8), 0U);
    EXPECT_EQ(engine.getModeStackSize(), modes);
}

TEST(OstrelDoc, StopAndPauseWhileIdleStayIdleAndTellTheViews)
{
    Document d;
    d.doc.stop();
    d.doc.pause();
    EXPECT_FALSE(d.doc.getScriptEngine()->isPlaying());
    EXPECT_FALSE(d.doc.isPlaying());
    // The whole vector is compared: stop and pause together send a single hint, so one of the two
    // calls stays silent while idle.
    EXPECT_EQ(d.hints, std::vector<long> { hints::PLAY_STOPPED });
    d.hints.clear();
    // Play of an empty script ends at once: the engine is idle again.
    d.doc.getEngine().getCurrentState().play();
    EXPECT_FALSE(d.doc.getScriptEngine()->isPlaying());
    // The state is fetched anew for each command, because a command can move the engine to another
    // state.
    d.doc.getEngine().getCurrentState().record();
    EXPECT_TRUE(d.doc.getScriptEngine()->isRecording());
    // Stop leaves recording for the idle state again.
    d.doc.stop();
    EXPECT_FALSE(d.doc.getScriptEngine()->isRecording());
}

// With scope 0 an item is played through when it is an inherited step or lies below one. With a
// scope set, only items below the scope's step count, not that step itself, and inheritance no
// longer decides: inheritedChild gives true under scope 0 and false under the scope of own.
TEST(OstrelDoc, PlayThroughInsideScopeAndInheritedSteps)
{
    COstrelDoc doc;
    auto& suite = *doc.getRoot().addItem(std::make_unique<SuiteItem>(&doc));
    auto& own = static_cast<Step&>(*suite.addItem(std::make_unique<Step>(&doc, L"own")));
    auto& ownChild = static_cast<Step&>(*own.addItem(std::make_unique<Step>(&doc, L"own child")));
    auto& inherited = static_cast<Step&>(*suite.addItem(std::make_unique<Step>(&doc, L"inherited")));
    // Only the parent is flagged; its child is recognised by walking up the tree, which
    // findInheritedParentStep shows further down.
    inherited.setIsInherited(true);
    ASSERT_TRUE(inherited.getIsInherited());
    auto& inheritedChild = static_cast<Step&>(*inherited.addItem(std::make_unique<Step>(&doc, L"child")));

    const struct {
        const char* name;
        long scope;
        ScriptItem* item;
        bool expected;
    } cases[] = {
        { "null", 0, nullptr, false },
        { "own step", 0, &own, false },
        { "inherited step", 0, &inherited, true },
        { "below inherited step", 0, &inheritedChild, true },
        { "inside scope", own.getId(), &ownChild, true },
        { "scope itself", own.getId(), &own, false },
        { "outside scope", own.getId(), &inheritedChild, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one document, so the scope is set for each of them, 0 included, to
        // replace the one left by the case before.
        doc.play().setPlayScope(c.scope);
        EXPECT_EQ(doc.shouldPlayThrough(c.item), c.expected);
    }
    EXPECT_EQ(PlayCommands::findInheritedParentStep(&inheritedChild), &inherited);
    EXPECT_EQ(PlayCommands::findInheritedParentStep(&ownChild), nullptr);

    doc.setCurrentStep(&own);
    doc.setCurrentStep(nullptr); // keeps the step before
    EXPECT_EQ(doc.play().getCurrentStep(), &own);
}

TEST(OstrelDoc, SelectionRecordModesAndUndo)
{
    Document d;
    COstrelDoc& doc = d.doc;
    doc.selection().select(3);
    // Selecting an id again adds no second entry, and the ids come back in the order they were
    // selected: 3, 4.
    doc.selection().select(3);
    doc.selection().select(4);
    EXPECT_EQ(doc.selection().getIds(), (std::vector<long> { 3, 4 }));
    doc.selection().deselect(3);
    EXPECT_FALSE(doc.selection().isSelected(3));
    doc.selection().clear();
    EXPECT_TRUE(doc.selection().getIds().empty());
    EXPECT_EQ(d.hints.back(), hints::SELECTION_CLEARED);

    EXPECT_FALSE(doc.record().isNavigationRecordMode());
    doc.record().pushRecordMode(1);
    EXPECT_TRUE(doc.record().isNavigationRecordMode());
    // The mode pushed last decides, so 0 on top of 1 switches navigation recording off.
    doc.record().pushRecordMode(0);
    EXPECT_FALSE(doc.record().isNavigationRecordMode());
    doc.record().setRecordMode(true);
    EXPECT_TRUE(doc.record().isNavigationRecordMode());
    doc.record().setRecordMode(false);
    bool keysHeld = true;
    // The query is asked each time the mode is read and its answer is not stored: held keys switch
    // the mode on although it was set to false, and letting them go switches it off with no
    // further call.
    doc.record().setKeyboardQuery([&] { return keysHeld; });
    EXPECT_TRUE(doc.record().isNavigationRecordMode());
    keysHeld = false;
    doc.record().popRecordMode(); // empty: nothing happens
    EXPECT_FALSE(doc.record().isNavigationRecordMode());

    doc.getRedoStack().push_back(std::make_shared<NullUndo>());
    // The pointer type selects the overload, and with it what happens to redo. A
    // unique_ptr<NullUndo> passed as it is could convert to either parameter type, hence the
    // explicit conversions.
    doc.addUndo(std::shared_ptr<Undo>(std::make_shared<NullUndo>())); // the shared form keeps redo
    EXPECT_EQ(doc.getRedoStack().size(), 1U);
    doc.addUndo(std::unique_ptr<Undo>(std::make_unique<NullUndo>())); // a new action: nothing to redo any more
    EXPECT_EQ(doc.getUndoStack().size(), 2U);
    EXPECT_TRUE(doc.getRedoStack().empty());
}

TEST(OstrelDoc, SignalsReachTheirSlotsAndResultsAreTakenOnce)
{
    COstrelDoc doc;
    int ticks = 0;
    int browses = 0;
    const auto tick = doc.tickSignal.connect([&] { ++ticks; });
    const auto browse = doc.newBrowseSignal.connect([&](const std::shared_ptr<BrowseContext>&) { ++browses; });
    doc.tickSignal();
    doc.newBrowseSignal(nullptr);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(browses, 1);
    // The slots capture the counters by reference, and the counters die before the document, so
    // both connections are cut first.
    tick.disconnect();
    browse.disconnect();

    EXPECT_EQ(doc.takeScriptResult(), nullptr);
    doc.setLastResponse(nullptr);
    EXPECT_EQ(doc.getLastResponse(), nullptr);
}

// "Undo Levels" bounds the undo stack; a record chained to the oldest goes with it, since one user
// action is undone whole or not at all.
TEST(OstrelDoc, UndoStackKeepsUndoLevelsRecordsDroppingChainedOnesTogether)
{
    // Answers only the limit; for other settings the document gets its own defaults back.
    class UndoLevels : public PreferenceSource {
    public:
        int levels = 0;
        std::wstring getString(std::wstring_view) override { return {}; }
        int getInt(std::wstring_view name, int defaultValue) override
        {
            return name == L"Undo Levels" ? levels : defaultValue;
        }
    };
    struct Case {
        int levels;
        std::vector<bool> chained; // one record per entry, in order of adding
        std::size_t kept;
    };
    // In the fourth case the third record makes 3 against a limit of 2. Dropping the oldest would
    // be enough, but the second is chained to it and goes too, leaving 1. In the last case 4
    // records exceed 3, and the first takes its two chained ones along, leaving 1.
    const Case cases[] = {
        { 0, { false }, 0 },
        { 2, { false, false }, 2 },
        { 2, { false, false, false }, 2 },
        // Over the limit: the oldest goes, and the one chained to it with it.
        { 2, { false, true, false }, 1 },
        { 3, { false, true, true, false }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        UndoLevels preferences;
        preferences.levels = c.levels;
        // The document gets a pointer to the preferences, which are declared before it and so
        // outlive it.
        COstrelDoc doc(&preferences);
        for (const bool chained : c.chained) {
            if (chained)
                doc.addUndo(std::shared_ptr<Undo>(std::make_shared<ChainedUndo>()));
            else
                doc.addUndo(std::unique_ptr<Undo>(std::make_unique<NullUndo>()));
        }
        EXPECT_EQ(doc.getUndoStack().size(), c.kept);
    }
}

} // namespace
} // namespace ostrel
