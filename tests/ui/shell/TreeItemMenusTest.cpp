// Every item type's node in the main window's script tree: its popup menu (entries, order and
// enable state) with every enabled entry carried out, drops and pastes into containers and onto
// checks and timers (one undo record each, undone whole), and the keys typed on a node.
#include "tests/ui/support/WindowTestSupport.h"

#include "app/items/capture/BitmapCheckItem.h"
#include "app/items/checks/AssertionHandler.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/loadtest/ThreadItem.h"
#include "app/loadtest/ThreadItemHandler.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerRegistry.h"
#include "app/tree/ItemByClass.h"
#include "app/tree/ItemHandler.h"
#include "app/tree/ItemMenus.h"
#include "app/tree/ScriptItemData.h"
#include "app/tree/ScriptTreeEditor.h"
#include "core/archive/Persistent.h"
#include "core/engine/EngineStates.h"
#include "core/browser/DownloadHandlerItem.h"
#include "core/browser/FormValue.h"
#include "core/model/Summary.h"
#include "core/model/Variable.h"
#include "tests/support/TestLabels.h"
#include "ui/items/VariablePropertiesDlg.h"
#include "ui/shell/CommandTable.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include <map>
#include <set>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// The tree's Properties, Save as Tool and the items' own dialogs answer Cancel as soon as
// they show, for as long as the closer lives.
class ModalCloser {
public:
    // A 10 ms timer does the closing because a modal dialog opened with exec() blocks its caller.
    // The timer still fires inside the dialog's own event loop, so a test can trigger a command
    // and get control back without handling the dialog. Keep the closer alive across each call
    // that may open one.
    ModalCloser()
    {
        // The timer is both the sender and a member, so the connection ends with the closer and
        // the captured "this" cannot be used after it is gone.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                // The caption is stored before the dialog is dismissed, while the widget is
                // certain to exist still. Tests read captions to learn which dialog came up.
                captions.push_back(modal->windowTitle());
                // reject() makes exec() return the Cancel result. A modal widget that is no
                // QDialog has no such result and is just closed.
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        m_timer.start(10);
    }
    std::vector<QString> captions;

private:
    QTimer m_timer;
};

// The class of the items shown in the tree: creatable, a script item, with a handler; the
// script's root has no node of its own.
bool isShownItemClass(const RuntimeClass& runtimeClass)
{
    // The create function is tested first because it is called two lines further on; a class that
    // cannot be created has an empty one.
    if (!runtimeClass.create || runtimeClass.name == "Script" || !HandlerRegistry::find(runtimeClass))
        return false;
    // Whether the class is a script item is known only from a real object, so one is made, cast
    // and destroyed again within this statement. Only the outcome of the cast is used, never the
    // pointer itself.
    return dynamic_cast<ScriptItem*>(runtimeClass.create().get()) != nullptr;
}

// A menu written as text: command ids, "x" after a greyed one, "-" for a separator, a submenu
// in brackets.
using MenuText = std::vector<std::string>;

// Appends to the text rather than returning one, so that the recursion into submenus keeps a
// single flat list in menu order. A submenu holding 32794 and 32890 becomes "[", "32794", "32890",
// "]"; the id and enable state of the submenu's own entry are not written.
void describe(const QMenu& menu, MenuText& text)
{
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            text.emplace_back("-");
        else if (action->menu()) {
            text.emplace_back("[");
            describe(*action->menu(), text);
            text.emplace_back("]");
        } else {
            // An action whose data is unset reads as 0 and is written as "0". A greyed 32974
            // becomes "32974x", which keeps id and state in one string that the entry loop can
            // test by its last character.
            text.push_back(std::to_string(action->data().toUInt()) + (action->isEnabled() ? "" : "x"));
        }
    }
}

// Searches depth first in menu order and returns the first match, greyed or not, or null when the
// id is nowhere. An entry that opens a submenu is searched through but never returned itself.
// Where an id stands twice, as 32985 does in the DataSourceItem menu, the earlier entry is the one
// found.
QAction* findAction(const QMenu& menu, unsigned id)
{
    for (QAction* action : menu.actions()) {
        if (action->menu()) {
            if (QAction* found = findAction(*action->menu(), id))
                return found;
        } else if (!action->isSeparator() && action->data().toUInt() == id) {
            return action;
        }
    }
    return nullptr;
}

// The left operand is taken by value, so the temporary lists in the table below are extended in
// place and then moved out. No separator is put between the two parts: a menu that has one there
// carries "-" at the end of its own list.
MenuText operator+(MenuText own, const MenuText& tail)
{
    own.insert(own.end(), tail.begin(), tail.end());
    return own;
}

// What every handler appends: for a playable item the responses, break point and disabling
// entries too.
const MenuText PLAYABLE_TAIL { "32985", "-", "167", "168", "164", "-", "32789", "-", "32786" };
// For an item that is not played. FormPartItem, for example, comes out as "32846", "32985", "-",
// "32789", "-", "32786".
const MenuText PLAIN_TAIL { "32985", "-", "32789", "-", "32786" };

