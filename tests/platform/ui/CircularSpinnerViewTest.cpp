/*
 * Checks an indeterminate spinner in two ways. The static arcAt is sampled over seconds for the
 * arc's length and start; a real spinner is then started in the window, turned by the fixture's
 * clock and stopped. The clock must advance between the two transforms, or they would be equal.
 */
#include "platform/ui/CircularSpinnerView.h"

#include "tests/platform/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ui {
namespace {

class CircularSpinnerViewTest : public testing::UiTest { };

double turns(const CircularSpinnerView::Arc& a)
{
    return (a.end - a.start) / (2 * M_PI);
}

TEST_F(CircularSpinnerViewTest, ArcGrowsThenShrinksAndKeepsMovingForward)
{
    struct Case {
        double seconds;
        double length;  // in turns
    };
    // 0.39 is halfway between the shortest and the longest arc, (0.03 + 0.75) / 2. A negative time
    // gives the shortest.
    const std::vector<Case> cases = {
        { 0, 0.03 },
        { 1.333 / 4, 0.39 },
        { 1.333 / 2, 0.75 },
        { 1.333 * 3 / 4, 0.39 },
        { 1.333, 0.03 },
        { -5, 0.03 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_NEAR(turns(CircularSpinnerView::arcAt(c.seconds)), c.length, 1e-3);
    }
    // A new cycle begins where the last one's tail stopped, so the start never jumps back.
    double previous = CircularSpinnerView::arcAt(0).start;
    for (double t = 0.01; t < 4; t += 0.01) {
        double start = CircularSpinnerView::arcAt(t).start;
        // The remainder folds the difference into −π to π, so a start that wraps past a full turn
        // still counts as a small step forward.
        double step = std::remainder(start - previous, 2 * M_PI);
        EXPECT_GE(step, -1e-9) << t;
        previous = start;
    }
}

TEST_F(CircularSpinnerViewTest, ShownWhileTurningOnTheClock)
{
    auto spinner = std::make_shared<CircularSpinnerView>(Rect { 100, 100, 40, 40 });
    window->addSubview(spinner);
    EXPECT_TRUE(spinner->isHidden());

    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    double now = clock->monotonic();
    EXPECT_TRUE(spinner->hasAnimationsRunning(now));
    AffineTransform before = spinner->presentationTransform(now);
    clock->runFor(0.5);
    AffineTransform after = spinner->presentationTransform(clock->monotonic());
    EXPECT_NE(before, after) << "the spinner turns with the clock";
    saveArtifact(*spinner, "circular-spinner");

    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_FALSE(spinner->hasAnimationsRunning(clock->monotonic()));
}

}  // namespace
}  // namespace ui
