// Custom tools through the real frame: script items dropped onto the toolbox lists become tools
// kept in the toolbox cache files of a private tools folder, their rows put Custom items into
// the script, the Custom items follow their tool, and the lists' popup menus act on each kind
// of row.
#include "ui/shell/MainFrame.h"

#include "app/shell/DocumentFile.h"
#include "app/shell/DocumentToolboxes.h"
#include "app/shell/TreeWalk.h"
#include "app/toolbox/ToolFiles.h"
#include "app/tree/CustomHandler.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/SaveAsTool.h"
#include "app/tree/ScriptItemData.h"
#include "core/engine/Custom.h"
#include "core/engine/Step.h"
#include "core/model/MiscFolders.h"
#include "ui/items/CustomPropertiesDlg.h"
#include "ui/items/QtPropertySheetHost.h"
#include "ui/items/QtSaveToolHost.h"
#include "ui/shell/CommandTable.h"
#include "ui/toolbox/ToolListView.h"
#include "ui/toolkit/CDlgItemResizer.h"
#include "ui/tree/DocumentTreeHost.h"
#include "ui/toolkit/CResizablePropertySheet.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"

#include "tests/support/LogCapture.h"
#include "tests/support/ScopedDataHome.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <fstream>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

std::filesystem::path toolsFolder() { return std::filesystem::path(toUtf8(MiscUtils::getDefaultToolsPath())); }

struct CustomToolsFixture {
    CustomToolsFixture()
    {
        std::filesystem::create_directories(toolsFolder());
        {
            COstrelDoc document;
            document.file().onNewDocument();
            Step step(&document, L"Log in");
            static_cast<void>(step.addItem(std::make_unique<Request>(&document)));
            writeToolFile(step, toolsFolder() / "login.oxt", L"Login Steps");
        }
        script = writeRequestScript(env.folder.file("script.ox"), L"127.0.0.1", L"/a", 2);
        start();
    }

    void start()
    {
        if (env.frame == nullptr)
            env.makeFrame();
        auto* sheets = dynamic_cast<QtPropertySheetHost*>(tree().host().getSheetHost());
        sheets->setRunner([](CResizablePropertySheet&) { return int(QDialog::Accepted); });
        auto* saveTool = dynamic_cast<QtSaveToolHost*>(tree().host().getSaveToolHost());
        saveTool->setAsker([this](const QString&) { return answer; });
        EXPECT_TRUE(env.frame->openDocument(script.wstring()));
        for (ToolListView* list : { &tools(), &checks() })
            list->setSheetRunner([this](CResizablePropertySheet& sheet) { return nameInSheet(sheet); });
    }
    void restart()
    {
        env.makeFrame();
        start();
    }

    // The sheet shown, the name typed into it, OK pressed (or Cancel when no name is set).
    int nameInSheet(CResizablePropertySheet& sheet)
    {
        sheet.show();
        QCoreApplication::processEvents();
        lastSheetTexts.clear();
        for (const QLabel* label : sheet.findChildren<QLabel*>())
            lastSheetTexts.push_back(label->text().toStdWString());
        ++sheetsShown;
        if (!typedName) {
            sheet.reject();
            return sheet.result();
        }
        auto* name = sheet.findChild<QLineEdit*>(idcName(CustomPropertiesDlg::NAME_ID));
        EXPECT_NE(name, nullptr);
        EXPECT_EQ(sheet.findChild<QLineEdit*>(idcName(CustomPropertiesDlg::TOOLBOX_NAME_ID)), nullptr);
        if (name)
            name->setText(QString::fromStdWString(*typedName));
        sheet.accept();
        return sheet.result();
    }

    CScriptTreeView& tree() { return env.frame->scriptTree(); }
    COstrelDoc& document() { return env.frame->document(); }
    ToolListView& tools() { return *env.frame->findChild<ToolListView*>(QStringLiteral("ToolList")); }
    ToolListView& checks() { return *env.frame->findChild<ToolListView*>(QStringLiteral("CheckList")); }
    Step& step() { return static_cast<Step&>(*document().getRoot().getSubItems().front()); }

