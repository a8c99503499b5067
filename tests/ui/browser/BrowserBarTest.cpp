// The address bar: its layout rules, its history, its keys, and driving a real Qt WebEngine view
// back and forth over fixture pages.
#include "ui/browser/BrowserBarDlg.h"
#include "base/Text.h"
#include "tests/support/TestLabels.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/browser/WebEngineTestSupport.h"
#include "ui/toolkit/CUrlCombo.h"
#include "ui/toolkit/SmallControls.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;
namespace fs = std::filesystem;

// Checks the bare calculation and the shown widget against one table, so the two cannot drift
// apart. In each row the go button stands 92 right of the combo's width: 700 + 92 = 792, 280 + 92
// = 372.
TEST(BrowserBar, ComboAndGoFollowTheBarWidth)
{
    struct Case {
        int barWidth, comboWidth, goX;
    };
    // Below the cap the combo is 220 narrower than the bar: 500 - 220 = 280 and 919 - 220 = 699.
    // 920 is the first width that gives 700, so the last two rows stand on either side of the
    // limit.
    const Case cases[] = {
        { 1000, 700, 792 }, // the combo stops growing at 700
        { 500, 280, 372 },
        { 920, 700, 792 },
        { 919, 699, 791 },
    };
    TempDir dir;
    BrowserBarDlg bar(nullptr, dir.path());
    bar.show(); // a hidden widget hears of its new size only once shown
    for (const Case& c : cases) {
        SCOPED_TRACE(c.barWidth);
        EXPECT_EQ(BrowserBarDlg::layoutFor(c.barWidth).comboWidth, c.comboWidth);
        EXPECT_EQ(BrowserBarDlg::layoutFor(c.barWidth).goX, c.goX);
        // The checks follow without a turn of the event loop, so the bar must place its children
        // within the resize itself.
        bar.resize(c.barWidth, BrowserBarDlg::BAR_HEIGHT);
        EXPECT_EQ(bar.getCombo().width(), c.comboWidth);
        EXPECT_EQ(bar.getCombo().x(), BrowserBarDlg::COMBO_LEFT); // the left edge stays
        EXPECT_EQ(bar.getGoButton().pos(), QPoint(c.goX, BrowserBarDlg::BUTTON_TOP));
    }
    // The images are there: no button is left blank.
    EXPECT_EQ(bar.getBackButton().size(), CTransparentBitmapButton::IMAGE_SIZE);
}

TEST(BrowserBar, AddUrlSelectsTheEntryOrItsSlashForm)
{
    TempDir dir;
    {
        // The block ends this bar before the next one loads the history it left in the folder.
        BrowserBarDlg seed(nullptr, dir.path());
        seed.addUrl(L"http://127.0.0.1/shop/");
        seed.addUrl(L"http://127.0.0.1/other");
    }
    BrowserBarDlg bar(nullptr, dir.path());
    bar.loadHistory();
    ASSERT_EQ(bar.getCombo().count(), 2);
    // Known with a "/": the history keeps the stored form, which is selected.
    bar.addUrl(L"http://127.0.0.1/shop");
    EXPECT_EQ(bar.getCombo().currentText(), "http://127.0.0.1/shop/");
    // An unchanged count shows that the address was matched to its slash form and not stored
    // beside it.
    EXPECT_EQ(bar.getCombo().count(), 2);
    bar.addUrl(L"http://127.0.0.1/other");
    EXPECT_EQ(bar.getCombo().currentText(), "http://127.0.0.1/other");
    // New: stored and selected; it survives a restart.
    bar.addUrl(L"http://127.0.0.1/new");
    EXPECT_EQ(bar.getCombo().currentText(), "http://127.0.0.1/new");
    // The bar above is still alive, so its new entry must already be stored when addUrl returns.
    // Three entries are the two seeded ones and /new; /shop added none.
    BrowserBarDlg again(nullptr, dir.path());
    again.loadHistory();
    EXPECT_EQ(again.getCombo().count(), 3);
    bar.setUrl(L"http://127.0.0.1/typed");
    EXPECT_EQ(bar.getCombo().currentText(), "http://127.0.0.1/typed");
}

