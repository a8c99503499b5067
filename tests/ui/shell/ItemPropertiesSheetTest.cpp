// Every item's property sheet, opened as the tester opens it: a double-click on the item's node in
// the tree of the real main window. One table over the class registry: each creatable item opens
// with the pages it should have, OK writes what was typed (one undo record), Cancel leaves the
// item as it was. Then the items whose pages matter most are edited on their pages: a data source
// against an SQLite database and a save item writing a file, each played as edited; the save
// item's mail settings; a thread item's threads and ramp.
#include "ui/items/DataSourceItemPropertiesDlg.h"
#include "ui/items/ItemPageRegistry.h"
#include "ui/items/SaveItemPropertiesDlg.h"
#include "ui/items/TablePropertyPage.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/MainFrame.h"
#include "ui/toolkit/CBasePropertyPage.h"
#include "ui/toolkit/CResizablePropertySheet.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"

#include "app/items/http/Parameter.h"
#include "app/items/http/Request.h"
#include "app/items/save/SaveItem.h"
#include "app/items/variables/DataSourceItem.h"
#include "app/loadtest/ThreadItem.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "app/tree/ScriptTreeEditor.h"
#include "base/Text.h"
#include "core/archive/ByteStream.h"
#include "core/archive/CXArchive.h"
#include "core/engine/Playable.h"
#include "core/engine/Step.h"
#include "core/model/Variable.h"

#include "tests/support/HttpFixtureServer.h"
#include "tests/support/OdbcTestDatabase.h"
#include "tests/ui/support/WindowTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace ostrel;
using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

constexpr auto SHEET_WAIT = 20s;

// The own page each class's sheet must open on (first), where it is known by caption.
const std::map<std::string, QString> OWN_PAGES {
    { "ThreadItem", QStringLiteral("Thread Control") },
    { "ScheduleItem", QStringLiteral("Schedule Item") },
    { "AggregateItem", QStringLiteral("Schedule Item") },
    { "SaveItem", QStringLiteral("Save Properties") },
    { "EmailItem", QStringLiteral("Save Properties") },
    { "DataSourceItem", QStringLiteral("Data Source Properties") },
    { "FormValue", QStringLiteral("Form Populator Value") },
    { "DownloadHandlerItem", QStringLiteral("Download Handler") },
    { "VariableSetter", QStringLiteral("Variable Setter") },
    { "Increment", QStringLiteral("Increment") },
    { "Step", QStringLiteral("Step") },
    { "Timer", QStringLiteral("Timer Properties") },
    { "Navigation", QStringLiteral("Navigation Properties") },
    { "SummaryCheckItem", QStringLiteral("Summary Check") },
    { "FormPopulator", QStringLiteral("Form Populator") },
    { "ClickItem", QStringLiteral("Click") },
    { "KeysItem", QStringLiteral("Keys") },
    { "MessageBoxItem", QStringLiteral("Message Box") },
    { "WindowControlItem", QStringLiteral("Window Control") },
    { "WindowTextCheck", QStringLiteral("Window Caption Check") },
    { "CookieKiller", QStringLiteral("Playing") },
};

// The item as a script file would hold it.
std::string stored(ScriptItem& item)
{
    CByteArrayStream stream;
    {
        CXArchive out(stream, ArchiveMode::Store);
        out.out(&item);
        out.tail();
        out.close();
    }
    return std::string(stream.GetBytes().begin(), stream.GetBytes().end());
}

