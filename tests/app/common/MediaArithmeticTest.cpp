// The arithmetic under the picture screens: picker ticks and limit, photo browser pages,
// cropper frames and crops.
#include "app/common/JTImageCropperGeometry.h"
#include "app/common/JTImagePickerSelection.h"
#include "app/common/PhotoBrowserPages.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Picker ticks ---------------------------------------------------------------------------------

TEST(JTImagePickerSelectionTest, TicksFollowTheLimitAndKeepTheirOrder)
{
    struct Case {
        const char* name;
        std::int64_t limit;
        std::vector<long> ticks;
        std::vector<long> kept;
    };
    const Case cases[] = {
        { "OrderIsTickOrder", 9, { 5, 2, 9 }, { 5, 2, 9 } },
        { "LimitOneRefusesTheSecond", 1, { 3, 4 }, { 3 } },
        { "LimitZeroAllowsNone", 0, { 0, 1 }, {} },
        { "NegativeLimitAllowsNone", -1, { 0 }, {} },
        { "SameRowTwiceIsOnePick", 3, { 1, 1 }, { 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JTImagePickerSelection selection(c.limit);
        for (long row : c.ticks)
            selection.add(row);
        EXPECT_EQ(selection.rows(), c.kept);
    }
}

TEST(JTImagePickerSelectionTest, RemovingFreesRoomUnderTheLimit)
{
    JTImagePickerSelection selection(2);
    ASSERT_TRUE(selection.add(7));
    ASSERT_TRUE(selection.add(1));
    EXPECT_FALSE(selection.canAdd());
    EXPECT_TRUE(selection.remove(7));
    EXPECT_FALSE(selection.remove(7));
    EXPECT_TRUE(selection.add(4));
    EXPECT_EQ(selection.rows(), (std::vector<long> { 1, 4 }));
}

TEST(JTImagePickerSelectionTest, LimitMessageAndLargestAlbum)
{
    EXPECT_EQ(imagePickerLimitMessage(0), "您最多只能选择0张照片");
    EXPECT_EQ(imagePickerLimitMessage(9), "您最多只能选择9张照片");
    std::vector<device::PhotoAlbum> albums { { "a", "A", 3 }, { "b", "B", 7 }, { "c", "C", 7 } };
    EXPECT_EQ(imagePickerLargestAlbum(albums), 1u);  // the first of equal counts
    EXPECT_EQ(imagePickerLargestAlbum({}), std::nullopt);
}

// Photo browser pages --------------------------------------------------------------------------

TEST(PhotoBrowserPagesTest, RangeOfPicturesSetForAPage)
{
    struct Case {
        long page, count;
        PhotoBrowserPages::Range range;
    };
    const Case cases[] = {
        { 0, 1, { 0, 1 } },
        { 0, 5, { 0, 1 } },
        { 3, 5, { 2, 4 } },
        { 4, 5, { 3, 5 } },
        { 7, 5, { 6, 5 } },  // past the end: nothing
        { 0, 0, { 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + " of " + std::to_string(c.count));
        EXPECT_EQ(PhotoBrowserPages::imageRange(c.page, c.count), c.range);
    }
}

TEST(PhotoBrowserPagesTest, PageForOffsetTruncates)
{
    EXPECT_EQ(PhotoBrowserPages::pageForOffset(0, 395), 0);
    EXPECT_EQ(PhotoBrowserPages::pageForOffset(394.9, 395), 0);
    EXPECT_EQ(PhotoBrowserPages::pageForOffset(790, 395), 2);
    EXPECT_EQ(PhotoBrowserPages::pageForOffset(-30, 395), 0);  // rubber band before the first
    EXPECT_EQ(PhotoBrowserPages::pageForOffset(100, 0), 0);
}

TEST(PhotoBrowserPagesTest, DeletionOutcomes)
{
    using D = PhotoBrowserPages::Deletion;
    struct Case {
        const char* name;
        long page, count;
        D outcome;
    };
    const Case cases[] = {
        { "OnlyPictureCloses", 0, 1, { true, 1, 0, false } },
        { "MiddleOfThreeShowsTheNextAtItsPlace", 1, 3, { false, 2, 1, true } },
        { "LastOfThreeGoesBackOne", 2, 3, { false, 2, 1, false } },
        { "FirstOfTwoShowsTheSecond", 0, 2, { false, 1, 0, true } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PhotoBrowserPages::deletePage(c.page, c.count), c.outcome);
    }
    EXPECT_EQ(PhotoBrowserPages::closingFlightSide(1), 95);
    EXPECT_EQ(PhotoBrowserPages::closingFlightSide(3), 80);
}

// Cropper ----------------------------------------------------------------------------------------

TEST(JTImageCropperGeometryTest, SubImageOfTheSettledFrame)
{
    const ui::Rect crop { 0, 100, 375, 375 };
    struct Case {
        const char* name;
        ui::Size picture;
        std::optional<ui::Rect> latest;  // nullopt: the fitted frame
        ui::Rect expected;
    };
    const Case cases[] = {
        { "WideAtOnceIsItsHeightCentred", { 800, 400 }, std::nullopt, { 200, 0, 400, 400 } },
        { "TallAtOnceIsItsWidthWhereTheFrameLies", { 400, 800 }, std::nullopt,
            { 0, 200, 400, 400 } },
        { "SquareAtOnceIsAll", { 600, 600 }, std::nullopt, { 0, 0, 600, 600 } },
        { "TallZoomedTwiceMovedLeft", { 400, 800 }, ui::Rect { -375, -300, 750, 1500 },
            { 200, 213.33333333333334, 200, 200 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Rect latest = c.latest.value_or(JTImageCropperGeometry::fittedFrame(crop, c.picture));
        ui::Rect r = JTImageCropperGeometry::subImageRect(latest, crop, c.picture);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-9);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9);
    }
}

TEST(JTImageCropperGeometryTest, ScaleAndBorderOverflow)
{
    const ui::Rect crop { 0, 100, 375, 375 };
    ui::Rect fitted = JTImageCropperGeometry::fittedFrame(crop, { 400, 800 });
    EXPECT_EQ(fitted, (ui::Rect { 0, -87.5, 375, 750 }));
    ui::Rect large = JTImageCropperGeometry::largeFrame(fitted, 3);
    EXPECT_EQ(large, (ui::Rect { 0, 0, 1125, 2250 }));

    // Pinched smaller springs back to the fitted size about its centre.
    EXPECT_EQ(JTImageCropperGeometry::handleScaleOverflow({ 100, 100, 100, 200 }, fitted, large),
        (ui::Rect { -37.5, -175, 375, 750 }));
    // Pinched beyond the limit springs back to the largest size.
    EXPECT_EQ(JTImageCropperGeometry::handleScaleOverflow({ 0, 0, 2000, 4000 }, fitted, large),
        (ui::Rect { 437.5, 875, 1125, 2250 }));
    // Edges are pulled back over the crop frame.
    EXPECT_EQ(JTImageCropperGeometry::handleBorderOverflow({ 50, 120, 375, 750 }, crop, false),
        (ui::Rect { 0, 100, 375, 750 }));
    EXPECT_EQ(JTImageCropperGeometry::handleBorderOverflow({ -100, -700, 375, 750 }, crop, false),
        (ui::Rect { 0, -275, 375, 750 }));
    // A wide picture no higher than the frame is centred on it.
    EXPECT_EQ(JTImageCropperGeometry::handleBorderOverflow({ 0, 10, 750, 375 }, crop, true),
        (ui::Rect { 0, 100, 750, 375 }));
    // Dragging far from the centre moves less than the finger.
    ui::Point near = JTImageCropperGeometry::panCenter({ 187.5, 287.5 }, { 10, 0 }, crop, 375);
    ui::Point far = JTImageCropperGeometry::panCenter({ 300, 287.5 }, { 10, 0 }, crop, 375);
    EXPECT_DOUBLE_EQ(near.x, 197.5);
    EXPECT_LT(far.x - 300, 10);
}

// A picture whose stored pixels are red on the left half and blue on the right.
std::shared_ptr<ui::Image> halves(int w, int h, double scale)
{
    ui::ImageContext ctx({ w / scale, h / scale }, scale);
    ctx.context().fillRect({ 0, 0, w / scale / 2, h / scale }, ui::Color::rgb(255, 0, 0));
    ctx.context().fillRect(
        { w / scale / 2, 0, w / scale / 2, h / scale }, ui::Color::rgb(0, 0, 255));
    return ctx.makeImage();
}

bool isRed(const ui::Color& c)
{
    return c.red > 0.9 && c.blue < 0.1;
}
bool isBlue(const ui::Color& c)
{
    return c.blue > 0.9 && c.red < 0.1;
}

TEST(JTImageCropperGeometryTest, CropsTheUprightPictureInPixels)
{
    // Stored 400 × 200: red left, blue right. Tagged Right (a camera photo taken upright), it
    // shows 200 wide and 400 high with red on top and blue below.
    auto rotated = halves(400, 200, 1)->withOrientation(ui::ImageOrientation::Right);
    ASSERT_EQ(rotated->size(), (ui::Size { 200, 400 }));
    auto bottom = JTImageCropperGeometry::cropUpright(*rotated, { 0, 200, 200, 200 });
    ASSERT_TRUE(bottom);
    EXPECT_EQ(bottom->pixelWidth(), 200);
    EXPECT_EQ(bottom->pixelHeight(), 200);
    EXPECT_EQ(bottom->orientation(), ui::ImageOrientation::Up);
    EXPECT_TRUE(isBlue(bottom->pixelColor(100, 100)) || isRed(bottom->pixelColor(100, 100)));
    auto top = JTImageCropperGeometry::cropUpright(*rotated, { 0, 0, 200, 200 });
    ASSERT_TRUE(top);
    // The upright top half is one colour and the bottom half the other.
    EXPECT_NE(isRed(top->pixelColor(100, 100)), isRed(bottom->pixelColor(100, 100)));
    EXPECT_TRUE(isRed(top->pixelColor(10, 10)) == isRed(top->pixelColor(190, 190)));

    // A picture of scale 2: 100 × 50 points over 200 × 100 pixels. The right half in points is
    // the right half in pixels.
    auto sharp = halves(200, 100, 2);
    ASSERT_EQ(sharp->size(), (ui::Size { 100, 50 }));
    auto right = JTImageCropperGeometry::cropUpright(*sharp, { 50, 0, 50, 50 });
    ASSERT_TRUE(right);
    EXPECT_EQ(right->pixelWidth(), 100);
    EXPECT_EQ(right->pixelHeight(), 100);
    EXPECT_TRUE(isBlue(right->pixelColor(5, 5)));
    EXPECT_TRUE(isBlue(right->pixelColor(95, 95)));
}

}  // namespace
