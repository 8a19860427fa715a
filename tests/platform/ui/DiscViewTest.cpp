// The filled circle whose radius animates: the model radius at once, the drawn radius moving
// linearly over the duration on the clock, the window told it animates, and the pixels drawn.
#include "platform/ui/DiscView.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ui {
namespace {

class DiscViewTest : public testing::UiTest {
protected:
    std::shared_ptr<DiscView> disc()
    {
        auto d = std::make_shared<DiscView>(Rect { 0, 0, 100, 100 });
        d->setDiscCenter({ 50, 50 });
        d->setFillColor(Color::rgb(255, 0, 0));
        d->setRadius(20);
        window->addSubview(d);
        return d;
    }
    // Whether the pixel at (x, y) points (scale 1) is red after rendering the window.
    bool redAt(double x, double y)
    {
        auto image = Renderer::renderImage(*window, 1);
        Color c = image->pixelColor(int(x), int(y));
        return c.red > 0.9 && c.green < 0.1 && c.alpha > 0.9;
    }
};

TEST_F(DiscViewTest, RadiusMovesLinearlyOverTheDuration)
{
    auto d = disc();
    const double begin = clock->monotonic();
    d->animateRadius(30, 0.25);
    EXPECT_EQ(d->radius(), 30);
    struct Case {
        double at;
        double radius;
    };
    for (const Case& c : std::vector<Case> { { 0, 20 }, { 0.125, 25 }, { 0.25, 30 }, { 1, 30 } }) {
        SCOPED_TRACE(c.at);
        EXPECT_NEAR(d->presentationRadius(begin + c.at), c.radius, 1e-9);
    }
    EXPECT_TRUE(window->hasAnimationsRunning(begin + 0.1));
    EXPECT_FALSE(window->hasAnimationsRunning(begin + 0.3));
}

TEST_F(DiscViewTest, AnimationTurnedBackMidwayStartsFromWhereItIs)
{
    auto d = disc();
    const double begin = clock->monotonic();
    d->animateRadius(30, 0.25);
    clock->runFor(0.125);
    d->animateRadius(20, 0.25);
    EXPECT_NEAR(d->presentationRadius(begin + 0.125), 25, 1e-9);
    EXPECT_NEAR(d->presentationRadius(begin + 0.25), 22.5, 1e-9);
    EXPECT_NEAR(d->presentationRadius(begin + 0.375), 20, 1e-9);
}

TEST_F(DiscViewTest, SettingTheRadiusStopsTheAnimation)
{
    auto d = disc();
    d->animateRadius(40, 1);
    d->setRadius(10);
    EXPECT_NEAR(d->presentationRadius(clock->monotonic()), 10, 1e-9);
    EXPECT_FALSE(window->hasAnimationsRunning(clock->monotonic()));
    d->animateRadius(15, 0);
    EXPECT_NEAR(d->presentationRadius(clock->monotonic()), 15, 1e-9);
}

TEST_F(DiscViewTest, DrawsTheDiscAtTheRadiusOfTheClock)
{
    auto d = disc();
    EXPECT_TRUE(redAt(50, 50));
    EXPECT_TRUE(redAt(50 + 18, 50));
    EXPECT_FALSE(redAt(50 + 25, 50));
    d->animateRadius(30, 0.25);
    // At once the disc is still drawn at 20; at the end at 30.
    EXPECT_FALSE(redAt(50 + 25, 50));
    clock->runFor(0.25);
    EXPECT_TRUE(redAt(50 + 25, 50));
    EXPECT_FALSE(redAt(50 + 33, 50));
}

TEST(BezierPathStrokeTest, StrokesCurvesAndLinesInOneStroke)
{
    ImageContext ctx({ 100, 40 }, 1);
    BezierPath path;
    path.moveTo({ 0, 20 });
    path.curveTo({ 25, 0 }, { 25, 0 }, { 50, 20 });
    path.lineTo({ 100, 20 });
    ctx.context().strokePath(path, 4, Color::rgb(0, 0, 255), LineJoin::Round);
    auto image = ctx.makeImage();
    // The straight part lies on y 20; the curve bends up towards y 5 at x 25.
    EXPECT_GT(image->pixelColor(75, 20).blue, 0.9);
    EXPECT_GT(image->pixelColor(25, 6).alpha, 0.5);
    EXPECT_LT(image->pixelColor(25, 20).alpha, 0.1);
    // An empty path draws nothing.
    ImageContext empty({ 10, 10 }, 1);
    empty.context().strokePath(BezierPath {}, 4, Color::rgb(0, 0, 255));
    EXPECT_LT(empty.makeImage()->pixelColor(5, 5).alpha, 0.1);
}

}  // namespace
}  // namespace ui
