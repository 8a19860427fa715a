/*
 * Checks window snapshots by reading single pixels of the bitmap they return. The tests put plain
 * coloured boxes or a background in a window, take a snapshot and compare colour or alpha at
 * chosen points. Two of them use the fixture's window; the last makes a smaller one of its own.
 */
#include "platform/ui/WindowSnapshot.h"

#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace ui::testing {
namespace {

class WindowSnapshotTest : public UiTest {
protected:
    // Returns the box so that a test can hide, fade or move it once it is in the window.
    std::shared_ptr<View> addBox(const Rect& frame, const Color& colour)
    {
        auto box = std::make_shared<View>(frame);
        box->setBackgroundColor(colour);
        window->addSubview(box);
        return box;
    }
};

TEST_F(WindowSnapshotTest, HoldsWhatTheWindowShowsAtTheGivenScale)
{
    window->setBackgroundColor(Color::white());
    addBox({ 10, 20, 30, 40 }, Color::rgb(255, 0, 0));
    auto hidden = addBox({ 100, 100, 50, 50 }, Color::rgb(0, 0, 255));
    hidden->setHidden(true);

    struct Case {
        double scale;
    };
    for (Case c : { Case { 1 }, Case { 2 } }) {
        SCOPED_TRACE(c.scale);
        auto image = snapshotWindow(*window, Screen::size(), c.scale);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), static_cast<int>(375 * c.scale));
        EXPECT_EQ(image->pixelHeight(), static_cast<int>(667 * c.scale));
        EXPECT_EQ(image->scale(), c.scale);
        // Takes points and reads pixels: at scale 2, (39, 59) reads pixel (78, 118).
        auto at = [&](double x, double y) {
            return image->pixelColor(static_cast<int>(x * c.scale), static_cast<int>(y * c.scale));
        };
        // The box covers x 10 to 40 and y 20 to 60, so these two points lie just inside opposite
        // corners and x = 41 just past its right edge.
        EXPECT_EQ(at(11, 21), Color::rgb(255, 0, 0));
        EXPECT_EQ(at(39, 59), Color::rgb(255, 0, 0));
        EXPECT_EQ(at(41, 21), Color::white());
        EXPECT_EQ(at(125, 125), Color::white());  // the hidden box
        EXPECT_EQ(at(374, 666), Color::white());
    }
}

TEST_F(WindowSnapshotTest, ShowsTheEndStateOfAnAnimationAndLaterChanges)
{
    window->setBackgroundColor(Color::white());
    auto box = addBox({ 0, 0, 50, 50 }, Color::rgb(0, 128, 0));
    View::animate(0.3, [&] { box->setAlpha(0); });
    // Nothing advances the clock after the animation starts, so white here means the final alpha
    // of 0 was drawn, not a value on the way.
    auto during = snapshotWindow(*window, Screen::size());
    EXPECT_EQ(during->pixelColor(25, 25), Color::white());

    box->setAlpha(1);
    box->setFrame({ 100, 0, 50, 50 });
    auto after = snapshotWindow(*window, Screen::size());
    EXPECT_EQ(after->pixelColor(25, 25), Color::white());
    EXPECT_EQ(after->pixelColor(125, 25), Color::rgb(0, 128, 0));
    // The earlier picture is its own bitmap.
    EXPECT_EQ(during->pixelColor(125, 25), Color::white());
}

TEST_F(WindowSnapshotTest, ABitmapLargerThanTheWindowIsClearPastIt)
{
    auto small = std::make_shared<Window>(Rect { 0, 0, 100, 80 });
    small->setBackgroundColor(Color::rgb(0, 0, 0));
    auto image = snapshotWindow(*small, { 200, 100 });
    ASSERT_EQ(image->pixelWidth(), 200);
    ASSERT_EQ(image->pixelHeight(), 100);
    // Alpha tells the window's black from pixels it does not cover: x = 150 is past its width of
    // 100, y = 90 past its height of 80.
    EXPECT_EQ(image->pixelColor(50, 40).alpha, 1);
    EXPECT_EQ(image->pixelColor(150, 40).alpha, 0);
    EXPECT_EQ(image->pixelColor(50, 90).alpha, 0);
}

}  // namespace
}  // namespace ui::testing