// Changes every enabled field of the page as a user would: texts get a character more (numbers
// another number), boxes are ticked or cleared, lists and spin boxes move on by one.
int editEveryField(QWidget& page)
{
    int edited = 0;
    for (QLineEdit* edit : page.findChildren<QLineEdit*>()) {
        if (!edit->isEnabled() || !edit->isVisibleTo(&page) || edit->isReadOnly()
            || qobject_cast<QAbstractSpinBox*>(edit->parent()) || qobject_cast<QComboBox*>(edit->parent()))
            continue;
        bool number = false;
        const int value = edit->text().toInt(&number);
        const QString text = number ? QString::number(value == 1 ? 2 : 1) : edit->text() + QStringLiteral("7");
        edit->setText(text);
        emit edit->textEdited(text);
        ++edited;
    }
    for (QSpinBox* box : page.findChildren<QSpinBox*>()) {
        if (!box->isEnabled() || !box->isVisibleTo(&page))
            continue;
        box->setValue(box->value() < box->maximum() ? box->value() + 1 : box->value() - 1);
        ++edited;
    }
    for (QCheckBox* box : page.findChildren<QCheckBox*>()) {
        if (!box->isEnabled() || !box->isVisibleTo(&page))
            continue;
        box->click();
        ++edited;
    }
    // A field a check box has just enabled, which OK may refuse empty ("Save to File" and its file).
    for (QLineEdit* edit : page.findChildren<QLineEdit*>()) {
        if (!edit->isEnabled() || !edit->isVisibleTo(&page) || edit->isReadOnly() || !edit->text().isEmpty()
            || qobject_cast<QAbstractSpinBox*>(edit->parent()) || qobject_cast<QComboBox*>(edit->parent()))
            continue;
        edit->setText(QStringLiteral("7"));
        emit edit->textEdited(edit->text());
        ++edited;
    }
    // A choice the page requires and nobody made yet: the first of its buttons.
    std::set<QObject*> chosen;
    for (QRadioButton* radio : page.findChildren<QRadioButton*>())
        if (radio->isChecked())
            chosen.insert(radio->parent());
    for (QRadioButton* radio : page.findChildren<QRadioButton*>()) {
        if (chosen.contains(radio->parent()) || !radio->isEnabled() || !radio->isVisibleTo(&page))
            continue;
        radio->click();
        chosen.insert(radio->parent());
        ++edited;
    }
    return edited;
}

void pressOk(QWidget& sheet)
{
    auto* buttons = sheet.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

void pressCancel(QWidget& sheet)
{
    auto* buttons = sheet.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
}

class SheetWindow {
public:
    SheetWindow()
    {
        env.frame->resize(1100, 800);
        env.frame->show();
        static_cast<void>(QTest::qWaitForWindowExposed(env.frame.get()));
        // Pages that ask for a data source or a table would open the ODBC dialogs: here nothing
        // is chosen unless a test says so.
        DataSourceItemPropertiesDlg::setChoosers({ [](QWidget*, std::wstring&, std::wstring&) { return false; },
            [](QWidget*, const std::wstring&, std::wstring&) { return false; } });
    }

    COstrelDoc& doc() { return env.frame->document(); }

    // A step of the script to put items into.
    Step& step()
    {
        for (const auto& child : doc().getRoot().getSubItems())
            if (auto* found = dynamic_cast<Step*>(child.get()))
                return *found;
        auto* made = static_cast<Step*>(doc().getRoot().addItem(std::make_unique<Step>(&doc(), L"Step 1")));
        showInTree();
        return *made;
    }

    ScriptItem& add(std::unique_ptr<ScriptItem> item)
    {
        ScriptItem& added = *step().addItem(std::move(item));
        showInTree();
        return added;
    }

    // The tree built anew from the script, as after opening it.
    void showInTree()
    {
        env.frame->scriptTree().editor().rebuild();
        env.frame->scriptTree().refreshNow();
        QCoreApplication::processEvents();
    }

    // A double-click on the item's node; `inside` works the sheet once it shows. False when no
    // sheet opened.
    bool openProperties(ScriptItem& item, const std::function<void(CResizablePropertySheet&)>& inside)
    {
        CScriptTreeView& tree = env.frame->scriptTree();
        const TreeNode node = doc().getHandlerFactory()->revealTreeItem(item.getId());
        if (!node)
            return false;
        const QModelIndex index = tree.treeModel().indexOf(node);
        tree.scrollTo(index);
        QCoreApplication::processEvents();
        // Polls for the sheet while the double-click runs it; the poll ends with this call, so a
        // sheet that never came leaves nothing behind to act on a later window.
        bool shown = false;
        auto polling = std::make_shared<bool>(true);
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [&, polling, weakPoll = std::weak_ptr<std::function<void()>>(poll)] {
            if (!*polling)
                return;
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                if (auto next = weakPoll.lock())
                    QTimer::singleShot(10, *next);
                return;
            }
            shown = true;
            auto* sheet = qobject_cast<CResizablePropertySheet*>(modal);
            if (!sheet) {
                ADD_FAILURE() << "not a property sheet: " << modal->metaObject()->className();
                modal->close();
                return;
            }
            inside(*sheet);
            // A sheet that refused its OK (a message was shown instead) is closed here.
            if (sheet->isVisible())
                sheet->reject();
        };
        QTimer::singleShot(0, *poll);
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(index).center());
        QCoreApplication::processEvents();
        const bool closed = waitUntil([&] { return !QApplication::activeModalWidget(); }, SHEET_WAIT);
        EXPECT_TRUE(closed) << "the sheet stayed open";
        *polling = false;
        QCoreApplication::processEvents();
        return shown;
    }

    FrameEnvironment env;
};

