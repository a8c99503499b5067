// Captured images, screen shots and colour checks without a window: what is stored, how labels are
// sized and how a colour is looked for around a point.
#include "app/items/capture/BitmapCheckItem.h"
#include "app/items/capture/CaptureItem.h"
#include "app/items/capture/ScreenShot.h"
#include "base/Text.h"
#include "core/engine/CheckItem.h"

#include "tests/support/ArchiveForms.h"
#include "tests/support/ItemRoundTrip.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// A 20 x 20 picture, white but for one pixel.
screen::Picture pictureWith(int x, int y, std::uint32_t argb)
{
    // The pixels lie row by row, 20 to a row: (3, 4) is index 4 * 20 + 3 = 83. Nothing checks the
    // coordinates, so callers must keep both between 0 and 19.
    std::vector<std::uint32_t> pixels(20 * 20, 0xffffffffU);
    pixels[static_cast<std::size_t>(y * 20 + x)] = argb;
    return screen::Picture(20, 20, pixels);
}

} // namespace

TEST(CaptureItem, KeepsItsImageNameTimeAndReviewThroughBothArchivesAndCountsAFailedReview)
{
    TestDocument document;
    CaptureItem capture(&document, pictureWith(3, 4, 0xff102030U));
    capture.setName(L"Login page");
    capture.setTimeStamp(1700000000);
    capture.setReviewNotes(L"Logo is cut off");
    capture.setFailedReview(true);
    // Two captures without data would also compare equal, so the checks on getData() below mean
    // something only if there is an image here.
    ASSERT_FALSE(capture.getData().empty());
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        TestDocument into;
        const auto read = storeAndLoad<CaptureItem>(form, capture, into);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getName(), L"Login page");
        EXPECT_EQ(read->getTimeStamp(), 1700000000);
        EXPECT_EQ(read->getReviewNotes(), L"Logo is cut off");
        EXPECT_TRUE(read->getFailedReview());
        EXPECT_EQ(read->getData(), capture.getData());
        // The failed review must also be counted in the summary of the capture that was read back,
        // not just return as a flag.
        EXPECT_EQ(read->getSummary().getAttribute(L"assertions"), 1);
        // Decoding shows that the stored bytes still form a picture of the original size; equal
        // bytes alone would not prove that they are an image.
        const screen::Picture image = read->loadImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), 20);
        EXPECT_EQ(image.height(), 20);
    }
    // Files of the first schema hold the image alone.
    TestDocument into;
    // The same capture is written as schema 1. Its name and failed review were set above, yet they
    // come back empty and false, while the image bytes are unchanged.
    const auto old = storeAndLoad<CaptureItem>(ArchiveForm::Binary, capture, into, storedAtSchema("CaptureItem", 1));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->getName(), L"");
    EXPECT_FALSE(old->getFailedReview());
    EXPECT_EQ(old->getData(), capture.getData());
}

TEST(CaptureItem, SavesPngImagesIntoAFolderUnderItsIdAndNothingWithoutAnImage)
{
    TestDocument document;
    TempDir folder;
    // One solid colour, so that the pixel read from the middle later can stand for the whole
    // picture even after lossy encoding.
    CaptureItem capture(&document, screen::Picture(20, 20, std::vector<std::uint32_t>(20 * 20, 0xffff0000U)));
    capture.saveToFolder(folder.path());
    // The item's id makes the file name, so captures with different ids can share a folder without
    // overwriting each other.
    const std::string bytes = readFileBytes(folder.path() / format(L"ostrel-%d.png", capture.getId()));
    const screen::Picture saved = screen::Picture::decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_FALSE(saved.isNull());
    const std::optional<screen::Rgb> red = saved.pixel(10, 10); // red, as near as JPEG keeps it
    // Must be an ASSERT: the next lines dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(red.has_value());
    EXPECT_GT(red->red, 240);
    EXPECT_LT(red->green + red->blue, 30);
    const std::optional<FolderImage::NamedImage> named = capture.namedImage();
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->fileName, toUtf8(format(L"ostrel-%d.png", capture.getId())));
    // A PNG file begins with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(named->png.substr(1, 3), "PNG");

    // This item has no picture. Saving it is not an error: no file appears and namedImage() has no
    // value.
    CaptureItem empty;
    empty.saveToFolder(folder.path());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / format(L"ostrel-%d.png", empty.getId())));
    EXPECT_FALSE(empty.namedImage().has_value());
}

TEST(CaptureItem, LabelHeightShrinksUntilTheTextFitsTheWidthButNotBelowSix)
{
    struct Case {
        std::size_t length;
        int width;
        int height;
    };
    // The height stays between 6 and 15. On a width of 300, 42 characters still get 15 while a
    // 43rd drops the height to 13 and 60 characters bring it to 11. 200 characters on 100 stop at
    // 6, and a width of 1000 does not raise a short text above 15.
    const Case cases[] = { { 42, 300, 15 }, { 60, 300, 11 }, { 43, 300, 13 }, { 200, 100, 6 }, { 10, 1000, 15 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " on " + std::to_string(c.width));
        EXPECT_EQ(CaptureItem::labelHeight(c.length, c.width), c.height);
    }
}