// Each shown item class's whole menu, as its node offers it in the fixture below.
const std::map<std::string, MenuText>& expectedMenus()
{
    // A function-local static is built at the first call, when the two tail constants above
    // already have their values. The keys are runtime class names, and the menu test compares them
    // with the registry in both directions: a shown class without a row fails, and so does a row
    // without a shown class.
    static const std::map<std::string, MenuText> table {
        { "Step",
            MenuText { "204", "0", "32793", "32792", "[", "32983", "32813", "32798", "301", "202", "207", "32825",
                "300", "]", "[", "32891", "32922", "32895", "]", "32809", "32939", "32978", "-" }
                + PLAYABLE_TAIL },
        { "TestItem",
            MenuText { "32969", "32793", "32817", "32981", "32967", "32974x", "32976x", "-" } + PLAYABLE_TAIL },
        { "SuiteItem", MenuText { "33001", "32793", "32817", "-", "33013" } + PLAYABLE_TAIL },
        { "Request",
            MenuText { "32784", "32793", "[", "32798", "32824", "32815", "32830", "212", "]", "32835", "[", "32794",
                "32890", "]", "32814", "-" }
                + PLAYABLE_TAIL },
        { "RecordingRequest", PLAIN_TAIL },
        { "Execute", MenuText { "32817", "32793", "-" } + PLAYABLE_TAIL },
        { "Increment", MenuText { "32817", "32793" } + PLAYABLE_TAIL },
        { "SpiderItem", MenuText { "32817", "32793", "32920", "32910", "-" } + PLAYABLE_TAIL },
        { "Navigation", MenuText { "32817", "32793", "33007" } + PLAYABLE_TAIL },
        { "FormPopulator", MenuText { "32817", "32793", "32856" } + PLAYABLE_TAIL },
        { "FormValue", MenuText { "32996", "33054" } + PLAIN_TAIL },
        { "ClickItem", MenuText { "32817", "32793", "-" } + PLAYABLE_TAIL },
        { "DownloadHandlerItem", PLAIN_TAIL },
        { "Parameter", MenuText { "32796", "32804" } + PLAIN_TAIL },
        { "FormPartItem", MenuText { "32846" } + PLAIN_TAIL },
        { "Assertion", MenuText { "32817", "32793", "33026" } + PLAYABLE_TAIL },
        { "ContentCheckItem", MenuText { "-", "33024" } + PLAIN_TAIL },
        { "ResponseCheckItem", PLAIN_TAIL },
        { "SummaryCheckItem", MenuText { "32817x", "-" } + PLAIN_TAIL },
        { "VariableCheck", PLAIN_TAIL },
        { "AssertionFailure", PLAIN_TAIL },
        { "Timer", MenuText { "32817", "32793", "-" } + PLAYABLE_TAIL },
        { "Custom", MenuText { "32817", "32793", "-", "32851", "32853" } + PLAYABLE_TAIL },
        { "ExternalItem", MenuText { "32817", "32793", "32999" } + PLAYABLE_TAIL },
        { "ThreadItem", MenuText { "32817", "32793", "32926x", "32924", "32944" } + PLAYABLE_TAIL },
        { "VariableSetter", MenuText { "32817", "32793", "32816" } + PLAYABLE_TAIL },
        { "DataSourceItem", MenuText { "32817", "32793", "32985" } + PLAYABLE_TAIL },
        { "ScheduleItem", MenuText { "32817", "32793", "-" } + PLAYABLE_TAIL },
        { "AggregateItem", MenuText { "32817", "32793", "-" } + PLAYABLE_TAIL },
        { "SaveItem", MenuText { "32817", "32793", "-" } + PLAYABLE_TAIL },
        { "EmailItem", MenuText { "32817", "32793", "-" } + PLAYABLE_TAIL },
        { "ScreenShot", MenuText { "32817", "32793", "-" } + PLAYABLE_TAIL },
        { "ManualReviewItem", MenuText { "32817", "32793", "-" } + PLAYABLE_TAIL },
        { "WSHItem", MenuText { "32817", "32793", "-" } + PLAYABLE_TAIL },
        { "CaptureItem", MenuText { "32861", "-" } + PLAIN_TAIL },
        { "BitmapCheckItem", PLAIN_TAIL },
        { "JScriptCheck", PLAIN_TAIL },
        // Without a log file section there is nothing to view; a lone response has nothing to
        // compare with.
        { "Response", MenuText { "32810", "32914", "32878x", "32849x" } + PLAIN_TAIL },
        { "ResponsesItem", PLAIN_TAIL },
        { "ResponseError", PLAIN_TAIL },
        { "CookieKiller", MenuText { "32817", "32793", "-" } + PLAYABLE_TAIL },
        { "KeysItem", MenuText { "32817", "32793", "-" } + PLAYABLE_TAIL },
        { "MessageBoxItem", MenuText { "32817", "32793", "-" } + PLAYABLE_TAIL },
        { "WindowControlItem", MenuText { "32817", "32793", "-" } + PLAYABLE_TAIL },
        { "WindowTextCheck", PLAIN_TAIL },
    };
    return table;
}