std::vector<QString> captionsOf(const CResizablePropertySheet& sheet)
{
    std::vector<QString> captions;
    for (int i = 0; i < sheet.getPageCount(); ++i)
        captions.push_back(sheet.getPage(i)->getCaption());
    return captions;
}

// The registered item classes that a script can hold and that the program can make.
std::vector<const RuntimeClass*> creatableItemClasses(ScriptDocument& document)
{
    std::vector<const RuntimeClass*> classes;
    for (const RuntimeClass* runtimeClass : ClassRegistry::getAll()) {
        if (!runtimeClass->create)
            continue;
        std::unique_ptr<Persistent> made = runtimeClass->create();
        auto* item = dynamic_cast<ScriptItem*>(made.get());
        if (!item || runtimeClass->name == "Script")
            continue;
        static_cast<void>(document);
        classes.push_back(runtimeClass);
    }
    return classes;
}

} // namespace

TEST(ItemPropertiesSheetTest, EveryCreatableItemOpensItsPagesOkWritesWithOneUndoRecordCancelLeavesIt)
{
    SheetWindow window;
    std::set<std::string> withoutSheet;
    int sheets = 0;
    for (const RuntimeClass* runtimeClass : creatableItemClasses(window.doc())) {
        SCOPED_TRACE(runtimeClass->name);
        std::unique_ptr<Persistent> made = runtimeClass->create();
        std::unique_ptr<ScriptItem> owned(static_cast<ScriptItem*>(made.release()));
        owned->setDocument(&window.doc());
        ScriptItem& item = window.add(std::move(owned));
        const bool playable = dynamic_cast<Playable*>(&item) != nullptr;

        // Cancel, after every field was changed: the item is as it was, and no undo record.
        const std::string before = stored(item);
        const std::size_t undoBefore = window.doc().getUndoStack().size();
        std::vector<QString> captions;
        const bool opened = window.openProperties(item, [&](CResizablePropertySheet& sheet) {
            captions = captionsOf(sheet);
            static_cast<void>(editEveryField(*sheet.getPage(0)));
            pressCancel(sheet);
        });
        if (!opened) {
            withoutSheet.insert(runtimeClass->name);
            continue;
        }
        ++sheets;
        EXPECT_EQ(stored(item), before) << "Cancel changed the item";
        EXPECT_EQ(window.doc().getUndoStack().size(), undoBefore);

        // The pages: the own page first, then, for a playable item, the playing and the
        // documentation pages.
        ASSERT_FALSE(captions.empty());
        if (const auto own = OWN_PAGES.find(runtimeClass->name); own != OWN_PAGES.end()) {
            EXPECT_EQ(captions.front().toStdString(), own->second.toStdString());
        }
        if (playable && captions.front() != QStringLiteral("Documentation")) {
            EXPECT_NE(std::find(captions.begin(), captions.end(), QStringLiteral("Playing")), captions.end());
            EXPECT_NE(std::find(captions.begin(), captions.end(), QStringLiteral("Documentation")), captions.end());
        }

        // OK after the same changes: the item holds them, one undo record restores it.
        int edited = 0;
        EXPECT_TRUE(window.openProperties(item, [&](CResizablePropertySheet& sheet) {
            edited = editEveryField(*sheet.getPage(0));
            pressOk(sheet);
        }));
        // A page with nothing to edit, or the suite's documentation sheet (its name and notes).
        if (edited == 0 || captions.front() == QStringLiteral("Documentation"))
            continue;
        EXPECT_NE(stored(item), before) << "OK wrote nothing of " << edited << " changed fields";
        ASSERT_EQ(window.doc().getUndoStack().size(), undoBefore + 1);
        QAction* undo = window.env.frame->action(commands::EDIT_UNDO);
        ASSERT_NE(undo, nullptr);
        // The menu's commands are enabled as the window idles.
        ASSERT_TRUE(waitUntil([&] { return undo->isEnabled(); }, SHEET_WAIT)) << "Undo stays disabled";
        undo->trigger();
        QCoreApplication::processEvents();
        ScriptItem* restored = window.doc().getRoot().find(item.getId());
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(stored(*restored), before) << "the undo record did not restore the item";
    }
    EXPECT_GT(sheets, 20);
    // The items that have no sheet of their own (they are edited through their parents or not at
    // all); a class that gains or loses its sheet must be moved here knowingly.
    std::ostringstream listed;
    for (const std::string& name : withoutSheet)
        listed << name << ' ';
    SCOPED_TRACE("without a sheet: " + listed.str());
    for (const char* name : { "ThreadItem", "ScheduleItem", "AggregateItem", "SaveItem", "EmailItem", "DataSourceItem",
             "FormValue", "DownloadHandlerItem", "Navigation", "SummaryCheckItem", "FormPopulator", "ClickItem" })
        EXPECT_FALSE(withoutSheet.contains(name)) << name;
}

