// The small controls and dialogs, the overlay window and the frame combo box.
#include "ui/toolkit/CDlgItemResizer.h"
#include "ui/toolkit/CFrameSelectComboBox.h"
#include "ui/toolkit/COverlayWnd.h"
#include "ui/toolkit/CSplashWnd.h"
#include "ui/toolkit/CToolTipCtrlEx.h"
#include "ui/toolkit/SmallControls.h"
#include "ui/toolkit/SmallDialogs.h"
#include "base/GenericException.h"
#include "core/model/StringTable.h"
#include "tests/support/FakeBrowser.h"
#include "tests/support/TestDocument.h"
#include "tests/ui/toolkit/ToolkitTestSupport.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace ostrel;

// A slot as a function, not a captureless lambda: GCC takes the copy of an empty lambda into
// Boost.Function's small-object buffer for a read of uninitialised memory.
static void paintMarks(QPainter& painter)
{
    // Three squares of 20 by 20 at x = 10, 50 and 90: red, pure white, and a white that is one
    // step short in its red part. The overlay tests probe them at x = 15, 55 and 95.
    painter.fillRect(QRect(10, 10, 20, 20), Qt::red);
    painter.fillRect(QRect(50, 10, 20, 20), Qt::white);
    painter.fillRect(QRect(90, 10, 20, 20), QColor(254, 255, 255));
}

TEST(SmallControls, ImageButtonPicksTheImageOfItsState)
{
    using B = CTransparentBitmapButton;
    struct Case {
        bool pressed, hover, focused, enabled;
        B::Image image;
    };
    // The rows fix the order of precedence: pressed, then hover, then focused, and only then
    // enabled or disabled. A disabled button under the mouse therefore still gets HOVER, and
    // DISABLED needs all three other states to be off.
    const Case cases[] = {
        { false, false, false, true, B::NORMAL },
        { true, true, true, true, B::PRESSED },
        { false, true, true, false, B::HOVER },
        { false, false, true, true, B::FOCUSED },
        { false, false, true, false, B::FOCUSED },
        { false, false, false, false, B::DISABLED },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pressed << c.hover << c.focused << c.enabled);
        EXPECT_EQ(B::imageFor(c.pressed, c.hover, c.focused, c.enabled), c.image);
    }
    test::application();
    B button;
    // A null pixmap is refused and reported by the return value.
    EXPECT_FALSE(button.load(QPixmap()));
    QPixmap strip(100, 17);
    strip.fill(B::KEY_COLOUR);
    EXPECT_TRUE(button.load(strip));
    // The button is never shown, so neither hover nor focus takes precedence over the disabled
    // state.
    button.setEnabled(false);
    EXPECT_EQ(button.currentImage(), B::DISABLED);
    button.setEnabled(true);
    button.setDown(true);
    EXPECT_EQ(button.currentImage(), B::PRESSED);
}

TEST(SmallControls, WebLinkOpensOnlyWebAddresses)
{
    struct Case {
        const char* text;
        bool opens;
    };
    const Case cases[] = {
        { "http://ostrel.test/download", true },
        { "HTTPS://ostrel.test/", true },
        { "file:///etc/passwd", false },
        { "/usr/bin/xterm", false },
        { "javascript:alert(1)", false },
        { "mailto:a@b.test", false },
        { "http://", false },
    };
    test::application();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CWebLink link(QString::fromLatin1(c.text));
        std::vector<QUrl> opened;
        // The opener stands in for the desktop's, so the test starts no web browser and can count
        // what would have been opened.
        link.setOpener([&](const QUrl& url) { opened.push_back(url); });
        EXPECT_EQ(link.open(), c.opens);
        // A refused address must not reach the opener at all; an accepted one reaches it once.
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
    }
    CWebLink link(QStringLiteral("http://ostrel.test/"));
    EXPECT_TRUE(link.font().underline());
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(0, 0, 255));
}