TEST(BrowserBar, CompletesTypedAddresses)
{
    struct Case {
        const wchar_t* typed;
        const wchar_t* address;
    };
    const Case cases[] = {
        { L"127.0.0.1:8080/x", L"http://127.0.0.1:8080/x" },
        { L"https://h/", L"https://h/" },
        { L"file:/tmp/a.html", L"file:/tmp/a.html" },
        { L"C:\\pages\\a.html", L"C:\\pages\\a.html" },
        { L"About:Blank", L"About:Blank" },
        { L"about:version", L"http://about:version" },
        { L"mailto:a@b", L"http://mailto:a@b" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.typed));
        EXPECT_EQ(BrowserBarDlg::completeAddress(c.typed), c.address);
    }
}

TEST(BrowserBar, EditingKeysReachTheComboDespiteMainWindowShortcuts)
{
    TempDir dir;
    QMainWindow window;
    // The window owns the bar as its central widget and deletes it.
    auto* bar = new BrowserBarDlg(&window, dir.path());
    window.setCentralWidget(bar);
    int triggered = 0;
    for (const QKeySequence& keys : { QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::Key_F5) }) {
        auto* action = new QAction(&window);
        action->setShortcut(keys);
        QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
        window.addAction(action);
    }
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window)); // window shortcuts need an active window
    QLineEdit* edit = bar->getCombo().lineEdit();
    bar->getCombo().setFocus();
    edit->setText("http://127.0.0.1/cut-me");
    edit->selectAll();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // The key goes to the widget that has the focus, as a user's would, so Qt's choice between the
    // window's shortcut and the editing key is really made. Sent to the window it would prove
    // nothing about the combo.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), ""); // cut by the combo
    EXPECT_EQ(triggered, 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5); // not an editing key: the window's shortcut
    // This also proves that the shortcuts work at all; without it the zero after Ctrl+X could come
    // from actions that never fire.
    EXPECT_EQ(triggered, 1);
}

OSTREL_TEST_LABEL(BrowserBarPage, browser);

TEST(BrowserBarPage, GoesToAddressesAndBackAndForward)
{
    TempDir dir;
    QWebEngineView view;
    BrowserBarDlg bar(nullptr, dir.path());
    bar.setView(&view);
    std::vector<QString> entered;
    QObject::connect(&bar, &BrowserBarDlg::addressEntered, [&](const QString& address) { entered.push_back(address); });
    int loads = 0;
    // Failed loads count as well, which is why the view's address is checked after each step.
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool) { ++loads; });
    const auto go = [&](const std::string& address) {
        // The count is taken before the key press, so a load that finished earlier cannot end the
        // wait.
        const int before = loads;
        bar.getCombo().setEditText(QString::fromStdString(address));
        QTest::keyClick(&bar.getCombo(), Qt::Key_Return); // keys reach the combo, which passes them on
        return waitFor([&] { return loads > before; });
    };
    const auto press = [&](CTransparentBitmapButton& button) {
        const int before = loads;
        QTest::mouseClick(&button, Qt::LeftButton);
        return waitFor([&] { return loads > before; });
    };
    const std::string first = fixturePage("welcome.html");
    const std::string second = fixturePage("elements.html");
    // Typed without its scheme: completed, then loaded.
    ASSERT_TRUE(go(first.substr(std::string("http://").size())));
    EXPECT_EQ(view.url().toString().toStdString(), first);
    ASSERT_TRUE(go(second));
    EXPECT_EQ(view.url().toString().toStdString(), second);
    EXPECT_EQ(entered, (std::vector<QString> { QString::fromStdString(first), QString::fromStdString(second) }));
    ASSERT_TRUE(press(bar.getBackButton()));
    EXPECT_EQ(view.url().toString().toStdString(), first);
    ASSERT_TRUE(press(bar.getForwardButton()));
    EXPECT_EQ(view.url().toString().toStdString(), second);
    // Both addresses went into the history, newest first.
    BrowserBarDlg reloaded(nullptr, dir.path());
    reloaded.loadHistory();
    // Going back and forward between the two pages added no entries.
    ASSERT_EQ(reloaded.getCombo().count(), 2);
    EXPECT_EQ(reloaded.getCombo().itemText(0).toStdString(), second);
}