// A script to hang items in: a suite, a test, a step "Holder" holding a request (with a
// parameter and a responses container), an assertion with a content check, a form populator,
// a timer, a spider and a thread item.
struct Fixture {
    // The frame, and with it the document and the tree, belongs to the environment and is used by
    // one fixture after another. The constructor therefore first brings the document back to an
    // empty script and then builds the same items each time. A fixture must not outlive its
    // environment.
    explicit Fixture(FrameEnvironment& env)
        : document(env.frame->document())
        , tree(env.frame->scriptTree())
    {
        // Whatever the engine is doing is stopped before the items go, so that they are not
        // removed from under a running script.
        document.getEngine().getCurrentState().stop();
        // The nodes of the old items go before anything new is added.
        document.getRoot().clear();
        tree.onViewHint(15, nullptr);
        // The undo stack belongs to the document and would otherwise carry records from the
        // previous fixture, whose items no longer exist. The tests count records and undo the
        // latest one, so both must concern this script only.
        document.getUndoStack().clear();
        // Suite, test and step are siblings directly below the root. The rest hangs below the
        // step, which ends up with six children: request, assertion, populator, timer, spider and
        // thread item.
        suite = add(document.getRoot(), "SuiteItem");
        test = add(document.getRoot(), "TestItem");
        holder = add(document.getRoot(), "Step");
        request = add(*holder, "Request");
        parameter = add(*request, "Parameter");
        responses = add(*request, "ResponsesItem");
        assertion = add(*holder, "Assertion");
        check = add(*assertion, "ContentCheckItem");
        populator = add(*holder, "FormPopulator");
        timer = add(*holder, "Timer");
        spider = add(*holder, "SpiderItem");
        thread = add(*holder, "ThreadItem");
        tree.onViewHint(15, nullptr);
    }
    // The parent takes ownership and the returned pointer only observes. The tree is not told, so
    // a caller that needs a node must send the view hint after its last add, as show() does.
    ScriptItem* add(ScriptItem& parent, std::string_view className)
    {
        return parent.addItem(createItemOfClass(document, className));
    }
    // Where an item of that class stands: beside its like in the script.
    ScriptItem& parentFor(std::string_view className) const
    {
        // Only classes that do not belong directly in the step are listed. The empty place means
        // the root, and a class missing here falls back to "holder": "Timer" goes into the step,
        // while "Response" goes into the responses container. A new class that needs another
        // parent must be added here.
        static const std::map<std::string_view, std::string_view> places { { "Step", "" }, { "TestItem", "" },
            { "SuiteItem", "" }, { "Parameter", "request" }, { "FormPartItem", "request" },
            { "DownloadHandlerItem", "request" }, { "ResponsesItem", "request" }, { "Response", "responses" },
            { "ResponseError", "responses" }, { "FormValue", "populator" }, { "ContentCheckItem", "assertion" },
            { "VariableCheck", "assertion" }, { "ResponseCheckItem", "assertion" }, { "SummaryCheckItem", "assertion" },
            { "BitmapCheckItem", "assertion" }, { "JScriptCheck", "assertion" }, { "AssertionFailure", "assertion" },
            { "RecordingRequest", "request" }, { "WindowTextCheck", "assertion" } };
        const auto found = places.find(className);
        const std::string_view place = found == places.end() ? "holder" : found->second;
        if (place.empty())
            return document.getRoot();
        if (place == "request")
            return *request;
        if (place == "responses")
            return *responses;
        if (place == "populator")
            return *populator;
        if (place == "assertion")
            return *assertion;
        return *holder;
    }
    // A new item of the class in its place, shown.
    ScriptItem& show(std::string_view className)
    {
        ScriptItem* item = add(parentFor(className), className);
        tree.onViewHint(15, nullptr);
        return *item;
    }
    // The item's node, its ancestors opened in the view first (some containers make the nodes
    // of their children only once they are open).
    TreeNode node(const ScriptItem& item) const
    {
        // The ancestors are gathered from the inside out but inserted at the front, so they are
        // opened from the outside in; an inner container may have no node until the outer one is
        // open. The walk stops before the item without a parent, the root. For a Response the path
        // is the step, the request and the responses container.
        std::vector<const ScriptItem*> path;
        for (const ScriptItem* up = item.getParent(); up && up->getParent(); up = up->getParent())
            path.insert(path.begin(), up);
        // An ancestor for which no node is found is passed over, and the walk goes on with the
        // next one.
        for (const ScriptItem* up : path)
            if (const TreeNode upNode = document.getHandlerFactory()->revealTreeItem(up->getId()))
                tree.expand(tree.treeModel().indexOf(upNode));
        // The containers of responses reconcile their children with the next refresh.
        tree.onViewHint(0, nullptr);
        tree.refreshNow();
        // The node is asked for only after the refresh, because reconciling the children may have
        // changed which nodes exist. A node fetched earlier should not be kept across a call of
        // this method.
        return document.getHandlerFactory()->revealTreeItem(item.getId());
    }
    // The node's popup menu as a right click opens it: the node selected first.
    std::unique_ptr<QMenu> popup(const ScriptItem& item) const
    {
        // node() has to come first, since it opens the ancestors and refreshes the view; the
        // selection is then made on the node that results. The caller owns the menu and must keep
        // it alive while one of its actions runs.
        const TreeNode shown = node(item);
        tree.treeModel().select(shown);
        return tree.createPopupMenu(shown);
    }
    // The script as text: classes, nesting and what the items say of themselves.
    [[nodiscard]] std::string outline() const
    {
        // Only class names and nesting go into the text: an assertion with two content checks
        // reads "Assertion(ContentCheckItem()ContentCheckItem())". Ids and values are left out, so
        // an undo that puts back equal items under new ids still compares equal, and a change of a
        // value alone does not show here.
        std::string text;
        // The walk has to call itself, which a lambda held in "auto" cannot do by name; hence the
        // std::function captured by reference.
        const std::function<void(const ScriptItem&)> walk = [&](const ScriptItem& item) {
            text += item.getRuntimeClass().name + "(";
            for (const auto& child : item.getSubItems())
                walk(*child);
            text += ")";
        };
        walk(document.getRoot());
        return text;
    }
    // Play or recording that a command started ends before the next one.
    void settle() const
    {
        // The state is stopped only when something is running, but the wait applies in both cases.
        // It allows 20 seconds for the engine to leave playing and recording, as stop() returning
        // is not taken as proof that it has.
        ScriptEngine& engine = document.getEngine();
        if (engine.isPlaying() || engine.isRecording())
            engine.getCurrentState().stop();
        EXPECT_TRUE(waitUntil([&] { return !engine.isPlaying() && !engine.isRecording(); }, 20s));
        // Events still queued are delivered now, while the items they may concern exist; the next
        // fixture clears the script.
        QCoreApplication::processEvents();
    }

    // The references are bound first, as the constructor body uses both. The item pointers below
    // do not own anything: the script does, and they dangle as soon as a command removes the item
    // or the next fixture clears the root.
    COstrelDoc& document;
    CScriptTreeView& tree;
    ScriptItem* suite = nullptr;
    ScriptItem* test = nullptr;
    ScriptItem* holder = nullptr;
    ScriptItem* request = nullptr;
    ScriptItem* parameter = nullptr;
    ScriptItem* responses = nullptr;
    ScriptItem* assertion = nullptr;
    ScriptItem* check = nullptr;
    ScriptItem* populator = nullptr;
    ScriptItem* timer = nullptr;
    ScriptItem* spider = nullptr;
    ScriptItem* thread = nullptr;
};

} // namespace

// The label applies to the TreeItemMenuEntries suite, which holds just the next test. The tests of
// the TreeItemMenus suite further down are not covered by it.
OSTREL_TEST_LABEL(TreeItemMenuEntries, browser);