    // The item dragged from the tree and dropped onto the list; whether the list took it.
    bool dropOnList(ToolListView& list, const std::vector<ScriptItem*>& items)
    {
        QMimeData data;
        const std::vector<std::uint8_t> bytes = writeScriptItems(items);
        data.setData(QString::fromLatin1(SCRIPT_ITEM_MIME_TYPE.data()),
            QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
        const QPoint at = list.viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(list.viewport(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(list.viewport(), &drop);
        return drop.isAccepted();
    }

    // The row's item added after the tree's selection.
    Custom* addRow(ToolListView& list, const std::wstring& row)
    {
        EXPECT_TRUE(tree().editor().selectItem(step().getSubItems().back()->getId()));
        const int at = list.rowOf(row);
        EXPECT_GE(at, 0);
        if (at < 0 || !list.addToScript(at))
            return nullptr;
        return dynamic_cast<Custom*>(step().getSubItems().back().get());
    }

    std::vector<Custom*> customsInStep()
    {
        std::vector<Custom*> found;
        for (const auto& child : step().getSubItems())
            if (auto* custom = dynamic_cast<Custom*>(child.get()))
                found.push_back(custom);
        return found;
    }

    // The popup menu's entries of the row: text and whether it is enabled.
    std::vector<std::pair<std::wstring, bool>> menuOf(ToolListView& list, const std::wstring& row)
    {
        std::vector<std::pair<std::wstring, bool>> entries;
        const std::unique_ptr<QMenu> menu = list.createPopupMenu(list.rowOf(row));
        if (menu)
            for (const QAction* action : menu->actions())
                if (!action->isSeparator())
                    entries.emplace_back(action->text().toStdWString(), action->isEnabled());
        return entries;
    }

    ScopedDataHome home;
    FrameEnvironment env;
    std::filesystem::path script;
    std::optional<std::wstring> typedName;
    std::vector<std::wstring> lastSheetTexts;
    int sheetsShown = 0;
    bool answer = true;
};

} // namespace

TEST(CustomTools, AnItemDroppedOnTheListBecomesAToolThatPlacesCustomItemsAndSurvivesARestart)
{
    CustomToolsFixture f;
    ScriptItem& request = *f.step().getSubItems().front();

    // Cancelling the name sheet makes no tool.
    EXPECT_TRUE(f.dropOnList(f.tools(), { &request }));
    EXPECT_EQ(f.sheetsShown, 1);
    EXPECT_TRUE(f.document().toolboxes().getTools().empty());
    EXPECT_FALSE(std::filesystem::exists(DocumentToolboxes::cacheFile(ToolboxKind::Tool)));

    // Named "Home Page": listed after the built-in rows and before the tool files, and kept in the
    // cache file; only the first of two dropped items is used.
    f.typedName = L"Home Page";
    EXPECT_TRUE(f.dropOnList(f.tools(), { &request, f.step().getSubItems().back().get() }));
    const int row = f.tools().rowOf(L"Home Page");
    ASSERT_GE(row, 0);
    EXPECT_LT(row, f.tools().rowOf(L"Login Steps"));
    EXPECT_GT(row, f.tools().rowOf(L"Manual Review"));
    ASSERT_EQ(f.document().toolboxes().getTools().size(), 1U);
    EXPECT_EQ(f.document().toolboxes().getTools().front()->getChildCount(), 1U);
    EXPECT_TRUE(std::filesystem::exists(DocumentToolboxes::cacheFile(ToolboxKind::Tool)));
    EXPECT_TRUE(f.document().toolboxes().getChecks().empty());

    // Its row puts a Custom item into the script: named, holding a copy of the request, its
    // content hidden until "Expand"; one Undo takes it away.
    const std::size_t before = f.step().getChildCount();
    Custom* custom = f.addRow(f.tools(), L"Home Page");
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->getName(), L"Home Page");
    EXPECT_EQ(custom->getToolboxName(), L"Home Page");
    ASSERT_EQ(custom->getChildCount(), 1U);
    EXPECT_NE(custom->getSubItems().front()->getId(), request.getId());
    const TreeNode node = f.document().getHandlerFactory()->revealTreeItem(custom->getId());
    const auto shownChildren = [&] {
        const QModelIndex index
            = f.tree().treeModel().indexOf(f.document().getHandlerFactory()->revealTreeItem(custom->getId()));
        f.tree().expand(index);
        QCoreApplication::processEvents();
        return f.tree().treeModel().rowCount(index);
    };
    EXPECT_NE(node, nullptr);
    EXPECT_EQ(shownChildren(), 0);
    ASSERT_TRUE(f.tree().editor().selectItem(custom->getId()));
    EXPECT_TRUE(f.tree().runCommand(CustomHandler::COMMAND_EXPAND));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownChildren(), 1);
    f.env.frame->runCommand(commands::EDIT_UNDO);
    EXPECT_EQ(f.step().getChildCount(), before);

