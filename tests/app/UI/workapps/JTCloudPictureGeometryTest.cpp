/*
 * Checks the layout arithmetic for showing a picture: its size in the view, its frame there, its
 * frame on the full screen and the area a double tap zooms to. The sizes run on from one test to
 * the next: 375 × 250, 200 × 2000 and 201 × 603 are results of the fit table and serve as inputs
 * to the later tests.
 */
#include "app/UI/workapps/JTCloudPictureGeometry.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct FitCase {
    const char* name;
    std::optional<ui::Size> picture;
    ui::Size fitted;
};

TEST(JTCloudPictureGeometryTest, FitTable)
{
    const ui::Size view { 375, 603 };  // 375 × 667 less the bar
    // A 100 × 300 picture could grow 3.75 times by width but only 2.01 by height, so it becomes
    // 201 × 603. Without a picture, or with an empty one, the width stays and the height is 0.
    const FitCase cases[] = {
        { "SmallEnlargedToTheWidth", ui::Size { 120, 80 }, { 375, 250 } },
        { "SmallAndTallFitsTheHeight", ui::Size { 100, 300 }, { 201, 603 } },
        { "WideShrunkToTheWidth", ui::Size { 1500, 600 }, { 375, 150 } },
        { "TallButNarrowKeepsItsSize", ui::Size { 200, 2000 }, { 200, 2000 } },
        { "LargeBothWaysFitsTheWidth", ui::Size { 750, 3000 }, { 375, 1500 } },
        { "ExactlyTheView", ui::Size { 375, 603 }, { 375, 603 } },
        { "NoPicture", std::nullopt, { 375, 0 } },
        { "EmptyPicture", ui::Size { 0, 0 }, { 375, 0 } },
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Size s = cloudpicture::fittedSize(view, c.picture);
        EXPECT_DOUBLE_EQ(s.width, c.fitted.width);
        EXPECT_DOUBLE_EQ(s.height, c.fitted.height);
    }
}

TEST(JTCloudPictureGeometryTest, FittedFrameCentresLowPicturesAndTopsTallOnes)
{
    ui::Rect low = cloudpicture::fittedFrame({ 375, 250 }, 375, 667, 64);
    EXPECT_DOUBLE_EQ(low.origin.x, 0);
    // 539 points remain between the two bars, so the centre is at 269.5 and the top at 144.5.
    EXPECT_DOUBLE_EQ(low.origin.y, (667 - 64 - 64) / 2.0 - 125);
    ui::Rect tall = cloudpicture::fittedFrame({ 200, 2000 }, 375, 667, 64);
    EXPECT_DOUBLE_EQ(tall.origin.x, 87.5);
    EXPECT_DOUBLE_EQ(tall.origin.y, 0);
}

TEST(JTCloudPictureGeometryTest, FullScreenFillsTheWidthOrTheHeight)
{
    ui::Rect wide = cloudpicture::fullScreenFrame({ 375, 250 }, { 375, 667 });
    EXPECT_DOUBLE_EQ(wide.size.width, 375);
    EXPECT_DOUBLE_EQ(wide.size.height, 250);
    EXPECT_DOUBLE_EQ(wide.origin.y, (667 - 250) / 2.0);
    ui::Rect tall = cloudpicture::fullScreenFrame({ 201, 603 }, { 375, 667 });
    EXPECT_DOUBLE_EQ(tall.size.height, 667);
    EXPECT_DOUBLE_EQ(tall.size.width, 201.0 * 667 / 603);
    EXPECT_DOUBLE_EQ(tall.origin.x, (375 - tall.size.width) / 2);
}

TEST(JTCloudPictureGeometryTest, DoubleTapZoomsAroundTheTap)
{
    ui::Rect wide = cloudpicture::zoomRect({ 375, 250 }, { 100, 300 }, 667);
    EXPECT_DOUBLE_EQ(wide.size.width, 375.0 * 250 / 667);
    EXPECT_DOUBLE_EQ(wide.size.height, 250.0 * 250 / 667);
    EXPECT_DOUBLE_EQ(wide.origin.x + wide.size.width / 2, 100);
    EXPECT_DOUBLE_EQ(wide.origin.y + wide.size.height / 2, 300);
    // 667 / 603 would zoom only about 1.1 times, yet the sides are halved: the factor here is 2.
    // The origin may go negative, here -0.25.
    ui::Rect tall = cloudpicture::zoomRect({ 201, 603 }, { 50, 60 }, 667);
    EXPECT_DOUBLE_EQ(tall.size.width, 100.5);
    EXPECT_DOUBLE_EQ(tall.size.height, 301.5);
    EXPECT_DOUBLE_EQ(tall.origin.x, 50 - 50.25);
}

}  // namespace