TEST(ItemPropertiesSheetTest, ADataSourceEditedOnItsPageLoadsAsEdited)
{
    OdbcTestDatabase database("CREATE TABLE users (login TEXT, age INTEGER);\n"
                              "INSERT INTO users VALUES ('ann', 5);\n"
                              "INSERT INTO users VALUES ('bob', 7);\n");
    SheetWindow window;
    auto& item = static_cast<DataSourceItem&>(window.add(std::make_unique<DataSourceItem>(&window.doc())));
    // The tester chooses the source in the data-source dialog and the table in the table dialog.
    const std::wstring connect = database.connectString();
    DataSourceItemPropertiesDlg::setChoosers({ [connect](QWidget*, std::wstring& chosen, std::wstring& name) {
                                                  chosen = connect;
                                                  name = L"people";
                                                  return true;
                                              },
        [](QWidget*, const std::wstring& chosenConnect, std::wstring& table) {
            EXPECT_FALSE(chosenConnect.empty());
            table = L"users";
            return true;
        } });
    EXPECT_TRUE(window.openProperties(item, [](CResizablePropertySheet& sheet) {
        // A new item asks for its source as soon as the page shows; "From Table" then asks for
        // the table.
        ASSERT_TRUE(waitUntil(
            [&] {
                auto* connectEdit = sheet.findChild<QLineEdit*>(idcName(DataSourceItemPropertiesDlg::CONNECT_ID));
                return connectEdit && !connectEdit->text().isEmpty();
            },
            SHEET_WAIT));
        auto* fromTable = sheet.findChild<QRadioButton*>(idcName(DataSourceItemPropertiesDlg::LOAD_IDS[0]));
        ASSERT_NE(fromTable, nullptr);
        EXPECT_TRUE(fromTable->isChecked());
        pressOk(sheet);
    }));
    EXPECT_EQ(item.getTableName(), L"users");
    EXPECT_EQ(item.getDataSourceName(), L"people");
    EXPECT_EQ(item.getLoadType(), DataSourceItem::LOAD_TABLE);
    EXPECT_EQ(item.getMapType(), DataSourceItem::MAP_BY_NAME);

    // Played from its node's Play command.
    std::unique_ptr<ItemHandler> handler = window.doc().getHandlerFactory()->createHandler(item);
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->onCommand(ItemHandler::COMMAND_PLAY));
    ASSERT_TRUE(waitUntil([&] { return window.doc().getVariable(L"login") != nullptr; }, SHEET_WAIT));
    EXPECT_EQ(window.doc().getVariable(L"login")->getValue(), L"ann");
}

