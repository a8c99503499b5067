// The toolbox pages of the main window, driven through the real frame: the lists read real tool
// files from a private tools folder, rows reach the script tree by double-click and by drop with
// one undo record each, external items and plug-in tools take their part, and the references page
// lists, edits and links references.
#include "ui/shell/MainFrame.h"

#include "app/shell/DocumentFile.h"
#include "app/shell/DocumentHints.h"
#include "app/toolbox/ReferenceProviders.h"
#include "app/tree/CustomHandler.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemMenus.h"
#include "app/tree/SaveAsTool.h"
#include "app/tree/ToolImages.h"
#include "app/items/checks/ContentCheckItem.h"
#include "app/items/scripthost/WSHItem.h"
#include "core/engine/ExternalItem.h"
#include "core/engine/Step.h"
#include "core/model/Variable.h"
#include "core/engine/TestItem.h"
#include "core/model/ReferenceItem.h"
#include "ui/items/ExternalItemPropertiesDlg.h"
#include "ui/items/QtPropertySheetHost.h"
#include "ui/items/QtSaveToolHost.h"
#include "ui/items/SaveToolDlg.h"
#include "ui/items/TablePropertyPage.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/FramePages.h"
#include "ui/automation/OstrelAutomation.h"
#include "ui/plugins/PluginHost.h"
#include "ui/toolbox/ReferenceDetailsDlg.h"
#include "ui/toolbox/ReferencesView.h"
#include "ui/toolbox/ToolListView.h"
#include "ui/toolkit/CDlgItemResizer.h"
#include "ui/toolkit/CListCtrlEx.h"
#include "ui/toolkit/CResizablePropertySheet.h"
#include "ui/toolkit/CViewControlBar.h"
#include "ui/toolkit/TreeIcons.h"
#include "ui/tree/DocumentTreeHost.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"

#include "tests/support/ScopedDataHome.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

std::filesystem::path toolsFolder() { return std::filesystem::path(toUtf8(MiscUtils::getDefaultToolsPath())); }

// A tool file holding a step named `stepName` with one request, written as Save as Tool writes.
void writeStepTool(const std::filesystem::path& file, const std::wstring& toolName, const std::wstring& stepName)
{
    COstrelDoc document;
    document.file().onNewDocument();
    Step step(&document, stepName);
    static_cast<void>(step.addItem(std::make_unique<Request>(&document)));
    writeToolFile(step, file, toolName);
}

void writeText(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

std::vector<std::wstring> rowTexts(const QListWidget& list)
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < list.count(); ++i)
        texts.push_back(list.item(i)->text().toStdWString());
    return texts;
}

bool contains(const std::vector<std::wstring>& texts, const std::wstring& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The frame with its property sheets and Save as Tool answered by the test, not by dialogs.
struct ToolboxFixture {
    ToolboxFixture()
    {
        std::filesystem::create_directories(toolsFolder());
        writeStepTool(toolsFolder() / "login.oxt", L"Login Steps", L"Log in");
        writeText(toolsFolder() / "broken.oxt", "<WebScriptTool><DisplayName>x</Display");
        writeText(toolsFolder() / "template.oxt", "<?xml version=\"1.0\"?><WebScriptTemplate/>");
        script = writeRequestScript(env.folder.file("script.ox"), L"127.0.0.1", L"/a", 1);
        start();
    }

    void start()
    {
        if (env.frame == nullptr)
            env.makeFrame();
        auto* sheets = dynamic_cast<QtPropertySheetHost*>(tree().host().getSheetHost());
        sheets->setRunner([](CResizablePropertySheet&) { return int(QDialog::Accepted); });
        EXPECT_TRUE(env.frame->openDocument(script.wstring()));
    }
    void restart()
    {
        env.makeFrame();
        start();
    }

    CScriptTreeView& tree() { return env.frame->scriptTree(); }
    ToolListView& tools() { return *env.frame->findChild<ToolListView*>(QStringLiteral("ToolList")); }
    ToolListView& checks() { return *env.frame->findChild<ToolListView*>(QStringLiteral("CheckList")); }
    ReferencesView& references() { return *env.frame->findChild<ReferencesView*>(QStringLiteral("ReferencesView")); }
    Step& step() { return static_cast<Step&>(*env.frame->document().getRoot().getSubItems().front()); }
    ScriptItem& firstRequest() { return *step().getSubItems().front(); }

    QPoint pointOf(const ScriptItem& item)
    {
        const TreeNode node = env.frame->document().getHandlerFactory()->revealTreeItem(item.getId());
        const QModelIndex index = tree().treeModel().indexOf(node);
        tree().scrollTo(index);
        QCoreApplication::processEvents();
        return tree().visualRect(index).center();
    }

    // A drag's enter, move and drop over the tree at the point; whether the drop was taken.
    bool dropOnTree(const QMimeData& data, QPoint at)
    {
        QWidget* viewport = tree().viewport();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &drop);
        return drop.isAccepted();
    }

    std::unique_ptr<QMimeData> dragOf(ToolListView& list, int row)
    {
        return std::unique_ptr<QMimeData>(list.model()->mimeData({ list.model()->index(row, 0) }));
    }

    ScopedDataHome home;
    FrameEnvironment env;
    std::filesystem::path script;
};

} // namespace

