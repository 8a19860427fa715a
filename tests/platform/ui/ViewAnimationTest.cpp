/*
 * Checks how views move from old to new property values: the model getters give the end at once,
 * while the presentation getters take a time and give the value shown then. Time comes from the
 * fixture's test clock, so a test starts a block, advances with runFor and reads at now().
 * Completions are expected only after the clock has run, with runFor(0) where no time has to pass.
 * Further tests cover overlapping and cut animations, what a pending completion keeps alive, hit
 * testing, and live drawing against still pictures.
 */
#include "platform/ui/View.h"

#include "tests/platform/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ui {
namespace {

class ViewAnimationTest : public testing::UiTest {
protected:
    // The window keeps the view alive and visible to hit tests, so the loops that add a view on
    // each pass also remove it before the next.
    std::shared_ptr<View> addView(const Rect& frame)
    {
        auto v = std::make_shared<View>(frame);
        window->addSubview(v);
        return v;
    }
    // Reads whichever clock the fixture holds at the time, so it follows a replaced clock but must
    // not be called once `clock` has been reset.
    double now() const { return clock->monotonic(); }
};

// One animated value: what the block sets, how to read the drawn value as one number, and the
// number at the start and the end.
struct AnimationCase {
    std::string name;
    AnimationCurve curve;
    double delay;
    std::function<void(View&)> change;
    // The time is passed in, so one function serves for the delay, the middle and the end.
    std::function<double(const View&, double now)> presented;
    std::function<double(const View&)> model;
    double from;
    double to;
    // The curve's progress at 25 % of the duration (50 % is 0.5 for the symmetric curves).
    double at25;
    // Like `at25`, a fraction of the way from `from` to `to`, not a drawn value.
    double at50;
};

TEST_F(ViewAnimationTest, PresentationValuesFollowTheCurveWhileModelValuesJumpToTheEnd)
{
    // The view starts as { 0, 0, 100, 100 }, so its centre starts at 50 on both axes, and the
    // frame case ends at 100 + 100 / 2 = 150. Ease-in and ease-out mirror each other, which is why
    // their values at half time, 0.31536 and 0.68464, add up to 1.
    const std::vector<AnimationCase> cases = {
        { "frame, linear", AnimationCurve::Linear, 0,
            [](View& v) {
                v.setFrame({ 100, 0, 100, 100 });
            },
            [](const View& v, double t) { return v.presentationCenter(t).x; },
            [](const View& v) { return v.center().x; }, 50, 150, 0.25, 0.5 },
        { "centre, ease-in-out", AnimationCurve::EaseInOut, 0,
            [](View& v) {
                v.setCenter({ 50, 250 });
            },
            [](const View& v, double t) { return v.presentationCenter(t).y; },
            [](const View& v) { return v.center().y; }, 50, 250, 0.12916, 0.5 },
        { "alpha, ease-in-out", AnimationCurve::EaseInOut, 0, [](View& v) { v.setAlpha(0); },
            [](const View& v, double t) { return v.presentationAlpha(t); },
            [](const View& v) { return v.alpha(); }, 1, 0, 0.12916, 0.5 },
        { "bounds, ease-in", AnimationCurve::EaseIn, 0,
            [](View& v) {
                v.setBounds({ 0, 0, 300, 100 });
            },
            [](const View& v, double t) { return v.presentationBounds(t).width(); },
            [](const View& v) { return v.bounds().width(); }, 100, 300, 0.09346, 0.31536 },
        { "transform, ease-out", AnimationCurve::EaseOut, 0,
            [](View& v) { v.setTransform(AffineTransform::scale(3, 3)); },
            [](const View& v, double t) { return v.presentationTransform(t).a; },
            [](const View& v) { return v.transform().a; }, 1, 3, 0.37814, 0.68464 },
        { "background colour, linear", AnimationCurve::Linear, 0,
            [](View& v) { v.setBackgroundColor(Color::rgb(255, 0, 0)); },
            [](const View& v, double t) { return v.presentationBackgroundColor(t).red; },
            [](const View& v) { return v.backgroundColor().red; }, 0, 1, 0.25, 0.5 },
        { "alpha, linear, after a delay", AnimationCurve::Linear, 0.25,
            [](View& v) { v.setAlpha(0.2); },
            [](const View& v, double t) { return v.presentationAlpha(t); },
            [](const View& v) { return v.alpha(); }, 1, 0.2, 0.25, 0.5 },
    };
    // Binary fractions, so the clock's steps add up to the end exactly.
    constexpr double kDuration = 0.5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = addView({ 0, 0, 100, 100 });
        // Set outside a block, so it applies at once and gives the colour case its red start of 0.
        v->setBackgroundColor(Color::black());
        int completions = 0;
        bool finishedFlag = false;
        double start = now();
        View::animate(
            kDuration, c.delay, { c.curve, false }, [&] { c.change(*v); },
            [&](bool finished) {
                ++completions;
                finishedFlag = finished;
            });
        EXPECT_NEAR(c.model(*v), c.to, 1e-9);  // the model takes the end at once
        const double span = c.to - c.from;
        if (c.delay > 0) {
            // The delay is run in two halves to look at the value in its middle: the model is
            // already at the end, but the old value must still be shown.
            clock->runFor(c.delay / 2);
            EXPECT_NEAR(c.presented(*v, now()), c.from, 1e-9) << "held during the delay";
            clock->runFor(c.delay / 2);
        }
        EXPECT_NEAR(c.presented(*v, now()), c.from, 1e-9) << "0 %";
        clock->runFor(kDuration * 0.25);
        // Alpha going from 1 to 0 by 0.12916 should show 1 - 0.12916 = 0.87084. The tolerance
        // grows with the distance: 0.001 for that alpha, 0.2 for a centre that moves 200 points.
        EXPECT_NEAR(c.presented(*v, now()), c.from + span * c.at25, 1e-3 * std::abs(span))
            << "25 %";
        EXPECT_TRUE(v->hasAnimationsRunning(now()));
        // The window has to report the animations of its subviews as well as its own.
        EXPECT_TRUE(window->hasAnimationsRunning(now()));
        clock->runFor(kDuration * 0.25);
        EXPECT_NEAR(c.presented(*v, now()), c.from + span * c.at50, 1e-3 * std::abs(span))
            << "50 %";
        EXPECT_EQ(completions, 0);
        // The steps 0.125, 0.125 and 0.25 add up to the full 0.5, so the completion is due exactly
        // now.
        clock->runFor(kDuration * 0.5);
        EXPECT_NEAR(now() - start, c.delay + kDuration, 1e-9);
        EXPECT_NEAR(c.presented(*v, now()), c.to, 1e-9) << "100 %";
        EXPECT_FALSE(v->hasAnimationsRunning(now()));
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(finishedFlag);
        // Time well past the end must not bring a second completion.
        clock->runFor(1);
        EXPECT_EQ(completions, 1);
        v->removeFromSuperview();
    }
}