// Walks the class registry: a new item class with a node must come with its menu here.
TEST(TreeItemMenuEntries, EveryItemClassShowsItsMenuAndEveryEnabledEntryRuns)
{
    FrameEnvironment env;
    env.frame->show();
    // Declared after the environment and so destroyed before it. It has to live through the whole
    // loop, since many entries open a dialog that would otherwise wait for an answer.
    ModalCloser closer;
    std::set<std::string> seen;
    for (const RuntimeClass* runtimeClass : ClassRegistry::getAll()) {
        if (!isShownItemClass(*runtimeClass))
            continue;
        const std::string& name = runtimeClass->name;
        SCOPED_TRACE(name);
        const auto expected = expectedMenus().find(name);
        // A missing row ends the whole test, because nothing could be compared for that class.
        ASSERT_NE(expected, expectedMenus().end()) << "the menu of item class " << name << " is not known here";
        seen.insert(name);
        // Kept outside the block below as plain text, so that the list of entries survives the
        // menu and the fixture it was read from.
        MenuText shown;
        {
            Fixture fixture(env);
            const ScriptItem& item = fixture.show(name);
            const std::unique_ptr<QMenu> menu = fixture.popup(item);
            ASSERT_TRUE(menu);
            describe(*menu, shown);
            EXPECT_EQ(shown, expected->second);
        }
        // The entries run are those the menu really showed, not those expected, so an entry
        // missing from the table is reported above and still tried here.
        for (const std::string& entry : shown) {
            if (entry == "-" || entry == "[" || entry == "]" || entry.ends_with('x'))
                continue;
            // After the filter above only the digits written by describe() are left, so the
            // conversion cannot fail.
            const unsigned id = static_cast<unsigned>(std::stoul(entry));
            SCOPED_TRACE("command " + entry);
            // Each entry gets a new script, because a command may delete, convert or move the item
            // and the next entry needs the menu of an untouched one.
            Fixture fixture(env);
            const ScriptItem& item = fixture.show(name);
            const std::unique_ptr<QMenu> menu = fixture.popup(item);
            ASSERT_TRUE(menu);
            QAction* action = findAction(*menu, id);
            ASSERT_NE(action, nullptr);
            // The call returns when the command is done, including any dialog it ran, which the
            // closer has answered by then. The command may have destroyed the item, so "item" must
            // not be used from here on.
            action->trigger();
            EXPECT_TRUE(fixture.tree.lastCommandHandled()) << name << ": command " << id << " has no handler";
            fixture.settle();
        }
    }
    // The other direction of the check: a row whose class was renamed or is no longer shown would
    // otherwise stay in the table unnoticed.
    for (const auto& [name, menu] : expectedMenus())
        EXPECT_TRUE(seen.contains(name)) << name << " is no shown item class";
}

// The step's "Add" and conversion entries make what they say, each one undo record.
TEST(TreeItemMenus, StepEntriesAddItemsAndConvertToAThreadItem)
{
    FrameEnvironment env;
    env.frame->show();
    ModalCloser closer;
    Fixture fixture(env);
    // Added last, this step is the last child of the holder. The conversion further down relies on
    // that when it looks for the copy at the back.
    ScriptItem& step = *fixture.add(*fixture.holder, "Step");
    static_cast<void>(fixture.add(step, "Request"));
    fixture.tree.onViewHint(15, nullptr);
    struct Case {
        unsigned command;
        std::string added; // the class of the step's new last child; empty: nothing added
    };
    // The cases act on the same step and leave their items behind. After 300 it holds a Request
    // and a VariableSetter, and 32825 opens a sheet that the closer cancels, so two children go
    // into the conversion.
    for (const Case& c : { Case { 300, "VariableSetter" }, Case { 32825, "" } }) {
        SCOPED_TRACE(c.command);
        const std::size_t before = step.getSubItems().size();
        const std::unique_ptr<QMenu> menu = fixture.popup(step);
        findAction(*menu, c.command)->trigger();
        if (c.added.empty()) {
            EXPECT_EQ(step.getSubItems().size(), before) << "a cancelled sheet adds nothing";
        } else {
            ASSERT_EQ(step.getSubItems().size(), before + 1);
            EXPECT_EQ(step.getSubItems().back()->getRuntimeClass().name, c.added);
        }
    }

    const std::string before = fixture.outline();
    // The id is saved beforehand because the conversion replaces the step, after which the
    // reference "step" is no longer valid.
    const long stepId = step.getId();
    const std::size_t undos = fixture.document.getUndoStack().size();
    const std::unique_ptr<QMenu> menu = fixture.popup(step);
    findAction(*menu, 32939)->trigger();
    EXPECT_EQ(fixture.document.getRoot().find(stepId), nullptr) << "a copy takes the step's place";
    // The outcome traced: Step(Request, VariableSetter) becomes Step(ThreadItem(Request,
    // VariableSetter)). The outer step is a new item with a new id, the thread item is its only
    // child, and the former children have moved one level down in the same order.
    const ScriptItem& copy = *fixture.holder->getSubItems().back();
    EXPECT_EQ(copy.getRuntimeClass().name, "Step");
    ASSERT_EQ(copy.getSubItems().size(), 1U);
    const ScriptItem& thread = *copy.getSubItems().front();
    EXPECT_EQ(thread.getRuntimeClass().name, "ThreadItem");
    ASSERT_EQ(thread.getSubItems().size(), 2U);
    EXPECT_EQ(thread.getSubItems().front()->getRuntimeClass().name, "Request");
    EXPECT_EQ(fixture.document.getUndoStack().size(), undos + 1);
    env.frame->runCommand(commands::EDIT_UNDO);
    EXPECT_EQ(fixture.outline(), before);
}