TEST(ToolboxFrame, ListsShowBuiltInTypesToolFilesAndDamagedFilesInTheTabView)
{
    ToolboxFixture f;
    auto* tabs = f.env.frame->findChild<QTabWidget*>(QStringLiteral("TabView"));
    ASSERT_NE(tabs, nullptr);
    std::vector<QString> titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles.push_back(tabs->tabText(i));
    EXPECT_NE(std::find(titles.begin(), titles.end(), QStringLiteral("Tools")), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), QStringLiteral("Checks")), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), QStringLiteral("References")), titles.end());

    const std::vector<std::wstring> tools = rowTexts(f.tools());
    for (const std::wstring text : { L"Assertion", L"Request", L"Step", L"Timer", L"JScript", L"External Item",
             L"Login Steps", L"broken.oxt (damaged)" })
        EXPECT_TRUE(contains(tools, text)) << toUtf8(text);
    // A template file is no tool: not listed. The damaged file did not stop the one after it.
    EXPECT_FALSE(contains(tools, L"template.oxt"));
    const int broken = f.tools().rowOf(L"broken.oxt");
    ASSERT_GE(broken, 0);
    EXPECT_FALSE(f.tools().item(broken)->toolTip().isEmpty()); // says why

    const std::vector<std::wstring> checks = rowTexts(f.checks());
    EXPECT_TRUE(contains(checks, L"Content Check"));
    EXPECT_TRUE(contains(checks, L"Response Check"));

    // Choosing the damaged file says why and adds nothing.
    const std::size_t before = f.step().getChildCount();
    f.env.messages->shown.clear();
    EXPECT_FALSE(f.tools().addToScript(broken));
    ASSERT_EQ(f.env.messages->shown.size(), 1U);
    EXPECT_NE(f.env.messages->shown.front().find(L"broken.oxt"), std::wstring::npos);
    EXPECT_EQ(f.step().getChildCount(), before);

    // View > Tools shows the page; pressed again on the shown page, it hides the bar.
    auto* bar = f.env.frame->findChild<QDockWidget*>(CViewControlBar::objectNameFor(framePages::TAB_VIEW_BAR));
    tabs->setCurrentIndex(0);
    f.env.frame->runCommand(commands::TOOLS);
    EXPECT_EQ(tabs->currentWidget(), &f.tools());
    EXPECT_FALSE(bar->isHidden());
    f.env.frame->runCommand(commands::TOOLS);
    EXPECT_TRUE(bar->isHidden());
    f.env.frame->runCommand(commands::TOOLS);
    EXPECT_FALSE(bar->isHidden());
}