TEST(ItemPropertiesSheetTest, ASaveItemEditedOnItsPageWritesTheFileAsEditedAndKeepsItsMailSettings)
{
    SheetWindow window;
    window.doc().defineVariable(L"greeting", L"hello from the page");
    const std::filesystem::path file = window.env.folder.path() / "saved.txt";
    auto& item = static_cast<SaveItem&>(window.add(std::make_unique<SaveItem>(&window.doc())));

    // To a file: the expression of a variable.
    EXPECT_TRUE(window.openProperties(item, [&](CResizablePropertySheet& sheet) {
        QTest::mouseClick(sheet.findChild<QRadioButton*>(idcName(SaveItemPropertiesDlg::WHAT_IDS[0])), Qt::LeftButton);
        auto* expression = sheet.findChild<QLineEdit*>(idcName(SaveItemPropertiesDlg::EXPRESSION_ID));
        auto* name = sheet.findChild<QLineEdit*>(idcName(SaveItemPropertiesDlg::FILE_ID));
        ASSERT_TRUE(expression && name);
        expression->setText(QStringLiteral("${greeting}"));
        emit expression->textEdited(expression->text());
        name->setText(QString::fromStdWString(file.wstring()));
        emit name->textEdited(name->text());
        pressOk(sheet);
    }));
    EXPECT_EQ(item.getWriterClass(), L"VariableWriter");
    EXPECT_EQ(item.getVariableExpression(), L"${greeting}");
    std::unique_ptr<ItemHandler> handler = window.doc().getHandlerFactory()->createHandler(item);
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->onCommand(ItemHandler::COMMAND_PLAY));
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(file); }, SHEET_WAIT));
    std::ifstream in(file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("hello from the page"), std::string::npos) << written;

    // By mail: the recipients and subject typed on the page; an empty recipient is refused first.
    window.env.messages->shown.clear();
    EXPECT_TRUE(window.openProperties(item, [&](CResizablePropertySheet& sheet) {
        QTest::mouseClick(
            sheet.findChild<QRadioButton*>(idcName(SaveItemPropertiesDlg::DESTINATION_IDS[1])), Qt::LeftButton);
        pressOk(sheet);
        EXPECT_TRUE(sheet.isVisible()) << "OK without a recipient closed the sheet";
        auto* to = sheet.findChild<QLineEdit*>(idcName(SaveItemPropertiesDlg::EMAIL_TO_ID));
        auto* subject = sheet.findChild<QLineEdit*>(idcName(SaveItemPropertiesDlg::SUBJECT_ID));
        ASSERT_TRUE(to && subject);
        EXPECT_TRUE(to->isEnabled());
        to->setText(QStringLiteral("qa@example.test"));
        emit to->textEdited(to->text());
        subject->setText(QStringLiteral("Edited on the page"));
        emit subject->textEdited(subject->text());
        pressOk(sheet);
    }));
    ASSERT_FALSE(window.env.messages->shown.empty());
    EXPECT_EQ(window.env.messages->shown.front(), SaveItemPropertiesDlg::NO_RECIPIENT_TEXT);
    EXPECT_EQ(item.getSendType(), SaveItem::SEND_EMAIL);
    EXPECT_EQ(item.getEmailTo(), L"qa@example.test");
}