namespace {
// What a drop or a paste must do: the container's node, the dropped items, the side of the
// node, and where the items (or the checks they hand over) end up.
struct DropCase {
    const char* name;
    // The target, the items and the receiver are functions, not pointers, because each case runs
    // on a fixture of its own that does not exist yet when the table is built. The target function
    // may also add an item to the script.
    std::function<ScriptItem&(Fixture&)> target;
    std::function<std::vector<std::unique_ptr<ScriptItem>>(Fixture&)> dropped;
    DropPosition position;
    // The item whose last children the dropped items (or their checks) become, and how many.
    std::function<ScriptItem&(Fixture&)> receiver;
    // Counts what the receiver gains, not what is dropped: a single assertion with two checks
    // counts as 2 where only its checks are taken over.
    std::size_t received;
    bool paste = false;
};

// The items belong to the returned vector and are not part of the script. They serve only as a
// source to be written as drag data.
std::vector<std::unique_ptr<ScriptItem>> one(Fixture& f, std::string_view className)
{
    std::vector<std::unique_ptr<ScriptItem>> items;
    items.push_back(createItemOfClass(f.document, className));
    return items;
}

// An assertion holding two content checks.
std::vector<std::unique_ptr<ScriptItem>> assertionWithChecks(Fixture& f)
{
    std::vector<std::unique_ptr<ScriptItem>> items = one(f, "Assertion");
    for (int i = 0; i < 2; ++i)
        static_cast<void>(items.front()->addItem(createItemOfClass(f.document, "ContentCheckItem")));
    return items;
}

// Sends the three events of a drag to the view by hand, so no mouse or second window is needed.
// The final check compares the drop event's accepted flag with what the caller expects, which lets
// a refusal be tested as well.
void dropOn(
    CScriptTreeView& tree, TreeNode node, DropPosition position, const ScriptItemData& data, bool accepted = true)
{
    const QModelIndex index = tree.treeModel().indexOf(node);
    // A row below a closed ancestor has no visual rectangle, so the ancestors are opened and the
    // row scrolled into view before its position is read.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        tree.expand(up);
    tree.scrollTo(index);
    const QRect rect = tree.visualRect(index);
    // The height within the row decides the side. The point lies one pixel inside the edge, so
    // that it still hits this row and not its neighbour: for a row with top 40 and bottom 59,
    // Before gives y = 41 and After gives y = 58.
    const QPoint point { rect.center().x(), position == DropPosition::Before ? rect.top() + 1 : rect.bottom() - 1 };
    // The events hold only a pointer to the data, so it has to live until the last of them has
    // been handled.
    const std::unique_ptr<QMimeData> mime = CScriptTreeView::createMimeData(data);
    // As a drag from elsewhere arrives: entering, moving over the node, dropping.
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    // Positions are in viewport coordinates, and an item view receives its drag events through the
    // viewport, so that is where they are sent. Ctrl held with both actions on offer is the usual
    // request for a copy.
    QDragEnterEvent enter(point, actions, mime.get(), Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(tree.viewport(), &enter);
    QDragMoveEvent move(point, actions, mime.get(), Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(tree.viewport(), &move);
    QDropEvent drop(point, actions, mime.get(), Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(tree.viewport(), &drop);
    EXPECT_EQ(drop.isAccepted(), accepted);
}
} // namespace

TEST(TreeItemMenus, DropsAndPastesFollowTheContainersRules)
{
    FrameEnvironment env;
    env.frame->show();
    ModalCloser closer;
    // Turns a member of Fixture into a function that reads it later, from the fixture of the case
    // being run.
    const auto item
        = [](ScriptItem* Fixture::*member) { return [member](Fixture& f) -> ScriptItem& { return *(f.*member); }; };
    // In "request before a step" the target is a new seventh child of the holder, and the upper
    // edge puts the request beside it, so the holder goes from seven children to eight. In the
    // assertion cases the receiver gains the two checks: the fixture's assertion goes from one
    // check to three.
    const DropCase cases[] = {
        { "test into suite", item(&Fixture::suite), [](Fixture& f) { return one(f, "TestItem"); }, DropPosition::After,
            item(&Fixture::suite), 1 },
        { "step into test", item(&Fixture::test), [](Fixture& f) { return one(f, "Step"); }, DropPosition::After,
            item(&Fixture::test), 1 },
        { "request into step", item(&Fixture::holder), [](Fixture& f) { return one(f, "Request"); },
            DropPosition::After, item(&Fixture::holder), 1 },
        { "request before a step", [](Fixture& f) -> ScriptItem& { return *f.add(*f.holder, "Step"); },
            [](Fixture& f) { return one(f, "Request"); }, DropPosition::Before, item(&Fixture::holder), 1 },
        { "request into spider", item(&Fixture::spider), [](Fixture& f) { return one(f, "Request"); },
            DropPosition::After, item(&Fixture::spider), 1 },
        { "request into thread item", item(&Fixture::thread), [](Fixture& f) { return one(f, "Request"); },
            DropPosition::After, item(&Fixture::thread), 1 },
        { "assertion onto a check gives its checks", item(&Fixture::check), assertionWithChecks, DropPosition::After,
            item(&Fixture::assertion), 2 },
        { "assertion onto an assertion gives its checks", item(&Fixture::assertion), assertionWithChecks,
            DropPosition::Before, item(&Fixture::assertion), 2 },
        { "assertion absorbed by a timer", item(&Fixture::timer), assertionWithChecks, DropPosition::After,
            item(&Fixture::timer), 2 },
        { "check into timer", item(&Fixture::timer), [](Fixture& f) { return one(f, "ContentCheckItem"); },
            DropPosition::After, item(&Fixture::timer), 1 },
        { "form part beside a parameter joins the request", item(&Fixture::parameter),
            [](Fixture& f) { return one(f, "FormPartItem"); }, DropPosition::After, item(&Fixture::request), 1 },
        { "paste into suite", item(&Fixture::suite), [](Fixture& f) { return one(f, "TestItem"); }, DropPosition::After,
            item(&Fixture::suite), 1, true },
        { "paste into step", item(&Fixture::holder), [](Fixture& f) { return one(f, "Request"); }, DropPosition::After,
            item(&Fixture::holder), 1, true },
        { "paste into spider", item(&Fixture::spider), [](Fixture& f) { return one(f, "Request"); },
            DropPosition::After, item(&Fixture::spider), 1, true },
        { "paste into thread item", item(&Fixture::thread), [](Fixture& f) { return one(f, "Request"); },
            DropPosition::After, item(&Fixture::thread), 1, true },
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture(env);
        // Runs before anything is measured, because the target function may add an item. The
        // outline and the counts below must include it, or the comparison after the undo would
        // fail.
        ScriptItem& target = c.target(fixture);
        fixture.tree.onViewHint(15, nullptr);
        ScriptItem& receiver = c.receiver(fixture);
        std::vector<std::unique_ptr<ScriptItem>> dropped = c.dropped(fixture);
        std::vector<ScriptItem*> raw;
        for (const auto& d : dropped)
            raw.push_back(d.get());
        // The items are written to data here, and the originals stay in "dropped" until the end of
        // the round. What arrives in the script is made from the data, so no pointer from "raw"
        // will be found there.
        const ScriptItemData data { writeScriptItems(raw), L"dropped" };
        const std::string before = fixture.outline();
        const std::size_t children = receiver.getSubItems().size();
        const std::size_t undos = fixture.document.getUndoStack().size();
        if (c.paste) {
            // A paste has no position of its own; it goes by the selected item, so the case's
            // position is not used on this path.
            ASSERT_TRUE(fixture.tree.editor().selectItem(target.getId()));
            // The clipboard takes ownership of the data, hence the release().
            QApplication::clipboard()->setMimeData(CScriptTreeView::createMimeData(data).release());
            EXPECT_TRUE(fixture.tree.runCommand(itemcommands::EDIT_PASTE));
        } else {
            dropOn(fixture.tree, fixture.node(target), c.position, data);
        }
        EXPECT_EQ(receiver.getSubItems().size(), children + c.received) << fixture.outline();
        // The closing bracket matters. An assertion that took in two checks now has three, so its
        // text goes on with another check where this pattern ends; only an assertion inserted
        // whole, with exactly two checks, would match.
        EXPECT_EQ(fixture.outline().find("Assertion(ContentCheckItem()ContentCheckItem())"), std::string::npos)
            << "a dropped assertion is not inserted anywhere";
        EXPECT_EQ(fixture.document.getUndoStack().size(), undos + 1) << "one undo record";
        env.frame->runCommand(commands::EDIT_UNDO);
        EXPECT_EQ(fixture.outline(), before) << "undo restores the script";
    }
}

// A download handler's node says what it does with the file and shows its own image; dropped
// onto a step it is refused there, onto a request it goes below it. A form value's node shows how
// its name is matched and which of several fields of that name it fills.
TEST(TreeItemMenus, DownloadHandlersAndFormValuesShowWhatTheyDo)
{
    FrameEnvironment env;
    env.frame->show();
    Fixture fixture(env);
    // Each call writes a fresh handler and drops it on the lower edge of the target's node. The
    // flag is what the drop event must report.
    const auto dropOnto = [&](ScriptItem& target, bool accepted) {
        const std::vector<std::unique_ptr<ScriptItem>> dropped = one(fixture, "DownloadHandlerItem");
        const ScriptItemData data { writeScriptItems({ dropped.front().get() }), L"dropped" };
        fixture.tree.onViewHint(15, nullptr);
        dropOn(fixture.tree, fixture.node(target), DropPosition::After, data, accepted);
    };
    const std::size_t inStep = fixture.holder->getSubItems().size();
    dropOnto(*fixture.holder, false);
    EXPECT_EQ(fixture.holder->getSubItems().size(), inStep) << fixture.outline();
    EXPECT_EQ(fixture.outline().find("Step(DownloadHandlerItem"), std::string::npos) << fixture.outline();
    const std::size_t inRequest = fixture.request->getSubItems().size();
    dropOnto(*fixture.request, true);
    ASSERT_EQ(fixture.request->getSubItems().size(), inRequest + 1) << fixture.outline();
    // The drop makes a new item from the data, so the handler in the script is found by its type;
    // the request held none before.
    DownloadHandlerItem* dropped = nullptr;
    for (const auto& child : fixture.request->getSubItems())
        if (auto* found = dynamic_cast<DownloadHandlerItem*>(child.get()))
            dropped = found;
    ASSERT_NE(dropped, nullptr) << fixture.outline();
    DownloadHandlerItem& handler = *dropped;

    auto& value = static_cast<FormValue&>(fixture.show("FormValue"));
    value.setName(L"user");
    value.setValue(L"alice");
    // Applies the change, marks the item as modified, and only then asks for the node, which
    // refreshes the tree. Text and image are read from the model afterwards, so they reflect the
    // change and not the state before it.
    const auto shown = [&](ScriptItem& item, const std::function<void()>& change) {
        change();
        item.setModified(item.getId());
        const QModelIndex index = fixture.tree.treeModel().indexOf(fixture.node(item));
        return std::pair(
            index.data(Qt::DisplayRole).toString().toStdWString(), index.data(ScriptTreeModel::ImageRole).toInt());
    };
    using Node = std::pair<std::wstring, int>;
    struct Case {
        const char* name;
        ScriptItem& item;
        std::function<void()> change;
        Node node;
    };
    // The cases build on one another and must stay in this order, since nothing is reset between
    // them. "second field of the name" still shows "~" because the case before it turned the
    // expression on, and the last case takes back both settings to reach the first label again.
    const Case cases[] = {
        { "download", handler, [] {}, { L"Download", 87 } },
        { "download and open", handler, [&] { handler.setOpenAction(DownloadHandlerItem::OPEN_ACTION_EXTERNAL); },
            { L"Download and Open", 87 } },
        { "download and load, location not shown", handler,
            [&] {
                // The location is set together with the action so that the expected label proves
                // it is left out of the node's text.
                handler.setOpenAction(DownloadHandlerItem::OPEN_ACTION_INTERNAL);
                handler.setLocation(L"/tmp/files");
            },
            { L"Download and Load in Browser", 87 } },
        { "cancel", handler, [&] { handler.setResponseType(DownloadHandlerItem::RESPONSE_TYPE_CANCEL); },
            { L"Cancel Download", 87 } },
        { "form value", value, [] {}, { L"user=alice", 37 } },
        { "form value by expression", value, [&] { value.setUseRegex(true); }, { L"user ~ alice", 37 } },
        { "second field of the name", value, [&] { value.setIndex(2); }, { L"user ~ alice (index=2)", 37 } },
        { "index back to the first", value,
            [&] {
                value.setUseRegex(false);
                value.setIndex(0);
            },
            { L"user=alice", 37 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.item, c.change), c.node);
    }
}

// A form part dropped into a request that is not multipart makes it one.
TEST(TreeItemMenus, FormPartDroppedIntoARequestMakesItMultipart)
{
    FrameEnvironment env;
    env.frame->show();
    Fixture fixture(env);
    auto& request = static_cast<Request&>(*fixture.request);
    // The existing type is spelled in lower case on purpose of the comparison below: it has to be
    // recognised regardless of case and replaced in its place, not joined by a second Content-Type
    // line, while the Referer line stays as it is.
    request.setHeaders(L"Referer: http://a/\r\ncontent-type: application/x-www-form-urlencoded");
    std::vector<std::unique_ptr<ScriptItem>> dropped = one(fixture, "FormPartItem");
    const ScriptItemData data { writeScriptItems({ dropped.front().get() }), L"part" };
    // The part is dropped beside the parameter, not onto the request, so this also covers the way
    // by which a sibling's node hands the item up to its parent.
    dropOn(fixture.tree, fixture.node(*fixture.parameter), DropPosition::After, data);
    EXPECT_TRUE(request.isMultipart());
    EXPECT_EQ(request.getHeaders(),
        L"Referer: http://a/\r\nContent-Type: multipart/form-data; boundary=ostrelboundary000001");
    EXPECT_EQ(request.getMultipartBoundary(), L"ostrelboundary000001");
}

// "~" typed on an assertion or a check inverts; Ctrl+Shift+D opens the documentation sheet.
TEST(TreeItemMenus, TypedKeysReachTheSelectedHandler)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.show();
    frame.activateWindow();
    // Keyboard focus takes effect only in the active window, and activation comes from the window
    // system with a delay, so the test waits for it before any key is typed.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &frame; }, 5s));
    ModalCloser closer;
    Fixture fixture(env);
    auto checkType = [&] { return static_cast<ContentCheckItem&>(*fixture.check).getType(); };
    const std::int16_t original = checkType();
    // Both rounds work on the same check. On the assertion "~" inverts the check below it, and on
    // the check itself it inverts it back, which is why the type ends where it began.
    for (ScriptItem* selected : { fixture.assertion, fixture.check }) {
        ASSERT_TRUE(fixture.tree.editor().selectItem(selected->getId()));
        fixture.tree.setFocus();
        const std::int16_t before = checkType();
        QTest::keyClicks(&fixture.tree, QStringLiteral("~"));
        EXPECT_NE(checkType(), before) << "~ on " << selected->getRuntimeClass().name;
        // The type is compared with the value from before "~": had "a" inverted the check as well,
        // it would be back at that value and this would fail.
        QTest::keyClicks(&fixture.tree, QStringLiteral("a"));
        EXPECT_NE(checkType(), before) << "other characters do nothing";
    }
    EXPECT_EQ(checkType(), original) << "inverted twice";

    ASSERT_TRUE(fixture.tree.editor().selectItem(fixture.holder->getId()));
    fixture.tree.setFocus();
    // Captions of earlier dialogs are dropped, so that the first one found below is the sheet
    // opened by this key.
    closer.captions.clear();
    QTest::keyClick(&fixture.tree, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return !closer.captions.empty(); }, 5s));
    // The caption carries the id of the selected item, which proves that the key reached the step:
    // for id 7 it reads "Documentation for Item (Id=7)".
    EXPECT_EQ(closer.captions.front(),
        QString::fromStdWString(L"Documentation for Item (Id=" + std::to_wstring(fixture.holder->getId()) + L")"));
}