TEST(ToolboxFrame, DoubleClickAndDropAddItemsWhereTheTreeAllowsAndUndoTakesThemAway)
{
    ToolboxFixture f;
    ScriptItem& request = f.firstRequest();
    ASSERT_TRUE(f.tree().editor().selectItem(request.getId()));
    const std::size_t before = f.step().getChildCount();

    // Double-click on "Timer": after the selected request.
    const int timer = f.tools().rowOf(L"Timer");
    ASSERT_GE(timer, 0);
    const QRect rect = f.tools().visualItemRect(f.tools().item(timer));
    QTest::mouseDClick(f.tools().viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_EQ(f.step().getChildCount(), before + 1);
    EXPECT_EQ(std::string(f.step().getSubItems()[1]->getRuntimeClass().name), "Timer");
    f.env.frame->runCommand(commands::EDIT_UNDO);
    EXPECT_EQ(f.step().getChildCount(), before);

    // A check from the Checks list dropped on the request: an assertion holding the check.
    const int content = f.checks().rowOf(L"Content Check");
    ASSERT_GE(content, 0);
    const std::size_t requestChildren = f.firstRequest().getChildCount();
    EXPECT_TRUE(f.dropOnTree(*f.dragOf(f.checks(), content), f.pointOf(f.firstRequest())));
    const auto countAssertions = [&] {
        std::size_t found = 0;
        for (const auto& child : f.step().getSubItems())
            found += std::string(child->getRuntimeClass().name) == "Assertion";
        for (const auto& child : f.firstRequest().getSubItems())
            found += std::string(child->getRuntimeClass().name) == "Assertion";
        return found;
    };
    EXPECT_EQ(countAssertions(), 1U);
    f.env.frame->runCommand(commands::EDIT_UNDO);
    EXPECT_EQ(countAssertions(), 0U);
    EXPECT_EQ(f.firstRequest().getChildCount(), requestChildren);

    // A tool file's row: its item, marked as coming from the file by its name.
    const int login = f.tools().rowOf(L"Login Steps");
    ASSERT_TRUE(f.tree().editor().selectItem(f.step().getId()));
    EXPECT_TRUE(f.dropOnTree(*f.dragOf(f.tools(), login), f.pointOf(f.step())));
    // The step the tool's step was dropped on takes it in, as a step takes what is dropped on it.
    const auto& inStep = f.step().getSubItems();
    const auto fromTool = std::find_if(
        inStep.begin(), inStep.end(), [](const auto& item) { return item->getExternalSource() == L"login.oxt"; });
    ASSERT_NE(fromTool, inStep.end());
    EXPECT_EQ(static_cast<Step&>(**fromTool).getSubItems().size(), 1U);
    f.env.frame->runCommand(commands::EDIT_UNDO);
    EXPECT_TRUE(std::none_of(
        inStep.begin(), inStep.end(), [](const auto& item) { return item->getExternalSource() == L"login.oxt"; }));

    // "External Item": the file chosen with "&Browse" on the external item's page is read; a file
    // that is no tool is refused and the sheet comes again until a tool is chosen.
    std::vector<std::filesystem::path> answers { toolsFolder() / "template.oxt", toolsFolder() / "login.oxt" };
    ExternalItemPropertiesDlg::setFileChooser([&answers](QWidget&, const QString&) {
        std::filesystem::path next = answers.front();
        answers.erase(answers.begin());
        return QString::fromStdString(next.string());
    });
    auto* sheets = dynamic_cast<QtPropertySheetHost*>(f.tree().host().getSheetHost());
    int sheetsShown = 0;
    sheets->setRunner([&sheetsShown](CResizablePropertySheet& sheet) {
        ++sheetsShown;
        sheet.show();
        QCoreApplication::processEvents();
        auto* browse = sheet.findChild<QPushButton*>(idcName(ExternalItemPropertiesDlg::BROWSE_ID));
        EXPECT_NE(browse, nullptr);
        if (browse)
            QTest::mouseClick(browse, Qt::LeftButton);
        sheet.accept();
        return sheet.result();
    });
    f.env.messages->shown.clear();
    ASSERT_TRUE(f.tree().editor().selectItem(f.step().getId()));
    EXPECT_TRUE(f.tools().addToScript(f.tools().rowOf(L"External Item")));
    ASSERT_EQ(f.env.messages->shown.size(), 1U);
    EXPECT_EQ(f.env.messages->shown.front(), std::wstring(ToolListView::NOT_A_TOOL));
    // Beside the selected step or inside it, as the tree's rules place it.
    const auto& top = f.env.frame->document().getRoot().getSubItems();
    const auto fromFile = [](const auto& item) {
        return item->getExternalSource() == fromUtf8((toolsFolder() / "login.oxt").string());
    };
    EXPECT_TRUE(std::any_of(top.begin(), top.end(), fromFile) || std::any_of(inStep.begin(), inStep.end(), fromFile));
    EXPECT_EQ(sheetsShown, 2);
    // A cancelled sheet inserts nothing.
    sheets->setRunner([&sheetsShown](CResizablePropertySheet& sheet) {
        ++sheetsShown;
        sheet.reject();
        return sheet.result();
    });
    const std::size_t withExternal = top.size() + inStep.size();
    EXPECT_FALSE(f.tools().addToScript(f.tools().rowOf(L"External Item")));
    EXPECT_EQ(sheetsShown, 3);
    EXPECT_EQ(top.size() + inStep.size(), withExternal);
    ExternalItemPropertiesDlg::setFileChooser({});
    sheets->setRunner([](CResizablePropertySheet&) { return int(QDialog::Accepted); });

    // A damaged tool file's row is refused over the tree: nothing added anywhere.
    const std::size_t topCount = top.size();
    const std::size_t stepCount = inStep.size();
    const int broken = f.tools().rowOf(L"broken.oxt");
    f.env.messages->shown.clear();
    EXPECT_FALSE(f.dropOnTree(*f.dragOf(f.tools(), broken), f.pointOf(f.step())));
    EXPECT_EQ(top.size(), topCount);
    EXPECT_EQ(inStep.size(), stepCount);
}

// A step added from the toolbox becomes the step recording adds to; deleting the current step
// hands over to the script's first step, or to none when that was the deleted step itself.
TEST(ToolboxFrame, StepsAddedAndDeletedHandOverTheCurrentStep)
{
    ToolboxFixture f;
    COstrelDoc& document = f.env.frame->document();
    const auto current = [&document] { return document.play().getCurrentStep(); };
    ASSERT_TRUE(f.tree().editor().selectItem(f.step().getId()));
    const int stepRow = f.tools().rowOf(L"Step");
    ASSERT_GE(stepRow, 0);
    const QRect rect = f.tools().visualItemRect(f.tools().item(stepRow));
    QTest::mouseDClick(f.tools().viewport(), Qt::LeftButton, {}, rect.center());
    Step* added = current();
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added, &f.step()) << "the new step is current";
    EXPECT_NE(document.getRoot().find(added->getId()), nullptr);

    // The new step deleted from the tree: the script's first step takes over.
    const auto pressDelete = [&f](long id) {
        f.tree().treeModel().select(f.env.frame->document().getHandlerFactory()->revealTreeItem(id));
        f.tree().setFocus();
        QTest::keyClick(&f.tree(), Qt::Key_Delete);
    };
    const long addedId = added->getId();
    pressDelete(addedId);
    EXPECT_EQ(document.getRoot().find(addedId), nullptr);
    EXPECT_EQ(current(), &f.step());
    // The first step deleted while current: no step is current.
    const long firstId = f.step().getId();
    pressDelete(firstId);
    EXPECT_EQ(document.getRoot().find(firstId), nullptr);
    EXPECT_EQ(current(), nullptr);
}