TEST(SmallControls, ListBoxExtentNeverShrinks)
{
    test::application();
    CHSListBox list;
    // addHSString answers the index of the new row: 0 for the first, 1 for the second.
    EXPECT_EQ(list.addHSString(QStringLiteral("a rather long line of text in the list")), 0);
    const int wide = list.getHorizontalExtent();
    EXPECT_GT(wide, 0);
    EXPECT_EQ(list.addHSString(QStringLiteral("short")), 1);
    // The extent is that of the widest line so far, so a shorter line leaves it as it was.
    EXPECT_EQ(list.getHorizontalExtent(), wide);
    list.addHSString(QStringLiteral("an even longer line of text than the first line in the list"));
    EXPECT_GT(list.getHorizontalExtent(), wide);
}

TEST(SmallControls, ToolTipsComeFromTheStringTableOnSeveralLines)
{
    test::application();
    // The string table is shared by the whole test program, so the last line of this test empties
    // it again.
    StringTable::setProgramStrings({ { 4001, L"first line\r\nsecond line" }, { 4002, L"own id" } });
    QWidget page;
    auto* edit = new QLineEdit(&page);
    // The control id is turned into an object name, and it is by this name that addWindowTool
    // finds the control.
    edit->setObjectName(idcName(4002));
    auto* other = new QLineEdit(&page);
    other->setObjectName(idcName(4003));
    CToolTipCtrlEx tips(&page);
    // The first number is the control, the second the string. The table's "\r\n" reaches the tool
    // tip as "\n".
    EXPECT_TRUE(tips.addWindowTool(4002, 4001));
    EXPECT_EQ(edit->toolTip(), QStringLiteral("first line\nsecond line"));
    // With one argument the control's id is also the string's id. Control 4003 exists, so the
    // refusal comes from the missing string.
    EXPECT_FALSE(tips.addWindowTool(4003)); // no string 4003
    EXPECT_FALSE(tips.addWindowTool(4099, 4001)); // no such control
    auto* third = new QLineEdit(&page);
    // This name merely begins with that of control 4002. The tip must still go to the control with
    // the exact name, where it replaces the earlier one.
    third->setObjectName(idcName(4002) + "x");
    EXPECT_TRUE(tips.addWindowTool(4002));
    EXPECT_EQ(edit->toolTip(), QStringLiteral("own id"));
    StringTable::setProgramStrings({});
}

TEST(SmallControls, SplashShowsOnceAndAPressClosesItWithoutPassingItOn)
{
    test::application();
    QPixmap picture(80, 40);
    picture.fill(Qt::darkBlue);
    QWidget main;
    main.show();
    CSplashWnd::showSplashScreen(&main, picture);
    CSplashWnd* first = CSplashWnd::current();
    ASSERT_NE(first, nullptr);
    // A second call while a splash window is up keeps the first window and makes no other.
    CSplashWnd::showSplashScreen(&main, picture);
    EXPECT_EQ(CSplashWnd::current(), first);

    // Counts the key presses that really arrive at the control, so a swallowed one can be told
    // from a delivered one.
    struct KeyCounter : QLineEdit {
        int keys = 0;
        void keyPressEvent(QKeyEvent* e) override
        {
            ++keys;
            QLineEdit::keyPressEvent(e);
        }
    };
    auto* edit = new KeyCounter;
    edit->setParent(&main);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(edit, &key);
    // The first press only closes the splash window. The same event sent again, with the splash
    // gone, gets through and is counted.
    EXPECT_EQ(edit->keys, 0);
    EXPECT_EQ(CSplashWnd::current(), nullptr);
    QCoreApplication::sendEvent(edit, &key);
    EXPECT_EQ(edit->keys, 1);

    // The timer closes it too; disabled splash screens never show.
    CSplashWnd::showSplashScreen(&main, picture, std::chrono::milliseconds(20));
    ASSERT_NE(CSplashWnd::current(), nullptr);
    // waitFor runs the event loop, without which the 20 ms timer could not fire.
    EXPECT_TRUE(test::waitFor([] { return CSplashWnd::current() == nullptr; }));
    CSplashWnd::enableSplashScreen(false);
    CSplashWnd::showSplashScreen(&main, picture);
    EXPECT_EQ(CSplashWnd::current(), nullptr);
    // The switch is static and outlives this test, so it has to be turned on again for later ones.
    CSplashWnd::enableSplashScreen(true);
}