    // The next start reads the tool from the cache file.
    f.restart();
    EXPECT_GE(f.tools().rowOf(L"Home Page"), 0);
    Custom* again = f.addRow(f.tools(), L"Home Page");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getChildCount(), 1U);

    // A check dropped on the Checks list goes to the check toolbox.
    f.typedName = L"My Check";
    EXPECT_TRUE(f.dropOnList(f.checks(), { &f.step() }));
    EXPECT_GE(f.checks().rowOf(L"My Check"), 0);
    EXPECT_EQ(f.tools().rowOf(L"My Check"), -1);
    EXPECT_TRUE(std::filesystem::exists(DocumentToolboxes::cacheFile(ToolboxKind::Check)));
}

TEST(CustomTools, CustomItemsFollowTheirToolWhenItIsReplacedUpdatedOrLost)
{
    CustomToolsFixture f;
    f.typedName = L"Shared";
    ASSERT_TRUE(f.dropOnList(f.tools(), { f.step().getSubItems().front().get() }));
    Custom* first = f.addRow(f.tools(), L"Shared");
    Custom* second = f.addRow(f.tools(), L"Shared");
    ASSERT_TRUE(first && second);
    const long firstId = first->getId();
    const long secondId = second->getId();
    const auto contentClass = [&](long id) {
        auto* item = dynamic_cast<Custom*>(f.document().getRoot().find(id));
        return item && item->getChildCount() == 1 ? std::string(item->getSubItems().front()->getRuntimeClass().name)
                                                  : std::string();
    };
    EXPECT_EQ(contentClass(firstId), "Request");

    // A step dropped under the same name, confirmed: the tool's content is replaced in place and
    // both Custom items take it; the cache file holds it at once.
    ScriptItem* other = f.document().getRoot().addItem(std::make_unique<Step>(&f.document(), L"Other"));
    f.env.messages->shown.clear();
    ASSERT_TRUE(f.dropOnList(f.tools(), { other }));
    ASSERT_EQ(f.env.messages->shown.size(), 1U);
    EXPECT_EQ(f.env.messages->shown.front(), std::wstring(ToolListView::REPLACE_QUESTION));
    EXPECT_EQ(f.document().toolboxes().getTools().size(), 1U);
    EXPECT_EQ(contentClass(firstId), "Step");
    EXPECT_EQ(contentClass(secondId), "Step");
    {
        COstrelDoc reader;
        ASSERT_EQ(reader.toolboxes().getTools().size(), 1U);
        ASSERT_EQ(reader.toolboxes().getTools().front()->getChildCount(), 1U);
        EXPECT_EQ(
            std::string(reader.toolboxes().getTools().front()->getSubItems().front()->getRuntimeClass().name), "Step");
    }

    // "Update Toolbox" on the first, after its content changed: the other follows. Refused, nothing moves.
    auto* firstItem = dynamic_cast<Custom*>(f.document().getRoot().find(firstId));
    firstItem->clear();
    static_cast<void>(firstItem->addItem(std::make_unique<Request>(&f.document())));
    ASSERT_TRUE(f.tree().editor().selectItem(firstId));
    f.answer = false;
    EXPECT_TRUE(f.tree().runCommand(CustomHandler::COMMAND_UPDATE_TOOLBOX));
    EXPECT_EQ(contentClass(secondId), "Step");
    f.answer = true;
    EXPECT_TRUE(f.tree().runCommand(CustomHandler::COMMAND_UPDATE_TOOLBOX));
    EXPECT_EQ(contentClass(secondId), "Request");

    // Playing brings an item up to date with a newer tool first.
    Custom* tool = f.document().toolboxes().findTool(L"Shared");
    ASSERT_NE(tool, nullptr);
    tool->clear();
    static_cast<void>(tool->addItem(Custom::detachedCopy(*other)));
    tool->setModifiedTimeStamp(tool->getModifiedTimeStamp() + 10);
    auto* secondItem = dynamic_cast<Custom*>(f.document().getRoot().find(secondId));
    EXPECT_TRUE(secondItem->execute());
    EXPECT_EQ(contentClass(secondId), "Step");
    EXPECT_EQ(secondItem->getModifiedTimeStamp(), tool->getModifiedTimeStamp());

    // A tool whose content holds Custom items of itself, at any depth, is not copied into them:
    // each refresh would nest it one level deeper.
    const auto depth = [&](long id) {
        std::size_t items = 0;
        walkTree(*f.document().getRoot().find(id), [&](ScriptItem&) { ++items; });
        return items;
    };
    const std::size_t itemsBefore = depth(secondId);
    ASSERT_TRUE(f.dropOnList(f.tools(), { &f.step() }));
    f.document().toolboxes().refreshCustomItems();
    f.document().toolboxes().refreshCustomItems();
    EXPECT_EQ(depth(secondId), itemsBefore);
    EXPECT_EQ(contentClass(secondId), "Step");

    // The tool removed from the toolbox: the next play puts the item's copy back as the tool.
    f.document().toolboxes().removeTool(ToolboxKind::Tool, L"Shared");
    EXPECT_EQ(f.tools().rowOf(L"Shared"), -1);
    EXPECT_TRUE(secondItem->execute());
    ASSERT_NE(f.document().toolboxes().findTool(L"Shared"), nullptr);
    EXPECT_GE(f.tools().rowOf(L"Shared"), 0);
}