// "Invert Checks" turns round every check it is offered for: under one assertion a content and a
// colour check flip together, from the popup menu and from "~", and their nodes say so.
TEST(TreeItemMenus, InvertChecksTurnsContentAndColourChecksAlike)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &frame; }, 5s));
    Fixture fixture(env);
    auto& content = static_cast<ContentCheckItem&>(*fixture.check);
    content.setPattern(L"Welcome");
    content.setType(ContentCheckItem::TYPE_CONTAINS);
    // Placed under the same assertion as the content check, so that one command has two checks of
    // different classes to turn round.
    auto& colour = static_cast<BitmapCheckItem&>(*fixture.add(*fixture.assertion, "BitmapCheckItem"));
    // Only red is set. The expected "RGB(255,0,0)" therefore also relies on green and blue being 0
    // in a new check.
    colour.setR(255);
    colour.setX(10);
    colour.setY(20);
    fixture.tree.onViewHint(15, nullptr);
    const auto label = [&](const ScriptItem& item) {
        return fixture.tree.treeModel().indexOf(fixture.node(item)).data(Qt::DisplayRole).toString().toStdWString();
    };
    struct Case {
        const char* how;
        std::function<void()> invert;
        std::int16_t contentType;
        std::int32_t colourType;
        std::wstring contentLabel;
        std::wstring colourLabel;
    };
    // An ASSERT inside a lambda leaves only the lambda, so after a failure here the loop still
    // compares types and labels, which then fail too.
    const auto fromMenu = [&] {
        const std::unique_ptr<QMenu> menu = fixture.popup(*fixture.assertion);
        QAction* invert = menu ? findAction(*menu, AssertionHandler::COMMAND_INVERT_CHECKS) : nullptr;
        ASSERT_NE(invert, nullptr);
        ASSERT_TRUE(invert->isEnabled());
        invert->trigger();
    };
    const auto fromKey = [&] {
        ASSERT_TRUE(fixture.tree.editor().selectItem(fixture.assertion->getId()));
        fixture.tree.setFocus();
        QTest::keyClicks(&fixture.tree, QStringLiteral("~"));
    };
    // The second case starts from what the first one left: the menu turns both checks to their
    // "not" form and the key turns them back. Run in another order, the expected values would not
    // fit.
    const Case cases[] = {
        { "popup menu", fromMenu, ContentCheckItem::TYPE_NOT_CONTAINS, BitmapCheckItem::TYPE_NOT_FOUND,
            L"Check for no text \"Welcome\"", L"Check Color RGB(255,0,0) Not at 10,20" },
        { "~ key", fromKey, ContentCheckItem::TYPE_CONTAINS, BitmapCheckItem::TYPE_FOUND, L"Check for text \"Welcome\"",
            L"Check Color RGB(255,0,0) at 10,20" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        c.invert();
        EXPECT_EQ(content.getType(), c.contentType);
        EXPECT_EQ(colour.getType(), c.colourType);
        EXPECT_EQ(label(content), c.contentLabel);
        EXPECT_EQ(label(colour), c.colourLabel);
    }
}