// The first animation takes x from 50 to 150 and is interrupted halfway, when 100 is shown but the
// model says 150. The second goes back to 50, from 150 by default or from 100 with
// beginFromCurrentState. Halfway through it the view is therefore at (150 + 50) / 2 = 100 or (100
// + 50) / 2 = 75.
TEST_F(ViewAnimationTest, ASecondAnimationStartsFromTheModelOrFromWhatIsShown)
{
    for (bool fromCurrent : { false, true }) {
        SCOPED_TRACE(fromCurrent ? "beginFromCurrentState" : "from the model value");
        auto v = addView({ 0, 0, 100, 100 });
        std::vector<std::string> events;
        View::animate(
            1, 0, { AnimationCurve::Linear, false },
            [&] {
                v->setCenter({ 150, 50 });
            },
            [&](bool finished) { events.push_back(finished ? "first done" : "first cut"); });
        clock->runFor(0.5);
        ASSERT_NEAR(v->presentationCenter(now()).x, 100, 1e-9);
        View::animate(
            1, 0, { AnimationCurve::Linear, fromCurrent },
            [&] {
                v->setCenter({ 50, 50 });
            },
            [&](bool finished) { events.push_back(finished ? "second done" : "second cut"); });
        EXPECT_EQ(v->center().x, 50);
        EXPECT_NEAR(v->presentationCenter(now()).x, fromCurrent ? 100 : 150, 1e-9);
        // Lets completions that are already due run without moving the shown values on.
        clock->runFor(0);
        EXPECT_EQ(events, (std::vector<std::string> { "first cut" }));
        // This reaches the moment when the first animation would have ended; the event list
        // checked below proves that it does not report a second time.
        clock->runFor(0.5);
        EXPECT_NEAR(v->presentationCenter(now()).x, fromCurrent ? 75 : 100, 1e-9);
        clock->runFor(0.5);
        EXPECT_EQ(events, (std::vector<std::string> { "first cut", "second done" }));
        EXPECT_NEAR(v->presentationCenter(now()).x, 50, 1e-9);
        v->removeFromSuperview();
    }
}