TEST(CustomTools, PopupMenusOfBuiltInToolFileAndCustomRowsAndWhatTheyDo)
{
    CustomToolsFixture f;
    f.typedName = L"Mine";
    ASSERT_TRUE(f.dropOnList(f.tools(), { f.step().getSubItems().front().get() }));
    using Entries = std::vector<std::pair<std::wstring, bool>>;
    EXPECT_EQ(f.menuOf(f.tools(), L"Timer"),
        (Entries { { L"Add to Script", true }, { L"&Delete", false }, { L"Properties", true } }));
    EXPECT_EQ(f.menuOf(f.tools(), L"Login Steps"),
        (Entries { { L"Add to Script", true }, { L"&Delete", true }, { L"Properties", false }, { L"Edit", true } }));
    EXPECT_EQ(f.menuOf(f.tools(), L"Mine"),
        (Entries { { L"Add to Script", true }, { L"&Delete", true }, { L"Properties", true } }));
    EXPECT_EQ(f.tools().createPopupMenu(-1), nullptr);

    // Edit opens the tool file; Properties of a custom tool renames it, with the last change shown.
    std::filesystem::path opened;
    f.tools().setFileOpener([&](const std::filesystem::path& file) { opened = file; });
    f.tools().onMenuCommand(f.tools().rowOf(L"Login Steps"), ToolListView::COMMAND_EDIT);
    EXPECT_EQ(opened, toolsFolder() / "login.oxt");
    f.typedName = L"Renamed";
    f.tools().onMenuCommand(f.tools().rowOf(L"Mine"), ToolListView::COMMAND_PROPERTIES);
    EXPECT_TRUE(std::ranges::any_of(
        f.lastSheetTexts, [](const std::wstring& text) { return text.starts_with(L"Last Updated:  "); }));
    EXPECT_EQ(f.tools().rowOf(L"Mine"), -1);
    ASSERT_GE(f.tools().rowOf(L"Renamed"), 0);
    EXPECT_EQ(COstrelDoc().toolboxes().getTools().front()->getToolboxName(), L"Renamed");

    // Properties of a built-in row save the type's defaults, which the next item of it carries.
    f.tools().onMenuCommand(f.tools().rowOf(L"Timer"), ToolListView::COMMAND_PROPERTIES);
    EXPECT_TRUE(std::filesystem::exists(toolsFolder() / "Defaults" / "Timer.oxt"));

    // Delete, confirmed: the custom tool leaves the toolbox and its file; a tool file is removed.
    f.tools().onMenuCommand(f.tools().rowOf(L"Renamed"), ToolListView::COMMAND_DELETE);
    EXPECT_EQ(f.tools().rowOf(L"Renamed"), -1);
    EXPECT_TRUE(COstrelDoc().toolboxes().getTools().empty());
    f.tools().onMenuCommand(f.tools().rowOf(L"Login Steps"), ToolListView::COMMAND_DELETE);
    EXPECT_FALSE(std::filesystem::exists(toolsFolder() / "login.oxt"));
    EXPECT_EQ(f.tools().rowOf(L"Login Steps"), -1);
    // A built-in row is never deleted.
    const std::size_t rows = f.tools().entries().size();
    f.tools().onMenuCommand(f.tools().rowOf(L"Timer"), ToolListView::COMMAND_DELETE);
    EXPECT_EQ(f.tools().entries().size(), rows);
}