TEST(BitmapCheckItem, FindsTheColourWithinItsToleranceAtThePointOrInTheAreaAroundIt)
{
    struct Case {
        const char* name;
        int pixelX, pixelY;
        std::uint32_t colour;
        int xTolerance, yTolerance;
        std::int32_t type;
        bool passes;
        std::wstring condition;
    };
    const std::wstring notFound = L"Color RGB(10,20,30) not found";
    const std::wstring found = L"Color RGB(10,20,30) found";
    // The tolerance of 5 is held against the sum of the channel differences. 0x0c121f is
    // (12,18,31), which differs from (10,20,30) by 2 + 2 + 1 = 5 and passes; 0x0d121f gives 3 + 2
    // + 1 = 6 and fails. The area tolerance is a whole width, not a reach to each side: with 2
    // around (10,10), x = 11 is inside and x = 12 is not.
    const Case cases[] = {
        { "distance 5 at the point", 10, 10, 0xff0c121fU, 0, 0, BitmapCheckItem::TYPE_FOUND, true, L"" },
        { "distance 6 at the point", 10, 10, 0xff0d121fU, 0, 0, BitmapCheckItem::TYPE_FOUND, false, notFound },
        { "one off inside the area", 11, 9, 0xff0a141eU, 2, 2, BitmapCheckItem::TYPE_FOUND, true, L"" },
        { "two off outside the area", 12, 10, 0xff0a141eU, 2, 2, BitmapCheckItem::TYPE_FOUND, false, notFound },
        { "inverted, nothing there", 10, 10, 0xffffffffU, 0, 0, BitmapCheckItem::TYPE_NOT_FOUND, true, L"" },
        { "inverted, colour there", 10, 10, 0xff0a141eU, 0, 0, BitmapCheckItem::TYPE_NOT_FOUND, false, found },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapCheckItem check;
        check.setR(10);
        check.setG(20);
        check.setB(30);
        check.setRGBTolerance(5);
        check.setX(10);
        check.setY(10);
        check.setXTolerance(c.xTolerance);
        check.setYTolerance(c.yTolerance);
        check.setType(c.type);
        const auto result = check.checkPicture(pictureWith(c.pixelX, c.pixelY, c.colour));
        EXPECT_EQ(result->passed, c.passes);
        // A check that passes has an empty condition. One that fails says what went wrong, and the
        // wording turns round with the type.
        EXPECT_EQ(result->condition(), c.condition);
    }
    // The area may reach past the picture's edge: those points match nothing, not even black.
    BitmapCheckItem edge;
    // Around the corner the area takes in negative coordinates. The one black pixel, at (5, 5),
    // lies beyond its reach, so a pass could come only from points outside the picture being taken
    // for black.
    edge.setX(0);
    edge.setY(0);
    edge.setXTolerance(3);
    edge.setYTolerance(3);
    EXPECT_FALSE(edge.checkPicture(pictureWith(5, 5, 0xff000000U))->passed);
}

TEST(ScreenShot, KeepsItsSettingsThroughBothArchivesAndAManualReviewStaysFlagged)
{
    ScreenShot shot;
    shot.setLabel(L"After login");
    shot.setScalingPercent(50);
    // The ${dir} placeholder must come back as it was typed: the item stores the text, not an
    // expanded path.
    shot.setFileName(L"${dir}/shot.png");
    shot.setSaveToFile(true);
    shot.setAddLabel(false);
    shot.setSource(std::wstring(ScreenShot::SOURCE_DESKTOP));
    shot.setScroll(true);
    shot.setFlagForReview(true);
    for (const ArchiveForm form : BOTH_FORMS) {
        SCOPED_TRACE(formName(form));
        TestDocument into;
        const auto read = storeAndLoad<ScreenShot>(form, shot, into);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getLabel(), L"After login");
        EXPECT_EQ(read->getScalingPercent(), 50);
        EXPECT_EQ(read->getFileName(), L"${dir}/shot.png");
        EXPECT_TRUE(read->getSaveToFile());
        EXPECT_FALSE(read->getAddLabel());
        EXPECT_EQ(read->getSource(), ScreenShot::SOURCE_DESKTOP);
        EXPECT_TRUE(read->getScroll());
        EXPECT_TRUE(read->getFlagForReview());
    }
    // A manual review item of a file older than the review flag is still one to review.
    ManualReviewItem review;
    TestDocument into;
    // No setter was called on this item, so the flag, source and documentation checked below do
    // not depend on anything the test supplied.
    const auto old
        = storeAndLoad<ManualReviewItem>(ArchiveForm::Binary, review, into, storedAtSchema("ManualReviewItem", 5));
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->getFlagForReview());
    EXPECT_EQ(old->getSource(), ScreenShot::SOURCE_BROWSER);
    EXPECT_EQ(old->getDocumentation(), ManualReviewItem::REVIEW_DOCUMENTATION);
}