// A check from the Checks list arrives in an assertion of its own, and the sheet that opens is
// the check's page, where its pattern is typed; typed there, it is the check's.
TEST(ToolboxFrame, ACheckFromTheChecksListOpensTheChecksOwnPage)
{
    constexpr int PATTERN_ID = 1055; // the content check page's expression
    ToolboxFixture f;
    auto* sheets = dynamic_cast<QtPropertySheetHost*>(f.tree().host().getSheetHost());
    std::vector<std::string> shownPages;
    sheets->setRunner([&shownPages](CResizablePropertySheet& sheet) {
        // A page laid out from a table is named with the class it describes.
        for (int k = 0; k < sheet.getPageCount(); ++k) {
            std::string name = sheet.getPage(k)->metaObject()->className();
            if (const auto* table = qobject_cast<const TablePropertyPage*>(sheet.getPage(k)))
                name += std::string(" of ") + table->describedClass().name;
            shownPages.push_back(name);
        }
        sheet.show();
        QCoreApplication::processEvents();
        // Typed into the check's own field on the page shown.
        auto* pattern = sheet.getActivePage()->findChild<QLineEdit*>(idcName(PATTERN_ID));
        EXPECT_NE(pattern, nullptr);
        if (pattern)
            QTest::keyClicks(pattern, QStringLiteral("order accepted"));
        sheet.accept();
        return sheet.result();
    });
    const int content = f.checks().rowOf(L"Content Check");
    ASSERT_GE(content, 0);
    EXPECT_TRUE(f.dropOnTree(*f.dragOf(f.checks(), content), f.pointOf(f.firstRequest())));
    ASSERT_FALSE(shownPages.empty());
    for (const std::string& page : shownPages)
        EXPECT_EQ(page.find("Assertion"), std::string::npos) << page;
    EXPECT_NE(shownPages.front().find("ContentCheck"), std::string::npos) << shownPages.front();
    // The pattern typed at insertion is the check's.
    ContentCheckItem* check = nullptr;
    const std::function<void(ScriptItem&)> find = [&](ScriptItem& item) {
        if (auto* found = dynamic_cast<ContentCheckItem*>(&item))
            check = found;
        for (const auto& child : item.getSubItems())
            find(*child);
    };
    find(f.env.frame->document().getRoot());
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->getPattern(), L"order accepted");
}