TEST(CustomTools, ADamagedCacheFileIsReportedAndTheListsStillLoad)
{
    ScopedDataHome home;
    std::filesystem::create_directories(toolsFolder());
    std::ofstream(DocumentToolboxes::cacheFile(ToolboxKind::Tool), std::ios::binary) << "not an archive";
    COstrelDoc document;
    std::vector<std::wstring> reported;
    document.toolboxes().setErrorReporter([&](const std::wstring& message) { reported.push_back(message); });
    EXPECT_TRUE(document.toolboxes().getTools().empty());
    EXPECT_EQ(reported.size(), 1U);
    EXPECT_EQ(document.toolboxes().findTool(L"anything"), nullptr);
}

// A tool cache that an older version left in the installation folder is copied to the user's tools
// folder when that has none, with two log lines, and the Tools list shows its tools; a cache the
// user has already is never replaced by it.
TEST(CustomTools, ACacheLeftInTheInstallationFolderIsCopiedOnceToTheToolsFolder)
{
    for (const bool userHasOne : { false, true }) {
        SCOPED_TRACE(userHasOne ? "the tools folder has its own cache" : "the tools folder has none");
        CustomToolsFixture f;
        f.typedName = L"Old Tool";
        ASSERT_TRUE(f.dropOnList(f.tools(), { f.step().getSubItems().front().get() }));
        const std::filesystem::path cache = DocumentToolboxes::cacheFile(ToolboxKind::Tool);
        const std::filesystem::path installation = f.env.folder.path() / "installation";
        std::filesystem::create_directories(installation);
        std::filesystem::rename(cache, installation / "toolcache.olt");
        if (userHasOne) {
            f.typedName = L"Own Tool";
            f.document().toolboxes().forget();
            ASSERT_TRUE(f.dropOnList(f.tools(), { f.step().getSubItems().front().get() }));
        }
        MiscUtils::setInstallDirectory(installation.wstring());
        struct Restore {
            ~Restore() { MiscUtils::setInstallDirectory({}); }
        } restore;
        ASSERT_EQ(DocumentToolboxes::legacyCacheFile(ToolboxKind::Tool), installation / "toolcache.olt");
        const LogCapture log("COstrelDoc");
        f.restart();

        EXPECT_EQ(f.tools().rowOf(L"Old Tool") >= 0, !userHasOne);
        EXPECT_EQ(f.tools().rowOf(L"Own Tool") >= 0, userHasOne);
        EXPECT_TRUE(std::filesystem::exists(cache));
        EXPECT_TRUE(std::filesystem::exists(installation / "toolcache.olt")) << "the old file stays";
        const std::string found = "Found tool cache at legacy location " + (installation / "toolcache.olt").string()
            + " but not at default location " + cache.string() + " - copying file";
        EXPECT_EQ(log.text().find(found) != std::string::npos, !userHasOne) << log.text();
        // No check cache was left there: nothing is copied or reported for it.
        EXPECT_EQ(log.text().find("checkcache.olt"), std::string::npos);
        EXPECT_TRUE(f.env.messages->shown.empty());
    }

    // A copy that fails is logged with the system's error, and the list still loads: here the
    // user's cache is a link to nowhere, which cannot be read and is not replaced.
    CustomToolsFixture f;
    const std::filesystem::path installation = f.env.folder.path() / "installation2";
    std::filesystem::create_directories(installation);
    std::ofstream(installation / "toolcache.olt") << "x";
    const std::filesystem::path cache = DocumentToolboxes::cacheFile(ToolboxKind::Tool);
    std::filesystem::create_symlink(f.env.folder.path() / "nowhere" / "toolcache.olt", cache);
    MiscUtils::setInstallDirectory(installation.wstring());
    const LogCapture log("COstrelDoc");
    f.restart();
    MiscUtils::setInstallDirectory({});
    EXPECT_NE(log.text().find("Failed to copy tool cache from " + (installation / "toolcache.olt").string() + " to "
                  + cache.string() + ": Error 0x11"),
        std::string::npos)
        << log.text();
    EXPECT_TRUE(std::filesystem::is_symlink(cache));
    EXPECT_GE(f.tools().rowOf(L"Login Steps"), 0);
}
