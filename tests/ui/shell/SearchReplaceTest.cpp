// The Search/Replace bar of the main window: F3 shows it, "&Search" walks the items whose
// properties hold the text, "Replace" changes them undoably, and the status bar says what was
// found or changed.
#include "tests/ui/support/WindowTestSupport.h"

#include "app/shell/DocumentFile.h"
#include "app/items/http/Request.h"
#include "app/shell/ScriptSearch.h"
#include "app/tree/HandlerFactory.h"
#include "app/tree/ItemHandler.h"
#include "ui/shell/CommandTable.h"
#include "ui/shell/FramePages.h"
#include "ui/shell/FrameViews.h"
#include "ui/shell/SearchReplaceView.h"
#include "ui/tree/ScriptTreeModel.h"
#include "ui/tree/ScriptTreeView.h"

#include <QPushButton>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <boost/regex.hpp>

namespace ostrel::test {
namespace {

// A script of two steps: "Step one" with two requests of the shop's cart, "Checkout cart" with
// the payment request. Opened into the frame as the tester would.
struct ShopScript {
    long stepOne = 0;
    long viewCart = 0;
    long addToCart = 0;
    long checkout = 0;
    long pay = 0;
};

ShopScript openShopScript(FrameEnvironment& env)
{
    const std::filesystem::path file = env.folder.file("shop.ox");
    {
        COstrelDoc document;
        document.file().onNewDocument();
        document.file().resetDocument();
        ScriptItem& root = document.getRoot();
        auto* one = root.addItem(std::make_unique<Step>(&document, L"Step one"));
        const auto addRequest = [&document](ScriptItem& step, const std::wstring& path, const std::wstring& name) {
            auto request = std::make_unique<Request>(&document);
            request->setHost(L"shop.test");
            request->setPath(path);
            static_cast<void>(request->setProperty(L"itemName", name));
            return step.addItem(std::move(request));
        };
        addRequest(*one, L"/cart/view", L"View cart");
        addRequest(*one, L"/cart/add", L"");
        auto* checkout = root.addItem(std::make_unique<Step>(&document, L"Checkout cart"));
        addRequest(*checkout, L"/pay", L"");
        if (!document.file().onSaveDocument(file.wstring()))
            throw std::runtime_error("the shop script could not be written");
    }
    if (!env.frame->openDocument(file.wstring()))
        throw std::runtime_error("the shop script could not be opened");
    const auto& steps = env.frame->document().getRoot().getSubItems();
    ShopScript ids;
    ids.stepOne = steps.at(0)->getId();
    ids.viewCart = steps.at(0)->getSubItems().at(0)->getId();
    ids.addToCart = steps.at(0)->getSubItems().at(1)->getId();
    ids.checkout = steps.at(1)->getId();
    ids.pay = steps.at(1)->getSubItems().at(0)->getId();
    return ids;
}

CSearchReplaceView& searchView(CMainFrame& frame)
{
    auto* view = dynamic_cast<CSearchReplaceView*>(frame.views().findView(framePages::SEARCH_REPLACE_VIEW));
    if (!view)
        throw std::runtime_error("the main window has no search view");
    return *view;
}

void click(CSearchReplaceView& view, int button)
{
    auto* target = view.findChild<QPushButton*>(QStringLiteral("button%1").arg(button));
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton);
}

void type(QLineEdit& edit, const QString& text)
{
    edit.selectAll();
    QTest::keyClicks(&edit, text);
}

// The id of the item selected in the script tree; 0 for none.
long selectedItemId(CMainFrame& frame)
{
    CScriptTreeView& tree = frame.scriptTree();
    HandlerFactory* factory = frame.document().getHandlerFactory();
    ItemHandler* handler
        = factory ? factory->getHandlerForTreeItem(tree.treeModel().nodeOf(tree.currentIndex())) : nullptr;
    return handler ? handler->getItem().getId() : 0;
}

std::wstring statusOf(CMainFrame& frame) { return frame.statusBar()->currentMessage().toStdWString(); }

std::wstring found(std::wstring_view verb, std::wstring_view text, long id, std::wstring_view property)
{
    return format(ScriptSearch::FOUND_IN_PROPERTY, verb, text, id, property);
}

} // namespace

