/*
 * Checks helpers that work on plain Qt widgets and images: finding a child by its caption, placing
 * a control beside another, recognising the program's own windows, and loading an icon with a
 * transparent background. Each test first makes the shared QApplication, which widgets and pixmaps
 * need, and then builds a small widget tree that is never shown. The top widgets live on the stack
 * and delete their children.
 */
#include "ui/toolkit/WindowHelpers.h"

#include "base/GenericException.h"

#include "tests/support/TestSupport.h"
#include "tests/ui/toolkit/ToolkitTestSupport.h"

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::MiscUtils;

TEST(WindowHelpers, SearchChildrenFindsCaptionsDepthFirst)
{
    static_cast<void>(test::application());
    QWidget top;
    auto* group = new QWidget(&top); // no caption: searched, never matched
    auto* inner = new QLabel(QStringLiteral("Save As"), group);
    auto* later = new QPushButton(QStringLiteral("Save As Copy"), &top);
    EXPECT_EQ(searchChildren(top, { L"Save As" }, CaptionMatch::Exact), inner);
    EXPECT_EQ(searchChildren(top, { L"save as" }, CaptionMatch::Exact), nullptr); // case-sensitive
    EXPECT_EQ(searchChildren(top, { L"Save As C.*" }, CaptionMatch::Regex), later);
    EXPECT_EQ(searchChildren(top, { L"Save" }, CaptionMatch::Regex), nullptr); // the whole caption
    // An invalid pattern is reported as a GenericException, not as a caption that was not found.
    EXPECT_THROW(static_cast<void>(searchChildren(top, { L"(" }, CaptionMatch::Regex)), GenericException);
}

TEST(WindowHelpers, MoveRelativePlacesBesideTheReference)
{
    static_cast<void>(test::application());
    QDialog dialog;
    auto* reference = new QLineEdit(&dialog);
    reference->setGeometry(100, 50, 80, 20);
    auto* control = new QPushButton(&dialog);
    control->setGeometry(0, 0, 30, 20);
    moveRelative(*control, *reference, 5, 2);
    // A positive distance counts from the reference's right edge: 100 + 80 + 5 = 185, and 50 + 2 =
    // 52 down. The size is kept.
    EXPECT_EQ(control->geometry(), QRect(185, 52, 30, 20));
    moveRelative(*control, *reference, -5, 0);
    // A negative distance places the control to the left: 100 - 30 - 5 = 65.
    EXPECT_EQ(control->geometry(), QRect(65, 50, 30, 20));
}

TEST(WindowHelpers, OwnWindowsAreKnownByTheirAncestors)
{
    static_cast<void>(test::application());
    QWidget main;
    QWidget popup;
    QWidget stranger;
    auto* dialogOfMain = new QWidget(&main);
    auto* deep = new QWidget(new QWidget(&popup));
    auto* other = new QWidget(&stranger);
    EXPECT_TRUE(isOstrelWindow(*dialogOfMain, &main, {}));
    // The ancestor may be several levels up and may come from the list of further windows.
    EXPECT_TRUE(isOstrelWindow(*deep, &main, { &popup }));
    EXPECT_FALSE(isOstrelWindow(*other, &main, { &popup }));
    EXPECT_FALSE(isOstrelWindow(main, &main, {})); // not the window itself
}

TEST(WindowHelpers, LoadedImageIsTransparentWhereItsCornerColourIs)
{
    static_cast<void>(test::application());
    test::TempDir folder;
    QImage image(4, 4, QImage::Format_RGB32);
    // RGB32 stores no transparency, so what the loaded image has of it comes from loadImage.
    image.fill(QColor(192, 192, 192));
    image.setPixel(2, 2, qRgb(255, 0, 0));
    const auto file = folder.file("icon.png");
    ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
    const QImage loaded = loadImage(file.wstring()).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(loaded.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(loaded.pixel(2, 2)), 255);
    EXPECT_THROW(static_cast<void>(loadImage(folder.file("missing.png").wstring())), GenericException);
}