TEST(ToolboxFrame, SaveAsToolListsTheToolAtOnceAndAfterARestart)
{
    ToolboxFixture f;
    auto* saveTool = dynamic_cast<QtSaveToolHost*>(f.tree().host().getSaveToolHost());
    ASSERT_NE(saveTool, nullptr);
    saveTool->setRunner([](SaveToolDlg& dialog) {
        dialog.setChoice({ L"Checkout Flow", L"checkout.oxt", ToolLocation::Toolbox });
        for (QRadioButton* radio : dialog.findChildren<QRadioButton*>())
            if (radio->text() == QStringLiteral("In my Toolbox"))
                radio->setChecked(true);
        return int(QDialog::Accepted);
    });
    saveTool->setAsker([](const QString&) { return false; }); // keep the item as it is
    ASSERT_TRUE(f.tree().editor().selectItem(f.step().getId()));
    EXPECT_EQ(f.tools().rowOf(L"Checkout Flow"), -1);
    ASSERT_TRUE(f.tree().runCommand(itemcommands::SAVE_AS_TOOL));
    ASSERT_TRUE(std::filesystem::exists(toolsFolder() / "checkout.oxt"));
    EXPECT_TRUE(waitUntil([&] { return f.tools().rowOf(L"Checkout Flow") >= 0; }, 5s));

    f.restart();
    EXPECT_GE(f.tools().rowOf(L"Checkout Flow"), 0);
    EXPECT_GE(f.tools().rowOf(L"Login Steps"), 0);
}

TEST(ToolboxFrame, ReferencesAreListedEditedDeletedAndLinkedToTests)
{
    ToolboxFixture f;
    ReferencesView& view = f.references();
    EXPECT_EQ(view.list().topLevelItemCount(), 0);

    // "New ..": the details dialog fills the reference, which the script and the list then hold.
    whenModalShown([](QWidget& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("Id"))->setText(QStringLiteral("REQ-7"));
        dialog.findChild<QComboBox*>(QStringLiteral("Type"))->setEditText(QStringLiteral("Requirement"));
        dialog.findChild<QLineEdit*>(QStringLiteral("Title"))->setText(QStringLiteral("Checkout; \"fast\""));
        QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("NewReference")), Qt::LeftButton);
    // Cancel still adds a reference, empty.
    whenModalShown([](QWidget& dialog) {
        QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("NewReference")), Qt::LeftButton);
    ASSERT_EQ(view.list().topLevelItemCount(), 2);
    EXPECT_EQ(view.list().topLevelItem(0)->text(1), QStringLiteral("REQ-7"));
    EXPECT_EQ(view.list().topLevelItem(0)->text(2), QStringLiteral("Requirement"));
    EXPECT_EQ(view.list().topLevelItem(0)->text(3), QStringLiteral("Checkout; \"fast\""));
    std::vector<ReferenceItem*> stored;
    for (const auto& child : f.env.frame->document().getRoot().getSubItems())
        if (auto* reference = dynamic_cast<ReferenceItem*>(child.get()))
            stored.push_back(reference);
    ASSERT_EQ(stored.size(), 2U);
    EXPECT_EQ(stored[0]->getReferenceId(), L"REQ-7");
    EXPECT_TRUE(stored[1]->getReferenceId().empty());

    // Both dragged onto a test: linked, marked and counted in the status bar.
    auto& test = static_cast<TestItem&>(
        *f.env.frame->document().getRoot().addItem(std::make_unique<TestItem>(&f.env.frame->document(), L"Pay")));
    f.env.frame->document().updateViews(hints::GENERAL_REFRESH, nullptr);
    f.tree().refreshNow();
    const long firstId = stored[0]->getId();
    const long secondId = stored[1]->getId();
    QMimeData refs;
    refs.setData(QString::fromLatin1(ReferencesView::MIME_TYPE), ReferencesView::payloadOf({ firstId, secondId }));
    // On a step nothing is linked.
    f.dropOnTree(refs, f.pointOf(f.step()));
    EXPECT_FALSE(stored[0]->getMapped());
    f.dropOnTree(refs, f.pointOf(test));
    EXPECT_EQ(test.getReferences(),
        (std::vector<std::int32_t> { static_cast<std::int32_t>(firstId), static_cast<std::int32_t>(secondId) }));
    EXPECT_TRUE(stored[0]->getMapped() && stored[1]->getMapped());
    EXPECT_EQ(view.list().topLevelItem(0)->text(0), QString(QChar(0x2713)));
    EXPECT_EQ(f.env.frame->statusBar()->currentMessage(), QStringLiteral("2 references added to Test Pay"));

    // Delete removes the selected reference from the script; the test keeps its id.
    view.list().clearSelection();
    view.list().topLevelItem(0)->setSelected(true);
    QTest::keyClick(&view.list(), Qt::Key_Delete);
    EXPECT_EQ(view.list().topLevelItemCount(), 1);
    EXPECT_EQ(f.env.frame->document().getRoot().find(firstId), nullptr);
    EXPECT_EQ(test.getReferences().size(), 2U);

    // "Import ..." with no provider registered: the empty list, then "No provider selected!".
    ReferenceProviders::clear();
    f.env.messages->shown.clear();
    whenModalShown([](QWidget& dialog) {
        EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("Providers"))->count(), 0);
        QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("ImportReferences")), Qt::LeftButton);
    EXPECT_EQ(f.env.messages->shown, std::vector<std::wstring> { L"No provider selected!" });
}