// One completion serves the whole block. Cutting alpha alone keeps it waiting, because the centre
// still moves; once the centre is cut too, it hears false, and only once.
TEST_F(ViewAnimationTest, CompletionHearsFalseOnlyWhenEveryValueItMovedWasCut)
{
    auto v = addView({ 0, 0, 100, 100 });
    std::vector<bool> results;
    View::animate(
        1,
        [&] {
            v->setAlpha(0.5);
            v->setCenter({ 200, 200 });
        },
        [&](bool finished) { results.push_back(finished); });
    clock->runFor(0.2);
    v->setAlpha(0.8);  // outside a block: stops the alpha animation at the new value
    EXPECT_EQ(v->presentationAlpha(now()), 0.8);
    clock->runFor(0);
    EXPECT_TRUE(results.empty()) << "the centre still moves";
    // Drops the remaining animation, and the view shows its model value at once, here { 200, 200
    // }.
    v->removeAllAnimations();
    EXPECT_EQ(v->presentationCenter(now()), (Point { 200, 200 }));
    clock->runFor(0);
    EXPECT_EQ(results, (std::vector<bool> { false }));
    // Runs past the block's original end at 1 second, where a leftover timer would add a second
    // result.
    clock->runFor(2);
    EXPECT_EQ(results, (std::vector<bool> { false }));
}

// A completion that holds the view it moves (a fading picture that removes itself) holds it
// only through the block's timer: a view that left the window mid-animation goes once the
// timer ran, or once the timer was dropped unrun with its clock.
TEST_F(ViewAnimationTest, AViewThatLeftTheWindowMidAnimationIsReleased)
{
    for (bool clockRuns : { true, false }) {
        SCOPED_TRACE(clockRuns ? "the timer runs" : "the clock is dropped unrun");
        // Each pass needs its own clock, because the second one throws its clock away. It must be
        // shared before animate is called so that the block's timer lands on it.
        clock = std::make_shared<foundation::TestClock>();
        foundation::Clock::setShared(clock);
        // Weak, so that watching the view does not keep it alive.
        std::weak_ptr<View> watched;
        std::vector<bool> results;
        {
            auto v = addView({ 0, 0, 100, 100 });
            watched = v;
            View::animate(
                1, [&] { v->setAlpha(0); },
                [v, &results](bool finished) {
                    results.push_back(finished);
                    v->removeFromSuperview();
                });
            clock->runFor(0.5);
            v->removeFromSuperview();
        }
        EXPECT_FALSE(watched.expired()) << "the pending completion holds it";
        if (clockRuns) {
            // Leaving the window halfway does not count as a cut, so the completion hears true at
            // the normal end.
            clock->runFor(0.5);
            EXPECT_EQ(results, (std::vector<bool> { true }));
        } else {
            // The shared slot and the fixture both hold the clock. Both must let go before its
            // timer, and with it the completion and the view, can be destroyed.
            foundation::Clock::setShared(nullptr);
            clock.reset();
            EXPECT_TRUE(results.empty());
        }
        EXPECT_TRUE(watched.expired());
    }
}