// "Save Data ..." of a thread item: a column per playable item of the first snapshot (named by
// its request label, quoted when it holds a comma), a line per snapshot with the average times.
TEST(TreeItemMenus, ThreadItemHistoryIsWrittenAsCsv)
{
    FrameEnvironment env;
    Fixture fixture(env);
    auto& thread = static_cast<ThreadItem&>(*fixture.thread);
    ScriptItem& request = *fixture.add(thread, "Request");
    static_cast<Request&>(request).setLabel(L"log in, then out");
    fixture.tree.onViewHint(15, nullptr);
    // Each pass appends one snapshot. A summary with a single play has that play's time as its
    // average, so the expected figures follow directly: 120.4 is written as 120 and 80.0 as 80.
    for (const double time : { 120.4, 80.0 }) {
        auto entry = std::make_shared<HistoryEntry>();
        // The time is derived from the number of snapshots already stored, giving 1000 for the
        // first and 1005 for the second, so the entries are in ascending order.
        entry->time = 1000 + static_cast<std::int64_t>(thread.getHistory().size()) * 5;
        auto summary = std::make_shared<Summary>();
        summary->played(time, true);
        entry->summaries[request.getId()] = summary;
        // The thread item has a summary of its own in the snapshot, yet the expected heading names
        // only the request: the thread item gets no column.
        entry->summaries[thread.getId()] = std::make_shared<Summary>();
        thread.getHistory().push_back(entry);
    }
    auto* handler = dynamic_cast<ThreadItemHandler*>(fixture.document.getHandlerFactory()->getHandler(thread.getId()));
    ASSERT_NE(handler, nullptr);
    const std::string csv = handler->historyCsv();
    // The heading is cut off at the first line break and compared whole. For the data lines only
    // the end is checked, the comma, the average and the line break, so the form of the time
    // column is left open.
    const std::size_t firstLine = csv.find("\r\n");
    EXPECT_EQ(csv.substr(0, firstLine), "Time,\"log in, then out\"");
    EXPECT_NE(csv.find(",120\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",80\r\n"), std::string::npos) << csv;
}

// "Add as Variable" and "Add Linked Variable": the variable is named in its dialog, the value
// refers to it, and a linked one is referred to wherever the script holds the value.
TEST(TreeItemMenus, ParametersAndFormValuesMakeVariablesOfTheirValues)
{
    FrameEnvironment env;
    env.frame->show();
    struct Case {
        const char* name;
        const char* itemClass;
        unsigned command;
        std::wstring value; // the item's value before
        bool ok; // the dialog's answer
        std::wstring typedValue; // typed into the dialog's value (empty: left as offered)
        std::wstring itemAfter;
        std::wstring otherAfter; // another parameter that held the same value
    };
    // An empty value is a case of its own: the item is still given "${v}", but the other
    // parameter, empty too, keeps its empty value. With "carol" typed, the other parameter is
    // matched by the old value "alice" and linked as well, though the variable holds "carol".
    const Case cases[] = {
        { "add as variable", "Parameter", 32796, L"alice", true, L"", L"${v}", L"alice" },
        { "add as variable, cancelled", "Parameter", 32796, L"alice", false, L"", L"alice", L"alice" },
        { "linked", "Parameter", 32804, L"alice", true, L"", L"${v}", L"${v}" },
        { "linked with another value typed", "Parameter", 32804, L"alice", true, L"carol", L"${v}", L"${v}" },
        { "linked, empty value", "Parameter", 32804, L"", true, L"", L"${v}", L"" },
        { "linked, cancelled", "Parameter", 32804, L"alice", false, L"", L"alice", L"alice" },
        { "form value linked", "FormValue", 32996, L"alice", true, L"", L"${v}", L"${v}" },
        { "form value linked, empty value", "FormValue", 32996, L"", true, L"", L"${v}", L"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture(env);
        ScriptItem& item = fixture.show(c.itemClass);
        auto& other = static_cast<Parameter&>(*fixture.parameter);
        // The second holder of the same value shows the difference between the commands: plain
        // "add" leaves it alone and a linked variable replaces it. For a FormValue it even stands
        // in another branch of the script.
        other.setValue(c.value);
        if (auto* parameter = dynamic_cast<Parameter*>(&item))
            parameter->setValue(c.value);
        else
            static_cast<FormValue&>(item).setValue(c.value);
        const std::wstring host = static_cast<Request&>(*fixture.request).getHost(Request::Substitute::No);
        const std::unique_ptr<QMenu> menu = fixture.popup(item);
        std::vector<QString> offered;
        // Set up before the command is triggered, since the trigger does not return while the
        // dialog is open. The callback uses the case and "offered" by reference; both live until
        // the trigger is over.
        whenModalShown([&](QWidget& modal) {
            auto* dialog = qobject_cast<VariablePropertiesDlg*>(&modal);
            if (!dialog) {
                // A dialog of another kind is closed so that the command can finish. "offered"
                // then stays empty, and the size check after the trigger reports it.
                modal.close();
                return;
            }
            // Name and value are read before anything is typed, so they are what the dialog itself
            // proposed.
            offered = { dialog->nameEdit()->text(), dialog->valueEdit()->text() };
            dialog->nameEdit()->setText(QStringLiteral("v"));
            if (!c.typedValue.empty())
                dialog->valueEdit()->setText(QString::fromStdWString(c.typedValue));
            if (c.ok)
                dialog->accept();
            else
                dialog->reject();
        });
        findAction(*menu, c.command)->trigger();
        ASSERT_EQ(offered.size(), 2U) << "the variable's dialog was shown";
        EXPECT_EQ(offered[1].toStdWString(), c.value) << "offered with the item's value";
        const std::wstring itemValue = dynamic_cast<Parameter*>(&item) ? static_cast<Parameter&>(item).getValue()
                                                                       : static_cast<FormValue&>(item).getValue();
        EXPECT_EQ(itemValue, c.itemAfter);
        EXPECT_EQ(other.getValue(), c.otherAfter);
        EXPECT_EQ(static_cast<Request&>(*fixture.request).getHost(Request::Substitute::No), host)
            << "a request is linked only where its host holds the value";
        const std::shared_ptr<Variable> variable = fixture.document.getVariable(L"v");
        // Checks both answers at once: accepted, the variable must exist; cancelled, it must not.
        ASSERT_EQ(variable != nullptr, c.ok);
        if (!variable)
            continue;
        EXPECT_EQ(variable->getValue(), c.typedValue.empty() ? c.value : c.typedValue);
        // Only 32796 makes a variable that is not linked; 32804 and 32996 both set the automatic
        // link.
        EXPECT_EQ(variable->getAutoLink(), c.command != 32796);
        // The fixture's constructor empties the script but does not remove variables, so "v" would
        // still be there in the next case and break the cancelled ones, which expect none.
        fixture.document.removeVariable(L"v");
    }
}