TEST(SmallDialogs, UpgradeDialogShowsBothVersions)
{
    test::application();
    // Versions are packed in decimal, two digits for each of the lower parts, and the leading part
    // is shown one less: 30120 splits into 3, 01 and 20 and reads "2.1.20"; 20105 reads "1.1.5".
    UpgradeRequiredDlg dialog(30120, 20105);
    EXPECT_EQ(dialog.getDocumentVersionText(), QStringLiteral("2.1.20"));
    EXPECT_EQ(dialog.getProgramVersionText(), QStringLiteral("1.1.5"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Upgrade Required"));
    EXPECT_FALSE(dialog.findChild<QPushButton*>(idcName(1270))->isEnabled()); // no download address known
    // Control 1 accepts the dialog and control 2 rejects it. The second case needs a fresh dialog
    // because the first already has its result.
    dialog.findChild<QPushButton*>(idcName(1))->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    UpgradeRequiredDlg aborted(30120, 20105);
    aborted.findChild<QPushButton*>(idcName(2))->click();
    EXPECT_EQ(aborted.result(), QDialog::Rejected);
}

TEST(SmallDialogs, SetStyleAppliesAtOnceAndCancelDoesNotUndoOrReport)
{
    test::application();
    std::vector<std::pair<std::wstring, std::wstring>> set;
    bool refuse = false;
    // Stands in for the code that sets the property: it records each call, or throws while refuse
    // is set.
    const auto setter = [&](const std::wstring& name, const std::wstring& value) {
        if (refuse)
            throw GenericException(L"Unable to set property %s", name);
        set.emplace_back(name, value);
    };
    {
        CSetStyleDlg dialog(setter, L"color", L"red");
        EXPECT_EQ(dialog.findChild<QLabel*>(idcName(1324))->text(), QStringLiteral("color"));
        auto* value = dialog.findChild<QLineEdit*>(idcName(1323));
        value->setText(QStringLiteral("blue\"; alert(1); \""));
        // Button 1270 applies the value and leaves the dialog open. The quotes in the text would
        // break a script that was pasted together from it.
        dialog.findChild<QPushButton*>(idcName(1270))->click();
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(set[0].second, L"blue\"; alert(1); \""); // handed over as data, unchanged
        value->setText(QStringLiteral("green"));
        // "green" was typed but not applied, so cancelling neither sends it nor takes back the
        // value applied before: there is still one call, and getValue answers the last applied
        // text.
        dialog.reject();
        EXPECT_EQ(set.size(), 1u);
        EXPECT_EQ(dialog.getValue(), L"blue\"; alert(1); \"");
    }
    {
        // Answers the error message below; it must live as long as messages can come.
        test::MessageScript messages(IDOK);
        CSetStyleDlg dialog(setter, L"width", L"10px");
        dialog.findChild<QLineEdit*>(idcName(1323))->setText(QStringLiteral("bad"));
        refuse = true;
        dialog.accept();
        // A setter that throws keeps the dialog from being accepted, and getValue still answers
        // the initial "10px".
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(messages.texts().size(), 1u);
        // The text names command 1270, the number of the apply button, although accept was called
        // here.
        EXPECT_EQ(
            messages.texts()[0], L"Uncaught exception while executing (command=1270): Unable to set property width");
        EXPECT_EQ(dialog.getValue(), L"10px");
        refuse = false;
        // The same dialog and text succeed once the setter no longer throws, so a failed attempt
        // leaves nothing behind that blocks the next.
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.getValue(), L"bad");
    }
}

TEST(OverlayWindow, CoversItsTargetAndShowsOnlyNonWhiteMarks)
{
    test::application();
    QWidget frame;
    frame.resize(400, 300);
    auto* target = new QWidget(&frame);
    // The target lies away from its parent's origin, so its geometry differs from its place on the
    // screen. The overlay is a window of its own and must use the global position.
    target->setGeometry(20, 30, 200, 100);
    frame.show();
    COverlayWnd overlay;
    EXPECT_TRUE(overlay.create(*target));
    EXPECT_EQ(overlay.geometry(), QRect(target->mapToGlobal(QPoint(0, 0)), QSize(200, 100)));
    // Mouse events have to go through the overlay to the window below it.
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));

    // Nobody draws: everything is transparent.
    QImage empty = overlay.render();
    // The first and the last pixel of the 200 by 100 image.
    EXPECT_EQ(qAlpha(empty.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(empty.pixel(199, 99)), 0);

    // render draws by raising paintSignal, so whoever is connected supplies the marks. The scoped
    // connection ends with this variable.
    boost::signals2::scoped_connection mark = overlay.paintSignal.connect(&paintMarks);
    const QImage marked = overlay.render();
    EXPECT_EQ(marked.pixel(15, 15), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(marked.pixel(55, 15)), 0); // white is the transparent key
    EXPECT_EQ(marked.pixel(95, 15), qRgb(254, 255, 255)); // any other colour shows
    EXPECT_EQ(qAlpha(marked.pixel(150, 80)), 0);

    target->setGeometry(40, 50, 300, 150);
    // The overlay takes its new place and size from this call, and the next rendered image has the
    // new size too.
    overlay.resizeTo(*target);
    EXPECT_EQ(overlay.geometry(), QRect(target->mapToGlobal(QPoint(0, 0)), QSize(300, 150)));
    EXPECT_EQ(overlay.render().size(), QSize(300, 150));
}