namespace {

// A script of one step holding an external item with a chosen file and settings of its own, as
// scripts of earlier versions hold them.
std::filesystem::path writeExternalItemScript(const std::filesystem::path& file)
{
    COstrelDoc document;
    document.file().onNewDocument();
    document.file().resetDocument();
    auto& step = static_cast<Step&>(*document.getRoot().addItem(std::make_unique<Step>(&document, L"Step 1")));
    auto& external = static_cast<ExternalItem&>(*step.addItem(std::make_unique<ExternalItem>(&document)));
    external.setSourceLocation(L"/old/tools/login.oxt");
    external.setTimeoutSeconds(17);
    external.setIgnoreErrors(true);
    external.setErrorFilter(L"4\\d\\d");
    if (!document.file().onSaveDocument(file.wstring()))
        throw std::runtime_error("the test script could not be written");
    return file;
}

ExternalItem* externalItemOf(COstrelDoc& document)
{
    for (const auto& child : document.getRoot().getSubItems().front()->getSubItems())
        if (auto* external = dynamic_cast<ExternalItem*>(child.get()))
            return external;
    return nullptr;
}

std::string fileText(const std::filesystem::path& file)
{
    std::ostringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
}

} // namespace

// An external item in a loaded script: its node, its page (the file it names, changed there), its
// play (nothing to do: it succeeds at once) and a save that keeps all it holds.
TEST(ToolboxFrame, AnExternalItemOfALoadedScriptShowsItsPagePlaysAndSavesWhole)
{
    ToolboxFixture f;
    const auto script = writeExternalItemScript(f.env.folder.file("external.ox"));
    ASSERT_TRUE(f.env.frame->openDocument(script.wstring()));
    COstrelDoc& document = f.env.frame->document();
    ExternalItem* external = externalItemOf(document);
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(external->getSourceLocation(), L"/old/tools/login.oxt");
    ItemHandler* handler = document.getHandlerFactory()->getHandler(external->getId());
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getLabel(), L"ExternalItem");
    EXPECT_EQ(handler->getImageIndex(), 73);
    f.pointOf(*external); // shown in the tree

    // Its properties: the page shows the file; another typed there is kept on OK.
    auto* sheets = dynamic_cast<QtPropertySheetHost*>(f.tree().host().getSheetHost());
    QString shownLocation;
    std::vector<QString> pageTitles;
    sheets->setRunner([&](CResizablePropertySheet& sheet) {
        sheet.show();
        QCoreApplication::processEvents();
        for (QLabel* label : sheet.findChildren<QLabel*>())
            pageTitles.push_back(label->text());
        auto* location = sheet.findChild<QLineEdit*>(idcName(ExternalItemPropertiesDlg::LOCATION_ID));
        EXPECT_NE(location, nullptr);
        if (location) {
            shownLocation = location->text();
            location->setText(QStringLiteral("/new/tools/checkout.oxt"));
        }
        sheet.accept();
        return sheet.result();
    });
    ASSERT_TRUE(f.tree().editor().selectItem(external->getId()));
    ASSERT_TRUE(f.tree().runCommand(itemcommands::PROPERTIES));
    EXPECT_EQ(shownLocation, QStringLiteral("/old/tools/login.oxt"));
    EXPECT_NE(std::find(pageTitles.begin(), pageTitles.end(),
                  QString::fromWCharArray(ExternalItemPropertiesDlg::INTRODUCTION.data())),
        pageTitles.end());
    EXPECT_EQ(external->getSourceLocation(), L"/new/tools/checkout.oxt");
    sheets->setRunner([](CResizablePropertySheet&) { return int(QDialog::Accepted); });

    // "P&lay" on its node: over at once, without a failure or a warning.
    ASSERT_TRUE(f.tree().runCommand(itemcommands::PLAY));
    EXPECT_TRUE(waitUntil([&] { return !document.getEngine().isPlaying(); }, 30s));
    EXPECT_EQ(external->getSummary().getFailed(), 0);
    EXPECT_EQ(external->getSummary().getWarnings(), 0);

    // Saved and read again: the item and everything it stores come back.
    f.env.frame->runCommand(commands::FILE_SAVE);
    EXPECT_FALSE(document.isModified());
    EXPECT_NE(fileText(script).find("ExternalItem"), std::string::npos);
    COstrelDoc reread;
    ASSERT_TRUE(reread.file().onOpenDocument(script.wstring()));
    ExternalItem* back = externalItemOf(reread);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getSourceLocation(), L"/new/tools/checkout.oxt");
    EXPECT_EQ(back->getTimeoutSeconds(), 17);
    EXPECT_TRUE(back->getIgnoreErrors());
    EXPECT_EQ(back->getErrorFilter(), L"4\\d\\d");
}

