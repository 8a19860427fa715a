// Key-frame values of a presentation animation: a repeating rotation through -a, +a, -a (the
// jiggle of an editable grid item) and an opacity pulse, read at points of the clock.
#include "platform/ui/View.h"

#include "tests/platform/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
namespace {

class PropertyAnimationKeyFramesTest : public testing::UiTest {
protected:
    static double angleOf(const AffineTransform& t) { return std::atan2(t.b, t.a); }
};

TEST_F(PropertyAnimationKeyFramesTest, RotationPassesThroughEachValueAtEvenSteps)
{
    const double a = 3 * M_PI / 360;
    auto v = std::make_shared<View>(Rect { 0, 0, 60, 60 });
    window->addSubview(v);
    PropertyAnimation jiggle;
    jiggle.property = PropertyAnimation::Property::Rotation;
    jiggle.values = { -a, a, -a };
    jiggle.duration = 0.2;
    jiggle.repeatCount = std::numeric_limits<double>::infinity();
    v->addAnimation("jiggle", jiggle);
    const double begin = clock->monotonic();

    struct Case {
        double at;  // seconds after the animation was added
        double angle;
    };
    // Halfway through a cycle is +a; a quarter is between -a and +a (0); the cycle repeats.
    const std::vector<Case> cases = { { 0.0, -a }, { 0.05, 0 }, { 0.1, a }, { 0.15, 0 },
        { 0.25, 0 }, { 0.3, a }, { 60.1, a } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_NEAR(angleOf(v->presentationTransform(begin + c.at)), c.angle, 1e-9);
    }
    EXPECT_TRUE(v->hasAnimationsRunning(begin + 3600));
    // The model transform is untouched.
    EXPECT_TRUE(v->transform().isIdentity());
}

TEST_F(PropertyAnimationKeyFramesTest, FromAndToAreIgnoredOnceValuesAreGiven)
{
    auto v = std::make_shared<View>(Rect { 0, 0, 60, 60 });
    PropertyAnimation fade;
    fade.property = PropertyAnimation::Property::Opacity;
    fade.from = 0;
    fade.to = 0;
    fade.values = { 1, 0.2, 0.6, 1 };
    fade.duration = 3;
    v->addAnimation("fade", fade);
    const double begin = clock->monotonic();
    EXPECT_NEAR(v->presentationAlpha(begin + 0), 1, 1e-9);
    EXPECT_NEAR(v->presentationAlpha(begin + 1), 0.2, 1e-9);
    EXPECT_NEAR(v->presentationAlpha(begin + 1.5), 0.4, 1e-9);
    EXPECT_NEAR(v->presentationAlpha(begin + 2), 0.6, 1e-9);
    // Once over, the model value shows again.
    EXPECT_NEAR(v->presentationAlpha(begin + 3.5), 1, 1e-9);
}

TEST_F(PropertyAnimationKeyFramesTest, OneValueFallsBackToFromAndTo)
{
    auto v = std::make_shared<View>(Rect { 0, 0, 60, 60 });
    PropertyAnimation slide;
    slide.property = PropertyAnimation::Property::TranslationX;
    slide.from = 0;
    slide.to = 10;
    slide.values = { 99 };
    slide.duration = 1;
    v->addAnimation("slide", slide);
    const double begin = clock->monotonic();
    EXPECT_NEAR(v->presentationTransform(begin + 0.5).tx, 5, 1e-9);
}

// A stepped animation holds each step's value until the next jump; the picture changes, and a
// host needs a frame, only at the jumps.
TEST_F(PropertyAnimationKeyFramesTest, SteppedRotationJumpsAndHoldsBetween)
{
    auto v = std::make_shared<View>(Rect { 0, 0, 60, 60 });
    window->addSubview(v);
    PropertyAnimation spin;
    spin.property = PropertyAnimation::Property::Rotation;
    spin.from = 0;
    spin.to = 2 * M_PI;
    spin.duration = 1.2;  // a jump every 0.1 s
    spin.steps = 12;
    spin.repeatCount = 2;
    v->addAnimation("spin", spin);
    const double begin = clock->monotonic();
    const double step = 2 * M_PI / 12;

    struct Case {
        double at;  // seconds after it was added
        double angle;  // as drawn
        double next;  // the next picture change, seconds after it was added
    };
    for (const Case& c : { Case { 0.0, 0, 0.1 }, Case { 0.05, 0, 0.1 }, Case { 0.1, step, 0.2 },
             Case { 0.19, step, 0.2 }, Case { 0.65, 6 * step, 0.7 }, Case { 1.25, 0, 1.3 },
             Case { 2.35, -step, 2.4 } }) {
        SCOPED_TRACE(c.at);
        double now = begin + c.at;
        double drawn = angleOf(v->presentationTransform(now));
        EXPECT_NEAR(std::remainder(drawn - c.angle, 2 * M_PI), 0, 1e-9);
        ASSERT_TRUE(v->nextPictureChange(now).has_value());
        EXPECT_NEAR(*v->nextPictureChange(now) - begin, c.next, 1e-9);
    }
    // Between two jumps nothing changed; across one, or across the end, it did.
    EXPECT_FALSE(v->animatesBetween(begin + 0.11, begin + 0.19));
    EXPECT_TRUE(v->animatesBetween(begin + 0.19, begin + 0.21));
    EXPECT_TRUE(v->animatesBetween(begin + 2.39, begin + 2.41));
    EXPECT_FALSE(v->animatesBetween(begin + 2.41, begin + 3));
    EXPECT_EQ(v->nextPictureChange(begin + 2.41), std::nullopt);
    EXPECT_EQ(window->nextPictureChange(begin + 0.15), begin + 0.2);
}

TEST_F(PropertyAnimationKeyFramesTest, ASmoothAnimationChangesThePictureAtOnce)
{
    auto v = std::make_shared<View>(Rect { 0, 0, 60, 60 });
    window->addSubview(v);
    PropertyAnimation fade;
    fade.property = PropertyAnimation::Property::Opacity;
    fade.from = 0;
    fade.to = 1;
    fade.duration = 1;
    fade.beginTime = clock->monotonic() + 0.5;
    v->addAnimation("fade", fade);
    const double now = clock->monotonic();
    EXPECT_EQ(v->nextPictureChange(now), now + 0.5);  // when it begins
    EXPECT_EQ(v->nextPictureChange(now + 0.7), now + 0.7);
    EXPECT_EQ(window->nextPictureChange(now + 0.7), now + 0.7);
    v->setHidden(true);
    EXPECT_EQ(window->nextPictureChange(now + 0.7), std::nullopt);  // nothing shown moves
}

}  // namespace
}  // namespace ui
