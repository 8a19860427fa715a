/*
 * Checks how a progress ring turns a total and a counter into a clamped fraction and a
 * whole-percent label, and where its arc is painted. The number tests read the view directly; the
 * drawing test saves a picture and samples pixels from it. Every test builds its own view, so none
 * depends on another.
 */
#include "platform/ui/CircularProgressView.h"

#include "tests/platform/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace ui {
namespace {

class CircularProgressViewTest : public testing::UiTest { };

TEST_F(CircularProgressViewTest, CounterSetsTheClampedPercentage)
{
    struct Case {
        double total, counter;
        const char* label;
        double fraction;
    };
    // Label and fraction keep different precision: 33.4 of 100 reads "33" while the fraction stays
    // 0.334. A zero total and a NaN counter both give 0.
    for (const Case& c : std::vector<Case> {
             { 100, 50, "50", 0.5 },
             { 100, 150, "100", 1.0 },
             { 100, -5, "0", 0.0 },
             { 200, 50, "25", 0.25 },
             { 100, 33.4, "33", 0.334 },
             { 0, 10, "0", 0.0 },
             { 100, std::numeric_limits<double>::quiet_NaN(), "0", 0.0 },
         }) {
        SCOPED_TRACE(std::to_string(c.total) + "/" + std::to_string(c.counter));
        CircularProgressView view({ 0, 0, 80, 80 });
        view.setProgressTotal(c.total);
        view.setProgressCounter(c.counter);
        EXPECT_EQ(view.centerLabel().text(), c.label);
        EXPECT_DOUBLE_EQ(view.fraction(), c.fraction);
    }
}

TEST_F(CircularProgressViewTest, LabelKeepsItsTextUntilTheFirstChange)
{
    CircularProgressView view({ 0, 0, 80, 80 });
    view.centerLabel().setText("0%");
    EXPECT_EQ(view.centerLabel().text(), "0%");
    view.setProgressCounter(0);
    EXPECT_EQ(view.centerLabel().text(), "0");
}

TEST_F(CircularProgressViewTest, DrawsTheCompletedArcFromTheTop)
{
    auto view = std::make_shared<CircularProgressView>(Rect { 0, 0, 80, 80 });
    view->setCompletedColor(Color::rgb(255, 0, 0));
    // No total is set, so the quarter arc rests on the view's default total.
    view->setProgressCounter(25);
    auto path = saveArtifact(*view, "circular-progress-quarter");
    auto image = Image::contentsOfFile(path);
    ASSERT_TRUE(image);
    // Scale 2: the ring's right-hand top quarter is filled, its left-hand side is not.
    Color topRight = image->pixelColor(2 * 68, 2 * 20);
    Color left = image->pixelColor(2 * 3, 2 * 40);
    EXPECT_GT(topRight.red, 0.5);
    EXPECT_LT(left.alpha, 0.1);
}

}  // namespace
}  // namespace ui