TEST(ItemPropertiesSheetTest, AThreadItemsThreadsAndRampAreEditedOnItsPage)
{
    SheetWindow window;
    auto& item = static_cast<ThreadItem&>(window.add(std::make_unique<ThreadItem>(&window.doc())));
    auto& request = static_cast<Request&>(*item.addItem(std::make_unique<Request>(&window.doc())));
    request.setProtocol(L"http");
    request.setHost(L"127.0.0.1:" + std::to_wstring(HttpFixtureServer::httpbin().port()));
    request.setPath(L"/get");
    window.showInTree();
    EXPECT_TRUE(window.openProperties(item, [](CResizablePropertySheet& sheet) {
        auto* threads = sheet.findChild<QSpinBox*>(idcName(1098));
        auto* increment = sheet.findChild<QSpinBox*>(idcName(1099));
        auto* gradual = sheet.findChild<QRadioButton*>(TablePropertyPage::radioName(1093, 1));
        auto* seconds = sheet.findChild<QSpinBox*>(idcName(1309));
        auto* iterations = sheet.findChild<QRadioButton*>(TablePropertyPage::radioName(1273, 2));
        auto* maxIterations = sheet.findChild<QSpinBox*>(idcName(1403));
        ASSERT_TRUE(threads && increment && gradual && seconds && iterations && maxIterations);
        // The ramp's fields wait for "Gradual"; the duration's for their choice.
        EXPECT_FALSE(increment->isEnabled());
        EXPECT_TRUE(seconds->isEnabled());
        EXPECT_FALSE(maxIterations->isEnabled());
        EXPECT_EQ(threads->maximum(), 500);
        threads->setValue(4);
        QTest::mouseClick(gradual, Qt::LeftButton);
        EXPECT_TRUE(increment->isEnabled());
        increment->setValue(2);
        QTest::mouseClick(iterations, Qt::LeftButton);
        EXPECT_FALSE(seconds->isEnabled());
        EXPECT_TRUE(maxIterations->isEnabled());
        maxIterations->setValue(3);
        pressOk(sheet);
    }));
    EXPECT_EQ(item.getProperty(L"maxThreads"), L"4");
    EXPECT_EQ(item.getProperty(L"startGradual"), L"true");
    EXPECT_EQ(item.getProperty(L"startIncrement"), L"2");
    EXPECT_EQ(item.getProperty(L"durationType"), L"2");
    EXPECT_EQ(item.getProperty(L"maxIterations"), L"3");

    // Played as edited: four workers, started two at a time, three iterations each.
    window.doc().getEngine().getCurrentState().stop();
    std::unique_ptr<ItemHandler> handler = window.doc().getHandlerFactory()->createHandler(item);
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->onCommand(ItemHandler::COMMAND_PLAY));
    EXPECT_TRUE(waitUntil([&] { return request.getSummary().getPlayed() >= 12; }, 60s))
        << request.getSummary().getPlayed();
    EXPECT_TRUE(waitUntil([&] { return item.getThreadController().getThreadCount() == 0; }, 60s));
    EXPECT_EQ(request.getSummary().getPlayed(), 12);
}

// The request's page shows the method the request is sent with: a recorded POST (GET by default,
// its body parameters sent by their own method) shows POST, and OK without a change of method
// leaves the request sending as it did; picking the other method changes it.
TEST(ItemPropertiesSheetTest, TheRequestPageShowsTheMethodTheRequestIsSentWith)
{
    SheetWindow window;
    struct Case {
        const char* name;
        std::int32_t defaultMethod;
        std::int32_t parameterMethod; // 0: no parameter
        bool click; // the tester picks the method not shown
        bool shownPost;
        std::int32_t storedAfter;
        const wchar_t* sentAfter;
    };
    const Case cases[] = {
        { "recorded POST", Request::METHOD_GET, Request::METHOD_POST, false, true, Request::METHOD_GET, L"POST" },
        { "GET with a query", Request::METHOD_GET, Request::METHOD_GET, false, false, Request::METHOD_GET, L"GET" },
        { "POST by default", Request::METHOD_POST, 0, false, true, Request::METHOD_POST, L"POST" },
        { "GET turned to POST", Request::METHOD_GET, 0, true, false, Request::METHOD_POST, L"POST" },
        { "POST turned to GET", Request::METHOD_POST, 0, true, true, Request::METHOD_GET, L"GET" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& request = static_cast<Request&>(window.add(std::make_unique<Request>(&window.doc())));
        request.setProtocol(L"http");
        request.setHost(L"127.0.0.1");
        request.setPath(L"/login");
        request.setDefaultMethod(c.defaultMethod);
        if (c.parameterMethod != 0)
            request.addItem(std::make_unique<Parameter>(&window.doc(), L"user", L"alice", true, c.parameterMethod));
        window.showInTree();
        EXPECT_TRUE(window.openProperties(request, [&](CResizablePropertySheet& sheet) {
            auto* get = sheet.findChild<QRadioButton*>(idcName(1084));
            auto* post = sheet.findChild<QRadioButton*>(idcName(1085));
            ASSERT_TRUE(get && post);
            EXPECT_EQ(post->isChecked(), c.shownPost);
            EXPECT_EQ(get->isChecked(), !c.shownPost);
            if (c.click)
                (c.shownPost ? get : post)->click();
            pressOk(sheet);
        }));
        EXPECT_EQ(request.getDefaultMethod(), c.storedAfter);
        EXPECT_EQ(request.getMethodName(), c.sentAfter);
    }
}