TEST(SearchReplace, F3ShowsTheBarThenSearchesReplacesAndUndoRestores)
{
    FrameEnvironment env;
    CMainFrame& frame = *env.frame;
    frame.show();
    const ShopScript ids = openShopScript(env);
    COstrelDoc& document = frame.document();
    CSearchReplaceView& view = searchView(frame);
    ASSERT_FALSE(view.isVisible()) << "the bar starts hidden";

    // F3 shows the bar with the caret in the search text; the mask starts as everything.
    ASSERT_NE(frame.action(commands::SEARCH_REPLACE), nullptr);
    EXPECT_TRUE(frame.action(commands::SEARCH_REPLACE)->isEnabled());
    frame.runCommand(commands::SEARCH_REPLACE);
    ASSERT_TRUE(waitUntil([&view] { return view.isVisible(); }, std::chrono::seconds(5)));
    EXPECT_EQ(view.maskEdit().text(), QStringLiteral(".*"));
    EXPECT_TRUE(view.searchEdit().hasFocus() || QApplication::focusWidget() == nullptr);

    // Each Search goes on with the next item and wraps around to the start.
    type(view.searchEdit(), QStringLiteral("cart"));
    const std::vector<std::pair<long, std::wstring>> walk { { ids.viewCart, L"path" }, { ids.addToCart, L"path" },
        { ids.checkout, L"name" }, { ids.viewCart, L"path" } };
    for (const auto& [id, property] : walk) {
        click(view, CSearchReplaceView::SEARCH_BUTTON);
        EXPECT_EQ(statusOf(frame), found(ScriptSearch::FOUND, L"cart", id, property));
        EXPECT_EQ(selectedItemId(frame), id);
    }
    // F3 while the bar is shown is the next Search.
    frame.runCommand(commands::SEARCH_REPLACE);
    EXPECT_EQ(statusOf(frame), found(ScriptSearch::FOUND, L"cart", ids.addToCart, L"path"));
    frame.runCommand(commands::SEARCH_REPLACE);
    frame.runCommand(commands::SEARCH_REPLACE);
    EXPECT_EQ(selectedItemId(frame), ids.viewCart);

    // Replace works on the item shown: its path, then its name, then the next item.
    type(view.replaceEdit(), QStringLiteral("basket"));
    const std::size_t undos = document.getUndoStack().size();
    ScriptItem& viewCart = *document.getRoot().find(ids.viewCart);
    ScriptItem& addToCart = *document.getRoot().find(ids.addToCart);
    click(view, CSearchReplaceView::REPLACE_BUTTON);
    EXPECT_EQ(statusOf(frame), found(ScriptSearch::REPLACED, L"cart", ids.viewCart, L"path"));
    EXPECT_EQ(viewCart.getProperty(L"path"), L"/basket/view");
    EXPECT_EQ(document.getUndoStack().size(), undos + 1);
    EXPECT_TRUE(document.isModified());
    click(view, CSearchReplaceView::REPLACE_BUTTON);
    EXPECT_EQ(statusOf(frame), found(ScriptSearch::REPLACED, L"cart", ids.viewCart, L"itemName"));
    EXPECT_EQ(viewCart.getProperty(L"itemName"), L"View basket");
    click(view, CSearchReplaceView::REPLACE_BUTTON);
    EXPECT_EQ(statusOf(frame), found(ScriptSearch::REPLACED, L"cart", ids.addToCart, L"path"));
    EXPECT_EQ(addToCart.getProperty(L"path"), L"/basket/add");
    EXPECT_EQ(selectedItemId(frame), ids.addToCart);
    EXPECT_EQ(document.getUndoStack().size(), undos + 3);

    // Edit > Undo brings each old value back, one replacement at a time.
    frame.runCommand(commands::EDIT_UNDO);
    EXPECT_EQ(document.getRoot().find(ids.addToCart)->getProperty(L"path"), L"/cart/add");
    EXPECT_EQ(document.getRoot().find(ids.viewCart)->getProperty(L"path"), L"/basket/view");
    frame.runCommand(commands::EDIT_UNDO);
    frame.runCommand(commands::EDIT_UNDO);
    EXPECT_EQ(document.getRoot().find(ids.viewCart)->getProperty(L"path"), L"/cart/view");
    EXPECT_EQ(document.getRoot().find(ids.viewCart)->getProperty(L"itemName"), L"View cart");
    EXPECT_EQ(document.getUndoStack().size(), undos);

    // A text nowhere in the script is reported; an invalid mask is reported by the window's guard.
    type(view.searchEdit(), QStringLiteral("CART"));
    click(view, CSearchReplaceView::SEARCH_BUTTON);
    EXPECT_EQ(statusOf(frame), format(ScriptSearch::NOT_FOUND, L"CART"));
    type(view.maskEdit(), QStringLiteral("(unclosed"));
    click(view, CSearchReplaceView::SEARCH_BUTTON);
    ASSERT_EQ(env.messages->shown.size(), 1U);
    EXPECT_EQ(env.messages->shown.front().rfind(L"Regex Error while executing (command=273): ", 0), 0U);

    // The edits take the bar's width less 100, and 60 when the bar is narrower than that.
    view.resize(300, view.height());
    EXPECT_EQ(view.searchEdit().width(), 200);
    EXPECT_EQ(view.replaceEdit().width(), 200);
    view.resize(80, view.height());
    EXPECT_EQ(view.searchEdit().width(), 60);
}