// A plug-in's tool is listed after every other row, with its icon, survives a new filling of the
// list, and is dragged onto the tree like any row: one undo record, and its item plays the tool's
// script. A tool whose image is missing is not listed.
TEST(ToolboxFrame, APluginToolIsListedDraggedOntoTheTreeAndPlaysItsScript)
{
    ToolboxFixture f;
    CMainFrame& frame = *f.env.frame;
    const auto plugins = f.env.folder.path() / "plugins";
    const auto demo = plugins / "demo";
    std::filesystem::create_directories(demo);
    ::chmod(plugins.c_str(), 0700);
    ::chmod(demo.c_str(), 0700);
    // A stamp on a background: the top-left colour is the background, shown transparent.
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(Qt::darkGreen);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            icon.setPixel(x, y, qRgb(200, 0, 0));
    ASSERT_TRUE(icon.save(QString::fromStdString((demo / "stamp.png").string())));
    const std::string toolScript = "var scriptTreeLabel = 'Stamp Tool';\n"
                                   "function execute() { ostrel.setVariable('stamped', 'yes'); return true; }\n";
    writeText(demo / "stamp.js", toolScript);
    writeText(demo / "init.js",
        "plugin.addTool('demo', 'Stamp', 'stamp.js', 'stamp.png');\n"
        "plugin.addTool('demo', 'No Icon', 'stamp.js', 'missing.png');\n");
    OstrelAutomation automation(frame);
    PluginHost host(frame, automation, *f.env.preferences);
    host.loadPlugins(plugins);

    ToolListView& tools = f.tools();
    const int stamp = tools.rowOf(L"Stamp");
    ASSERT_GE(stamp, 0);
    EXPECT_EQ(stamp, tools.count() - 1);
    ASSERT_FALSE(tools.item(stamp)->icon().isNull());
    const QImage shown = tools.item(stamp)->icon().pixmap(16, 16).toImage();
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
    EXPECT_EQ(shown.pixel(8, 8), qRgb(200, 0, 0));
    EXPECT_EQ(tools.rowOf(L"No Icon"), -1);
    tools.populate();
    EXPECT_EQ(tools.rowOf(L"Stamp"), tools.count() - 1);
    // Nothing to delete or edit: the plug-in brings it at each start.
    const std::unique_ptr<QMenu> menu = tools.createPopupMenu(tools.rowOf(L"Stamp"));
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            EXPECT_EQ(action->isEnabled(), action->data().toUInt() == ToolListView::COMMAND_ADD_TO_SCRIPT)
                << action->text().toStdString();
        }
    }

    // Dragged onto the step: a script host item holding the tool's script, undoable.
    const auto& inStep = f.step().getSubItems();
    const std::size_t before = inStep.size();
    EXPECT_TRUE(f.dropOnTree(*f.dragOf(tools, tools.rowOf(L"Stamp")), f.pointOf(f.step())));
    ASSERT_EQ(inStep.size(), before + 1);
    WSHItem* added = nullptr;
    for (const auto& child : inStep)
        if (auto* item = dynamic_cast<WSHItem*>(child.get()))
            added = item;
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->getScriptEngineName(), L"demo.Stamp");
    EXPECT_EQ(added->getScriptText(), fromUtf8(toolScript));
    {
        // Its node shows the tool's picture, background transparent.
        const QModelIndex node
            = f.tree().treeModel().indexOf(frame.document().getHandlerFactory()->revealTreeItem(added->getId()));
        EXPECT_GE(node.data(ScriptTreeModel::ImageRole).toInt(), ToolImages::FIRST);
        const QImage picture = node.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
        EXPECT_EQ(picture.pixel(8, 8), qRgb(200, 0, 0));
    }
    f.env.frame->runCommand(commands::EDIT_UNDO);
    EXPECT_EQ(inStep.size(), before);

    // Added again and played: the tool's script runs.
    ASSERT_TRUE(f.tree().editor().selectItem(f.firstRequest().getId()));
    ASSERT_TRUE(tools.addToScript(tools.rowOf(L"Stamp")));
    added = nullptr;
    for (const auto& child : inStep)
        if (auto* item = dynamic_cast<WSHItem*>(child.get()))
            added = item;
    ASSERT_NE(added, nullptr);
    ASSERT_TRUE(f.tree().editor().selectItem(added->getId()));
    ASSERT_TRUE(f.tree().runCommand(itemcommands::PLAY));
    ASSERT_TRUE(waitUntil([&] { return !frame.document().getEngine().isPlaying(); }, 30s));
    const auto stamped = frame.document().getVariable(L"stamped");
    ASSERT_NE(stamped, nullptr);
    EXPECT_EQ(stamped->getValue(), L"yes");
}

