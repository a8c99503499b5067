// The script tree view offscreen: a script shown with its handlers' texts, images and colours,
// following play and undo; popup menus and keys driven by the command tables; the clipboard and
// drops between two documents.
#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/items/http/RequestHandler.h"
#include "app/shell/DocumentCommands.h"
#include "app/shell/OstrelDoc.h"
#include "app/shell/SourceFinder.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemMenus.h"
#include "app/tree/StepHandler.h"
#include "core/browser/Response.h"
#include "core/engine/ResponsesItem.h"
#include "core/engine/ScriptEngine.h"
#include "core/engine/Step.h"
#include "core/model/Undo.h"
#include "ui/tree/ScriptTreeModel.h"
#include "tests/support/TestSupport.h"
#include "ui/tree/ScriptTreeView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>

using namespace ostrel;

namespace {

QApplication& application()
{
    // QApplication keeps references to argc and argv, so they are static and live as long as it
    // does.
    static int argc = 1;
    static char name[] = "test_ui_tree";
    static char* argv[] = { name, nullptr };
    // Never destroyed: see the toolkit tests (Qt's input-device registry dies first at exit).
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A document with steps "A" (requests /a0 /a1 /a2, each with a parameter) and "B" (request
// /b0), shown in a tree view that follows the document's views updates.
struct ShownScript {
    // Builds the script first and the view last. The steps are made in the initialiser list, the
    // requests in the body, and the DOCUMENT_OPENED hint at the end makes the view show them all.
    ShownScript()
        : a(addStep(L"A"))
        , b(addStep(L"B"))
    {
        // Has to run before the view, which is a widget, is made.
        application();
        document.getEngine().reset(&document);
        for (int i = 0; i < 3; ++i)
            as.push_back(&addRequest(a, L"/a" + std::to_wstring(i)));
        bs.push_back(&addRequest(b, L"/b0"));
        view = std::make_unique<CScriptTreeView>(document);
        // Lets document.updateViews reach the view as a hint. The lambda holds this object's
        // address, so the object must stay where it was built.
        document.setViewsUpdater([this](long hint, Persistent* object) { view->onViewHint(hint, object); });
        view->resize(400, 600);
        view->show();
        view->onViewHint(hints::DOCUMENT_OPENED, nullptr);
    }
    ~ShownScript()
    {
        // The updater calls into the view, so it is taken away before the view goes. The view in
        // turn refers to the document and is destroyed ahead of it.
        document.setViewsUpdater({});
        view.reset();
    }
    Step& addStep(const wchar_t* name)
    {
        // The parent takes ownership and hands back the item, so the reference holds only as long
        // as the item stays in the script.
        return static_cast<Step&>(*document.getRoot().addItem(std::make_unique<Step>(&document, name)));
    }
    Request& addRequest(ScriptItem& parent, const std::wstring& path)
    {
        auto& request = static_cast<Request&>(*parent.addItem(std::make_unique<Request>(&document)));
        request.setPath(path);
        // This parameter gives every request a child, which the tests of closed nodes count on.
        request.addItem(std::make_unique<Parameter>(&document, L"n", path, true, 2));
        return request;
    }
    ScriptTreeModel& model() const { return view->treeModel(); }
    // Keys reach the tree's commands only in the active window's focused widget.
    void focus() const
    {
        view->activateWindow();
        // ASSERT_TRUE leaves only this function, not the calling test, and needs it to return
        // void.
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        view->setFocus();
    }
    // Null when the item has no node, which the tests use to see whether a node exists.
    TreeNode node(const ScriptItem& item) { return document.getHandlerFactory()->getTreeItemForId(item.getId()); }
    QModelIndex index(const ScriptItem& item) { return model().indexOf(node(item)); }
    QPoint lowerHalf(const ScriptItem& item)
    {
        // A point just above the row's lower edge. A drop there lands behind the item, as the drop
        // tests show with "/b0".
        const QRect rect = view->visualRect(index(item));
        return { rect.center().x(), rect.bottom() - 1 };
    }
    // The paths of the direct children that are requests, in script order. Other kinds of items
    // are passed over, so a test can compare the order of requests alone.
    static std::vector<std::wstring> paths(const ScriptItem& step)
    {
        std::vector<std::wstring> result;
        for (const auto& child : step.getSubItems())
            if (const auto* request = dynamic_cast<const Request*>(child.get()))
                result.push_back(request->getPath());
        return result;
    }
    QString text(const ScriptItem& item) { return model().data(index(item), Qt::DisplayRole).toString(); }

    // Must stay ahead of a and b: members are initialised in the order of their declaration, and
    // addStep already uses the document.
    COstrelDoc document;
    Step& a;
    Step& b;
    std::vector<Request*> as;
    std::vector<Request*> bs;
    std::unique_ptr<CScriptTreeView> view;
};

TEST(ScriptTreeView, ShowsTheScriptAndFollowsPlayChangesAndUndo)
{
    ShownScript shown;
    ScriptTreeModel& model = shown.model();
    ASSERT_EQ(model.rowCount({}), 2);
    EXPECT_EQ(shown.text(shown.a), QStringLiteral("A"));
    // Only the requests count here; their parameters are rows one level further down.
    EXPECT_EQ(model.rowCount(shown.index(shown.a)), 3);
    EXPECT_TRUE(shown.view->isExpanded(shown.index(shown.a))) << "top-level steps open";
    EXPECT_FALSE(model.data(shown.index(*shown.as[0]), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(model.data(shown.index(shown.a), ScriptTreeModel::ImageRole).toInt(), StepHandler::IMAGE_IDLE);

    // Play position and break points show at once.
    shown.document.getEngine().setPlayPosition(*shown.as[1]);
    // The engine's change reaches the model without a call of updateViews. The playing request
    // gets its image, and the step above it shows that a child is playing.
    EXPECT_EQ(model.data(shown.index(*shown.as[1]), ScriptTreeModel::ImageRole).toInt(), ItemHandler::PLAYING_IMAGE);
    EXPECT_EQ(model.data(shown.index(shown.a), ScriptTreeModel::ImageRole).toInt(), StepHandler::IMAGE_CHILD_PLAYING);
    shown.document.getEngine().setBreakPoint(shown.as[2]->getId());
    EXPECT_TRUE(model.data(shown.index(*shown.as[2]), ScriptTreeModel::BreakPointRole).toBool());

    // A change made elsewhere, announced with its item: label and colour follow.
    shown.as[0]->setDisabled(true);
    shown.as[0]->setItemName(L"first");
    // The hint carries the item, so its row is brought up to date. A name given to the item stands
    // in brackets ahead of the label, and a disabled item is drawn in grey.
    shown.document.updateViews(ItemHandler::HINT_ITEM_CHANGED, shown.as[0]);
    EXPECT_TRUE(shown.text(*shown.as[0]).startsWith(QStringLiteral("[first] ")));
    EXPECT_EQ(model.data(shown.index(*shown.as[0]), Qt::ForegroundRole).value<QColor>(), QColor(100, 100, 100));

    // Items added by play (or a worker's result drained here) appear with the next update.
    Request& added = shown.addRequest(shown.b, L"/b1");
    // The new request gets its node through this hint, and the row count of step "B" goes from 1
    // to 2.
    shown.document.updateViews(hints::ITEM_ADDED, &added);
    EXPECT_NE(shown.node(added), nullptr);
    EXPECT_EQ(model.rowCount(shown.index(shown.b)), 2);

    // Deleted by key, back by undo.
    shown.focus();
    shown.model().select(shown.node(*shown.as[2]));
    // The key goes through the view's command table, so the tree needs the focus and a selected
    // item first.
    QTest::keyClick(shown.view.get(), Qt::Key_Delete);
    EXPECT_EQ(model.rowCount(shown.index(shown.a)), 2);
    DocumentCommands commands(shown.document);
    ASSERT_TRUE(commands.onUndo());
    EXPECT_EQ(model.rowCount(shown.index(shown.a)), 3);
    // Undo puts the request back in its old place, not merely at some place in the step.
    EXPECT_EQ(ShownScript::paths(shown.a), (std::vector<std::wstring> { L"/a0", L"/a1", L"/a2" }));

    // An item destroyed without the tree's help takes its node and handler along at once.
    const long gone = shown.as[0]->getId();
    // removeItem hands over ownership, and reset destroys the item on the spot. The id was read
    // beforehand because the item cannot be asked for it any more.
    shown.a.removeItem(gone).reset();
    EXPECT_EQ(shown.document.getHandlerFactory()->getHandler(gone), nullptr);
    // No hint was sent in between: the destruction alone removed the row.
    EXPECT_EQ(model.rowCount(shown.index(shown.a)), 2);
}

TEST(ScriptTreeView, PopupMenuComesFromTheTablesAndItsDeleteIsUndoable)
{
    ShownScript shown;
    const TreeNode node = shown.node(*shown.as[1]);
    shown.model().select(node);
    const std::unique_ptr<QMenu> menu = shown.view->createPopupMenu(node);
    ASSERT_NE(menu, nullptr);
    // Keeps the menu's direct entries by command number. Separators and entries that open a
    // submenu are left out, as they stand for no command of their own.
    std::map<unsigned, QAction*> actions;
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && !action->menu())
            actions[action->data().toUInt()] = action;
    for (const unsigned id :
        { itemcommands::SAVE_AS_TOOL, itemcommands::CLEAR_RESPONSES, itemcommands::TOGGLE_BREAK_POINT,
            itemcommands::TOGGLE_DISABLED, itemcommands::DELETE_ITEM, itemcommands::PROPERTIES }) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(actions.contains(id));
    }
    // The entry's text follows the item's state: the request is enabled, so the command offers to
    // disable it.
    EXPECT_EQ(actions.at(itemcommands::TOGGLE_DISABLED)->text(), QStringLiteral("Disable"));

    actions.at(itemcommands::TOGGLE_BREAK_POINT)->trigger();
    // Triggering the menu's action runs the command at once, with no event loop in between.
    EXPECT_TRUE(shown.document.getEngine().isBreakPointSet(shown.as[1]->getId()));

    const long deleted = shown.as[1]->getId(); // the item object dies with the deletion
    const std::unique_ptr<QMenu> again = shown.view->createPopupMenu(node);
    // The menu outlives the deletion it triggers, since the pointer keeps it until the end of the
    // test.
    for (QAction* action : again->actions())
        if (action->data().toUInt() == itemcommands::DELETE_ITEM && !action->isSeparator())
            action->trigger();
    EXPECT_EQ(ShownScript::paths(shown.a), (std::vector<std::wstring> { L"/a0", L"/a2" }));
    ASSERT_EQ(shown.document.getUndoStack().size(), 1u) << "Delete from the menu is undoable like the key";
    DocumentCommands(shown.document).onUndo();
    EXPECT_EQ(ShownScript::paths(shown.a), (std::vector<std::wstring> { L"/a0", L"/a1", L"/a2" }));
    // The restored item keeps its old id, so it is looked up by that. The pointer in shown.as
    // belongs to the destroyed object and must not be used.
    ASSERT_NE(shown.document.getRoot().find(deleted), nullptr);
    EXPECT_NE(shown.node(*shown.document.getRoot().find(deleted)), nullptr);
}

// The action of the command in the menu or its submenus, or null.
QAction* findAction(const QMenu& menu, unsigned command)
{
    // Walks depth-first and answers the first match. An entry with a submenu is only entered, its
    // own data is not compared, and separators are skipped so that their data cannot pass for a
    // command.
    for (QAction* action : menu.actions()) {
        if (action->menu()) {
            if (QAction* found = findAction(*action->menu(), command))
                return found;
        } else if (!action->isSeparator() && action->data().toUInt() == command) {
            return action;
        }
    }
    return nullptr;
}

TEST(ScriptTreeView, MonitorFromTheMenuEndsRecordingAndTheNodeShowsTheMonitoredRequest)
{
    ShownScript shown;
    const test::TempDir folder;
    // The request's path is set to "/a0.html" below, which matches this file under the folder
    // given as document root.
    test::writeFileBytes(folder.file("a0.html"), "<html/>");
    SourceFinder::Prompts prompts;
    // Answers the finder's question for the document root, so no dialog has to be shown.
    prompts.documentRoot = [&folder] { return folder.path().wstring(); };
    SourceFinder finder(prompts);
    shown.document.sourceMonitors().setFinder(&finder);
    Request& request = *shown.as[0];
    request.setPath(L"/a0.html");
    // Asks the model anew on every call, so the same lambda serves before and after each change.
    const auto image = [&] { return shown.model().data(shown.index(request), ScriptTreeModel::ImageRole).toInt(); };
    ASSERT_EQ(image(), RequestHandler::IMAGE_REQUEST);
    // Builds a new menu each time, so its check mark shows the present state. The mark is read
    // before the action is triggered: the answer is the state before the command, false on the
    // first call and true on the second.
    const auto monitorEntry = [&] {
        const std::unique_ptr<QMenu> menu = shown.view->createPopupMenu(shown.node(request));
        QAction* monitor = findAction(*menu, RequestHandler::COMMAND_MONITOR);
        EXPECT_NE(monitor, nullptr);
        const bool checked = monitor && monitor->isChecked();
        if (monitor)
            monitor->trigger();
        return checked;
    };

    // Puts the engine into recording, so that the first trigger has something to end.
    shown.document.getEngine().getCurrentState().record();
    ASSERT_TRUE(shown.document.getEngine().isRecording());
    EXPECT_FALSE(monitorEntry());
    // Starting to monitor from the menu ends the recording as a side effect.
    EXPECT_FALSE(shown.document.getEngine().isRecording());
    EXPECT_TRUE(shown.document.sourceMonitors().isMonitored(request.getId()));
    EXPECT_EQ(image(), RequestHandler::IMAGE_MONITORED);

    EXPECT_TRUE(monitorEntry());
    // The same command is a switch: a second trigger stops the monitoring and the plain request
    // image returns.
    EXPECT_FALSE(shown.document.sourceMonitors().isMonitored(request.getId()));
    EXPECT_EQ(image(), RequestHandler::IMAGE_REQUEST);
    // The finder is a local declared after the document's owner and so is destroyed first. It is
    // taken out here so that the document keeps no pointer to it.
    shown.document.sourceMonitors().setFinder(nullptr);
}

TEST(ScriptTreeView, KeysRunTheirCommandsFromTheTable)
{
    ShownScript shown;
    shown.focus();
    shown.model().select(shown.node(*shown.as[0]));
    // Ctrl+Alt+B toggles the break point of the selected item.
    QTest::keyClick(shown.view.get(), Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(shown.document.getEngine().isBreakPointSet(shown.as[0]->getId()));
    QTest::keyClick(shown.view.get(), Qt::Key_Return, Qt::ShiftModifier);
    // Shift+Return makes the selected request the engine's current item.
    EXPECT_EQ(shown.document.getEngine().getCurrentPlayingItem(), shown.as[0]);
    // Collapsing a step is kept in the script.
    shown.view->collapse(shown.index(shown.a));
    // The property holds text: "2" for a closed step, "1" for an open one.
    EXPECT_EQ(shown.a.getProperty(L"expanded"), L"2");
    shown.view->expand(shown.index(shown.a));
    EXPECT_EQ(shown.a.getProperty(L"expanded"), L"1");
}

TEST(ScriptTreeView, CtrlClickGathersResponsesAndMarksOtherItems)
{
    ShownScript shown;
    // The container for responses sits below the request; the responses themselves go one level
    // deeper.
    auto& responses = static_cast<ResponsesItem&>(
        *shown.as[0]->addItem(std::make_unique<ResponsesItem>(&shown.document, ResponsesItem::TYPE_RESPONSES)));
    std::vector<ScriptItem*> recorded;
    for (const int ms : { 120, 250 })
        recorded.push_back(responses.addItem(std::make_unique<Response>(&shown.document, std::string("x"), ms)));
    shown.document.updateViews(hints::GENERAL_REFRESH, nullptr);
    // The order matters: the container's row can be opened only after its request is open.
    shown.view->expand(shown.index(*shown.as[0]));
    shown.view->expand(shown.index(responses));
    shown.document.updateViews(hints::GENERAL_REFRESH, nullptr);
    ASSERT_NE(shown.node(*recorded[1]), nullptr) << "responses show once their request is open";
    // Starts from a request in the other step, so the gathering below does not begin with a
    // response already selected.
    shown.model().select(shown.node(*shown.bs[0]));
    // The row is scrolled into view first, because visualRect gives viewport coordinates and a
    // click on a row outside the visible part would miss it. The click goes to the viewport, which
    // is where an item view receives the mouse.
    const auto ctrlClick = [&](const ScriptItem& item) {
        shown.view->scrollTo(shown.index(item));
        QTest::mouseClick(shown.view->viewport(), Qt::LeftButton, Qt::ControlModifier,
            shown.view->visualRect(shown.index(item)).center());
    };
    // The later response is clicked first, so the expected order can only come from the siblings'
    // order and not from the clicks.
    ctrlClick(*recorded[1]);
    ctrlClick(*recorded[0]);
    EXPECT_EQ(
        shown.view->editor().getMultiSelection(), (std::vector<long> { recorded[0]->getId(), recorded[1]->getId() }))
        << "kept after the button is released, in sibling order";
    // On a request the same click sets a mark in the document's selection, not in the
    // multi-selection. A marked item is drawn in grey, and a second click takes the mark away.
    ctrlClick(*shown.as[1]);
    EXPECT_TRUE(shown.document.selection().isSelected(shown.as[1]->getId()));
    EXPECT_EQ(shown.model().data(shown.index(*shown.as[1]), Qt::ForegroundRole).value<QColor>(), QColor(100, 100, 100));
    ctrlClick(*shown.as[1]);
    EXPECT_FALSE(shown.document.selection().isSelected(shown.as[1]->getId()));
}

// A request's recorded responses open from its node the first time the tester opens it, with no
// refresh in between: whether the container held them when its node was made, or got them later
// while its request was closed.
TEST(ScriptTreeView, RecordedResponsesOpenWhenTheirRequestIsFirstOpened)
{
    ShownScript shown;
    // With refreshBetween the view is refreshed once while the container is still empty; without
    // it, container and response are there before the first refresh.
    const auto record = [&](Request& request, bool refreshBetween) {
        auto& responses = static_cast<ResponsesItem&>(
            *request.addItem(std::make_unique<ResponsesItem>(&shown.document, ResponsesItem::TYPE_RESPONSES)));
        if (refreshBetween)
            shown.document.updateViews(hints::GENERAL_REFRESH, nullptr);
        ScriptItem* response = responses.addItem(std::make_unique<Response>(&shown.document, std::string("x"), 120));
        shown.document.updateViews(hints::GENERAL_REFRESH, nullptr);
        // Plain pointers suffice, as the script owns both items until the test ends.
        return std::pair<ResponsesItem*, ScriptItem*> { &responses, response };
    };
    for (const bool refreshBetween : { false, true }) {
        SCOPED_TRACE(refreshBetween ? "responses came after the container" : "container came with its response");
        // Each round takes a request of its own, so the first round's nodes cannot help the
        // second.
        Request& request = refreshBetween ? *shown.as[2] : *shown.as[1];
        const auto [responses, response] = record(request, refreshBetween);
        shown.view->expand(shown.index(request));
        ASSERT_TRUE(shown.index(*responses).isValid());
        // The container must offer to open before its response has a node, otherwise the tester
        // would have no way to reach it.
        EXPECT_TRUE(shown.model().hasChildren(shown.index(*responses))) << "the container shows it can be opened";
        shown.view->expand(shown.index(*responses));
        EXPECT_NE(shown.node(*response), nullptr) << "its response's node is there once it is opened";
    }
}

TEST(ScriptTreeView, ClipboardCarriesItemsBetweenTwoDocuments)
{
    ShownScript source;
    ShownScript target;
    source.focus();
    source.model().select(source.node(*source.as[0]));
    // Extends the selection from "/a0" to "/a1", so that two items are copied.
    QTest::keyClick(source.view.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(source.view.get(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    // The clipboard carries the items under the program's own type and, beside that, a plain text.
    ASSERT_TRUE(mime->hasFormat(QString::fromLatin1(SCRIPT_ITEM_MIME_TYPE.data())));
    EXPECT_FALSE(mime->text().isEmpty());

    target.focus();
    target.model().select(target.node(*target.bs[0]));
    QTest::keyClick(target.view.get(), Qt::Key_V, Qt::ControlModifier);
    // With "/b0" selected, the pasted requests become its siblings: they follow it in their old
    // order.
    EXPECT_EQ(ShownScript::paths(target.b), (std::vector<std::wstring> { L"/b0", L"/a0", L"/a1" }));
    EXPECT_EQ(target.model().rowCount(target.index(target.b)), 3);

    // A payload from another program under our type is refused without harm.
    auto foreign = std::make_unique<QMimeData>();
    foreign->setData(QString::fromLatin1(SCRIPT_ITEM_MIME_TYPE.data()), QByteArray("not an archive"));
    // The clipboard takes ownership of the data, hence release.
    QApplication::clipboard()->setMimeData(foreign.release());
    QTest::keyClick(target.view.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ShownScript::paths(target.b), (std::vector<std::wstring> { L"/b0", L"/a0", L"/a1" }));
    // Still one entry, from the first paste: the refused one left nothing to undo.
    EXPECT_EQ(target.document.getUndoStack().size(), 1u);
}

TEST(ScriptTreeView, DropFromAnotherDocumentMovesTheItemsAndEachSideUndoesItsOwnPart)
{
    ShownScript source;
    ShownScript target;
    source.model().select(source.node(*source.as[0]));
    // No real drag runs here. The test plays both sides itself: it takes the data from the source,
    // sends the enter, move and drop events to the target, and finally tells the source how the
    // drop ended.
    const std::optional<ScriptItemData> data = source.view->editor().beginDrag(source.node(*source.as[0]));
    ASSERT_TRUE(data);
    const std::unique_ptr<QMimeData> mime = CScriptTreeView::createMimeData(*data);

    const QPoint point = target.lowerHalf(*target.bs[0]);
    QDragEnterEvent enter(point, Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // An item view receives its drag events through the viewport, so they are sent there.
    QApplication::sendEvent(target.view->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(point, Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.view->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(point, Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.view->viewport(), &drop);
    ASSERT_TRUE(drop.isAccepted());
    // The source offers both move and copy; without a modifier key the target settles on the move.
    EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
    // Passes the target's chosen action back to the source, whose step no longer holds "/a0"
    // afterwards.
    source.view->finishDrag(drop.dropAction());

    EXPECT_EQ(ShownScript::paths(target.b), (std::vector<std::wstring> { L"/b0", L"/a0" }));
    EXPECT_EQ(ShownScript::paths(source.a), (std::vector<std::wstring> { L"/a1", L"/a2" }));
    ASSERT_EQ(source.document.getUndoStack().size(), 1u);
    // The removal is an undo step of its own in the source document, not tied to another entry.
    EXPECT_FALSE(source.document.getUndoStack().back()->isChained());
    // The source undoes first, while the target still holds its "/a0": neither undo waits for the
    // other or touches the other document.
    DocumentCommands(source.document).onUndo();
    EXPECT_EQ(ShownScript::paths(source.a), (std::vector<std::wstring> { L"/a0", L"/a1", L"/a2" }));
    DocumentCommands(target.document).onUndo();
    EXPECT_EQ(ShownScript::paths(target.b), (std::vector<std::wstring> { L"/b0" }));

    // A request may not stand at the top level: dropped above a step, it is refused.
    const QPoint above = target.view->visualRect(target.index(target.b)).topLeft() + QPoint(5, 1);
    QDropEvent refused(above, Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.view->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_EQ(target.document.getRoot().getChildCount(), 2u);
}

// A closed node shows that it opens before its children have nodes; they come when it opens.
TEST(ScriptTreeView, ClosedNodesOpenWithTheirChildren)
{
    ShownScript shown;
    ScriptTreeModel& model = shown.model();
    // The model says that there are children while it still counts 0 rows; only expanding makes
    // the row for the parameter.
    EXPECT_TRUE(model.hasChildren(shown.index(*shown.as[0])));
    EXPECT_EQ(model.rowCount(shown.index(*shown.as[0])), 0);
    shown.view->expand(shown.index(*shown.as[0]));
    EXPECT_EQ(model.rowCount(shown.index(*shown.as[0])), 1);
    EXPECT_NE(shown.node(*shown.as[0]->getSubItems().front()), nullptr);
}

// A toolbox entry dragged in lands where the tree's rules allow, and one Undo takes it away.
TEST(ScriptTreeView, ToolboxEntriesDropWhereTheRulesAllow)
{
    ShownScript shown;
    ScriptTreeModel& model = shown.model();
    QMimeData mime;
    // The payload is the class name of the item to be made.
    mime.setData(QString::fromLatin1(TOOLBOX_ITEM_MIME_TYPE.data(), TOOLBOX_ITEM_MIME_TYPE.size()), "Timer");
    const QPoint point = shown.lowerHalf(*shown.bs[0]);
    QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shown.view->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shown.view->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shown.view->viewport(), &drop);
    ASSERT_TRUE(drop.isAccepted());
    ASSERT_EQ(shown.b.getChildCount(), 2u);
    // Dropped on the lower half of "/b0", the new item stands behind it, at index 1.
    const ScriptItem& timer = *shown.b.getSubItems()[1];
    EXPECT_EQ(timer.getRuntimeClass().name, std::string_view("Timer"));
    // The new item is selected at once.
    EXPECT_EQ(model.getSelection(), shown.node(timer));
    ASSERT_TRUE(DocumentCommands(shown.document).onUndo());
    EXPECT_EQ(shown.b.getChildCount(), 1u);

    // A thread item may not stand at the top level: above a step it is refused.
    mime.setData(QString::fromLatin1(TOOLBOX_ITEM_MIME_TYPE.data(), TOOLBOX_ITEM_MIME_TYPE.size()), "ThreadItem");
    const QPoint above = shown.view->visualRect(shown.index(shown.b)).topLeft() + QPoint(5, 1);
    QDragMoveEvent refusedMove(above, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shown.view->viewport(), &refusedMove);
    // The refusal already shows while moving, before anything is dropped. The drop is sent all the
    // same, to see that it is checked on its own.
    EXPECT_FALSE(refusedMove.isAccepted());
    QDropEvent refused(above, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shown.view->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_EQ(shown.document.getRoot().getChildCount(), 2u);
}

} // namespace

// A step of many requests: the rows get their handlers as they are drawn. A request changed
// before its row was ever drawn shows as it is now, in its label and colour.
TEST(ScriptTreeView, RowsGetTheirHandlersWhenFirstDrawn)
{
    ShownScript shown;
    // Starts at 1 because "/b0" exists already: 299 more make 300.
    for (int i = 1; i < 300; ++i)
        shown.addRequest(shown.b, L"/b" + std::to_wstring(i));
    // The requests were added without a hint of their own, so the whole tree is shown anew.
    shown.view->onViewHint(hints::DOCUMENT_OPENED, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.view.get()));
    // Lets the pending paint events run, since drawing is what gives rows their handlers.
    QCoreApplication::processEvents();
    ScriptTreeModel& model = shown.model();
    ASSERT_EQ(model.rowCount(shown.index(shown.b)), 300);
    HandlerFactory& factory = *shown.document.getHandlerFactory();
    // A view 600 pixels high shows only a small part of the rows. The limit of 100 leaves room for
    // other row heights and still fails if all 300 got handlers.
    EXPECT_LT(factory.getHandlerCount(), 100u) << "only drawn rows have handlers";
    auto& last = static_cast<Request&>(*shown.b.getSubItems().back());
    // Confirms the starting point: without it the checks below could pass on a handler made
    // earlier.
    ASSERT_EQ(factory.findHandler(last.getId()), nullptr);

    // No hint follows these two changes. The label and the colour are right only if they are read
    // from the item when its handler is made.
    last.setPath(L"/changed");
    last.setDisabled(true);
    shown.view->scrollTo(shown.index(last));
    EXPECT_EQ(shown.text(last), QStringLiteral("/changed"));
    EXPECT_EQ(model.data(shown.index(last), Qt::ForegroundRole).value<QColor>(), QColor(100, 100, 100));
    EXPECT_NE(factory.findHandler(last.getId()), nullptr);
    EXPECT_EQ(model.data(shown.index(last), ScriptTreeModel::ImageRole).toInt(), RequestHandler::IMAGE_REQUEST);

    // The play position reaches a row never drawn.
    auto& middle = *shown.b.getSubItems()[200];
    // Again a row without a handler, so the playing image below cannot come from one that was
    // already listening.
    ASSERT_EQ(factory.findHandler(middle.getId()), nullptr);
    shown.document.getEngine().setPlayPosition(static_cast<Request&>(middle));
    EXPECT_EQ(model.data(shown.index(middle), ScriptTreeModel::ImageRole).toInt(), ItemHandler::PLAYING_IMAGE);
}