// The search itself, one fresh search per row, over the shop script in the frame's document.
TEST(SearchReplace, FindsWhatTheRulesSayAndPassesOverWhatTheTesterCannotChange)
{
    FrameEnvironment env;
    const ShopScript ids = openShopScript(env);
    COstrelDoc& document = env.frame->document();
    using Mode = ScriptSearch::Mode;
    using Outcome = ScriptSearch::Outcome;
    struct Row {
        const char* name;
        std::wstring text;
        std::wstring mask;
        std::function<void()> prepare;
        Outcome outcome;
        long item;
        std::wstring property;
    };
    const auto idText = [](long id, const wchar_t* rest) { return std::to_wstring(id) + rest; };
    const std::vector<Row> rows {
        { "case-sensitive", L"CART", L".*", {}, Outcome::NotFound, 0, {} },
        { "mask matches the whole name only", L"View", L"Name", {}, Outcome::NotFound, 0, {} },
        { "mask naming the property", L"View", L"itemName", {}, Outcome::Found, ids.viewCart, L"itemName" },
        { "a leading number finds the item by id", idText(ids.pay, L" zz"), L".*", {}, Outcome::FoundById, ids.pay,
            {} },
        { "not when the mask leaves out the id", idText(ids.pay, L" zz"), L"abc", {}, Outcome::NotFound, 0, {} },
        { "an inherited step and what it holds are passed over", L"cart", L"name|path",
            [&] {
                static_cast<Step*>(document.getRoot().find(ids.checkout))->setIsInherited(true);
                document.getRoot().find(ids.viewCart)->setExternalSource(L"cart.ox");
                document.getRoot().find(ids.addToCart)->setExternalSource(L"cart.ox");
            },
            Outcome::NotFound, 0, {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.prepare)
            row.prepare();
        ScriptSearch search(document, document);
        const ScriptSearch::Result result = search.run({ row.text, {}, row.mask }, Mode::Find);
        EXPECT_EQ(result.outcome, row.outcome);
        EXPECT_EQ(result.item ? result.item->getId() : 0, row.item);
        EXPECT_EQ(result.property, row.property);
        if (row.outcome == Outcome::NotFound) {
            EXPECT_EQ(result.status, format(ScriptSearch::NOT_FOUND, row.text));
        }
        if (row.outcome == Outcome::FoundById) {
            EXPECT_EQ(result.status, format(ScriptSearch::FOUND_ITEM, row.item));
        }
    }
    EXPECT_THROW(ScriptSearch(document, document).run({ L"cart", {}, L"(unclosed" }, Mode::Find), boost::regex_error);
}

TEST(SearchReplace, ReplaceSkipsWhatCannotChangeAndNeverReplacesItsOwnReplacement)
{
    FrameEnvironment env;
    const ShopScript ids = openShopScript(env);
    COstrelDoc& document = env.frame->document();
    ScriptItem& stepOne = *document.getRoot().find(ids.stepOne);
    ScriptItem& viewCart = *document.getRoot().find(ids.viewCart);
    const std::size_t undos = document.getUndoStack().size();

    // The item type "Step" sorts before the name but cannot be written: the name is replaced,
    // with one undo record.
    ScriptSearch search(document, document);
    ScriptSearch::Result result = search.run({ L"Step", L"Stage", L".*" }, ScriptSearch::Mode::Replace);
    EXPECT_EQ(result.outcome, ScriptSearch::Outcome::Found);
    EXPECT_EQ(result.property, L"name");
    EXPECT_EQ(stepOne.getProperty(L"name"), L"Stage one");
    EXPECT_EQ(stepOne.getProperty(L"itemType"), L"Step");
    EXPECT_EQ(document.getUndoStack().size(), undos + 1);

    // A replacement holding the text moves on instead of growing the value it just wrote.
    ScriptSearch grow(document, document);
    ASSERT_EQ(grow.run({ L"cart", L"cart2", L".*" }, ScriptSearch::Mode::Find).item, &viewCart);
    const std::vector<std::pair<long, std::wstring>> replaced { { ids.viewCart, L"path" },
        { ids.viewCart, L"itemName" }, { ids.addToCart, L"path" } };
    for (const auto& [id, property] : replaced) {
        result = grow.run({ L"cart", L"cart2", L".*" }, ScriptSearch::Mode::Replace);
        EXPECT_EQ(result.item ? result.item->getId() : 0, id);
        EXPECT_EQ(result.property, property);
    }
    EXPECT_EQ(viewCart.getProperty(L"path"), L"/cart2/view");
    EXPECT_EQ(viewCart.getProperty(L"itemName"), L"View cart2");

    // Replace after a find on the script's last item works on that item, not on the first match.
    ScriptSearch last(document, document);
    ASSERT_EQ(last.run({ L"/pay", {}, L"path" }, ScriptSearch::Mode::Find).item->getId(), ids.pay);
    EXPECT_EQ(last.getResumeItemId(), 0);
    result = last.run({ L"/pay", L"/checkout", L"path" }, ScriptSearch::Mode::Replace);
    ASSERT_NE(result.item, nullptr);
    EXPECT_EQ(result.item->getId(), ids.pay);
    EXPECT_EQ(result.item->getProperty(L"path"), L"/checkout");
}

} // namespace ostrel::test