// Where no compositing manager blends a translucent window, its transparent part hides what is
// below: the window is shaped to the marks and hidden while nothing is drawn.
TEST(OverlayWindow, IsShapedToItsMarksAndHiddenWithoutThem)
{
    test::application();
    QWidget frame;
    frame.resize(400, 300);
    auto* target = new QWidget(&frame);
    target->setGeometry(20, 30, 200, 100);
    frame.show();
    COverlayWnd overlay;
    ASSERT_TRUE(overlay.create(*target));
    overlay.refresh();
    EXPECT_FALSE(overlay.isVisible()) << "nothing drawn, nothing shown";

    {
        // The connection lives only in this block, so the refresh after it finds nobody drawing
        // and hides the window again.
        boost::signals2::scoped_connection mark = overlay.paintSignal.connect(&paintMarks);
        overlay.refresh();
        EXPECT_TRUE(overlay.isVisible());
        // The mask covers the red and the near-white square but not the pure white one, matching
        // what render makes transparent.
        const QRegion shape = overlay.mask();
        EXPECT_TRUE(shape.contains(QPoint(15, 15)));
        EXPECT_TRUE(shape.contains(QPoint(95, 15)));
        EXPECT_FALSE(shape.contains(QPoint(55, 15))) << "white is no mark";
        EXPECT_FALSE(shape.contains(QPoint(150, 80)));
    }
    overlay.refresh();
    EXPECT_FALSE(overlay.isVisible()) << "the marks went, the window with them";
}

TEST(FrameCombo, ListsTheFramesOfTheActivePage)
{
    test::application();
    struct Case {
        const char* name;
        FrameTree frames;
        QStringList listed;
    };
    // The top frame is never listed, so a page without further frames gives an empty list. Nested
    // frames are listed as well: "nav" stands below "left" and comes before "main".
    const Case cases[] = {
        { "no frames", { { { "top" }, {}, L"", L"http://a.test/" } }, {} },
        { "two framesets",
            { { { "top" }, {}, L"", L"http://a.test/" }, { { "f1" }, { "top" }, L"left", L"" },
                { { "f11" }, { "f1" }, L"nav", L"" }, { { "f2" }, { "top" }, L"main", L"" } },
            { "left", "nav", "main" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeBrowser browser;
        browser.frames = c.frames;
        test::TestDocument doc;
        doc.setPrimaryBrowser(&browser);
        CFrameSelectComboBox combo;
        // fill answers the number of entries it listed.
        EXPECT_EQ(combo.fill(doc), c.listed.size());
        QStringList listed;
        for (int i = 0; i < combo.count(); ++i)
            listed.append(combo.itemText(i));
        EXPECT_EQ(listed, c.listed);
    }
    CFrameSelectComboBox combo;
    combo.addItem("stale");
    // The cast picks the overload that takes a browser. A null browser empties the combo box,
    // including entries from before.
    EXPECT_EQ(combo.fill(static_cast<Browser*>(nullptr)), 0);
    EXPECT_EQ(combo.count(), 0);
}