// Every row of both lists shows the picture the tree draws for its item: the built-in types and
// checks by their images, a tool file by its item's, a custom tool as a custom item.
TEST(ToolboxFrame, EveryRowShowsThePictureTheTreeDrawsForItsItem)
{
    ToolboxFixture f;
    ToolListView& tools = f.tools();
    tools.setSheetRunner([](CResizablePropertySheet&) { return int(QDialog::Accepted); });
    ASSERT_TRUE(tools.addCustomTool(f.firstRequest().clone()));
    const auto picture = [](const QIcon& icon) { return icon.pixmap(TreeIcons::WIDTH, TreeIcons::HEIGHT).toImage(); };
    const auto treePicture = [&](const ScriptItem& item) {
        const QModelIndex node
            = f.tree().treeModel().indexOf(f.env.frame->document().getHandlerFactory()->revealTreeItem(item.getId()));
        return picture(node.data(Qt::DecorationRole).value<QIcon>());
    };
    TreeIcons icons;
    for (ToolListView* list : { &tools, &f.checks() }) {
        ASSERT_EQ(static_cast<std::size_t>(list->count()), list->entries().size());
        for (int row = 0; row < list->count(); ++row) {
            const ToolboxEntry& entry = list->entries()[static_cast<std::size_t>(row)];
            SCOPED_TRACE(toUtf8(entry.displayName));
            ASSERT_FALSE(list->item(row)->icon().isNull());
            EXPECT_EQ(picture(list->item(row)->icon()), picture(icons.icon(entry.image, 0)));
        }
    }
    // The tool file holds a step: its row looks like the step's row, not like the request's, and
    // the request's row like the request's node in the tree.
    const auto rowPicture = [&](std::wstring_view text) { return picture(tools.item(tools.rowOf(text))->icon()); };
    ASSERT_NE(rowPicture(L"Step"), rowPicture(L"Request"));
    EXPECT_EQ(rowPicture(L"Login Steps"), rowPicture(L"Step"));
    EXPECT_EQ(rowPicture(L"Request"), treePicture(f.firstRequest()));
    const QImage requestNode = treePicture(f.firstRequest());
    int custom = -1;
    for (std::size_t row = 0; row < tools.entries().size(); ++row)
        if (tools.entries()[row].kind == ToolKind::CustomTool)
            custom = static_cast<int>(row);
    ASSERT_GE(custom, 0);
    EXPECT_EQ(picture(tools.item(custom)->icon()), picture(icons.icon(CustomHandler::IMAGE, 0)));
    const int check = f.checks().rowOf(L"Content Check");
    ASSERT_GE(check, 0);
    EXPECT_NE(picture(f.checks().item(check)->icon()), requestNode);
}
