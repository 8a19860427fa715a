// Key-frame values of a presentation animation: a repeating rotation through -a, +a, -a (the
// jiggle of an editable grid item) and an opacity pulse, read at points of the clock.
#include "platform/ui/View.h"

#include "tests/platform/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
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

}  // namespace
}  // namespace ui