// Setting the centre again within the block replaces the target without counting as a cut.
// Halfway, x is (50 + 250) / 2 = 150, so the move starts from the original 50; starting from the
// intermediate 100 would give 175.
TEST_F(ViewAnimationTest, AValueSetTwiceInOneBlockMovesOnceAndFinishes)
{
    auto v = addView({ 0, 0, 100, 100 });
    std::vector<bool> results;
    View::animate(
        1, 0, { AnimationCurve::Linear, false },
        [&] {
            v->setCenter({ 100, 50 });
            v->setCenter({ 250, 50 });
        },
        [&](bool finished) { results.push_back(finished); });
    clock->runFor(0.5);
    EXPECT_NEAR(v->presentationCenter(now()).x, 150, 1e-9);
    clock->runFor(0.5);
    EXPECT_EQ(results, (std::vector<bool> { true }));
}

// The clock does not move here. Alpha, which is animated, still shows its start of 1, while the
// centre set in the inner closure already shows its end.
TEST_F(ViewAnimationTest, WithoutAnimationNothingMovesEvenInsideABlock)
{
    auto v = addView({ 0, 0, 100, 100 });
    View::animate(1, [&] {
        v->setAlpha(0.5);
        View::performWithoutAnimation([&] { v->setCenter({ 300, 300 }); });
    });
    EXPECT_EQ(v->presentationCenter(now()), (Point { 300, 300 }));
    EXPECT_EQ(v->presentationAlpha(now()), 1);
}

// Touches go to where the view will end up, not to where it is drawn. After 0.1 seconds a linear
// move of 200 points would have reached x = 70, so the tolerance of 10 around 50 relies on the
// default curve starting slowly.
TEST_F(ViewAnimationTest, HitTestingReadsModelValuesWhileTheDrawingMoves)
{
    auto v = addView({ 0, 0, 100, 100 });
    View::animate(1, [&] { v->setFrame({ 200, 300, 100, 100 }); });
    clock->runFor(0.1);
    EXPECT_NEAR(v->presentationCenter(now()).x, 50, 10);
    EXPECT_EQ(window->hitTest({ 250, 350 }), v);
    EXPECT_NE(window->hitTest({ 50, 50 }), v);
}

TEST_F(ViewAnimationTest, LiveDrawingShowsTheMiddleAndPicturesShowTheEnd)
{
    // An explicit white gives the places without the view a known colour to compare with.
    window->setBackgroundColor(Color::white());
    auto v = addView({ 0, 0, 100, 100 });
    v->setBackgroundColor(Color::rgb(255, 0, 0));
    View::animate(1, 0, { AnimationCurve::Linear, false }, [&] {
        v->setFrame({ 200, 0, 100, 100 });
    });
    clock->runFor(0.5);
    ImageContext live(window->bounds().size, 1);
    // Passing a time draws the presentation values: halfway from x = 0 to 200 the red square
    // covers 100 to 200, so 150 is red while 50 and 250 are white.
    Renderer::render(*window, live.context(), now());
    auto middle = live.makeImage();
    EXPECT_TRUE(testing::colorNear(testing::colorAt(*middle, { 150, 50 }), Color::rgb(255, 0, 0)));
    EXPECT_TRUE(testing::colorNear(testing::colorAt(*middle, { 50, 50 }), Color::white()));
    EXPECT_TRUE(testing::colorNear(testing::colorAt(*middle, { 250, 50 }), Color::white()));

    // No time is passed here, so the picture takes the model frame from 200 to 300, although the
    // animation is still running.
    auto picture = Renderer::renderImage(*window, 1);
    EXPECT_TRUE(testing::colorNear(testing::colorAt(*picture, { 250, 50 }), Color::rgb(255, 0, 0)));
    EXPECT_TRUE(testing::colorNear(testing::colorAt(*picture, { 150, 50 }), Color::white()));
}

TEST_F(ViewAnimationTest, AnAnimationChangesTheContentVersionUntilItEnds)
{
    auto v = addView({ 0, 0, 100, 100 });
    auto before = window->contentVersion();
    View::animate(0.3, [&] { v->setAlpha(0.4); });
    EXPECT_GT(window->contentVersion(), before);
    EXPECT_TRUE(window->hasAnimationsRunning(now()));
    // At exactly the end time the animation already counts as over. A single step covers the whole
    // duration, since 0.3 has no exact binary form and smaller steps might not add up to it.
    clock->runFor(0.3);
    EXPECT_FALSE(window->hasAnimationsRunning(now()));
}

}  // namespace
}  // namespace ui
