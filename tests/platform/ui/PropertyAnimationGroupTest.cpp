// Pulses and ripples as presentation animations: a uniform scale, autoreverse, holding the end
// value, several properties under one key, and the did-stop call when the clock ends one or a
// caller removes it.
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

// Presentation getters take an absolute clock time, so the sampling tests note `begin` right after
// adding the animation and add offsets to it. Most samples therefore look ahead without moving the
// clock.
class PropertyAnimationGroupTest : public testing::UiTest {
protected:
    std::shared_ptr<View> added()
    {
        auto v = std::make_shared<View>(Rect { 0, 0, 100, 100 });
        window->addSubview(v);
        return v;
    }
    // Length of the transformed unit x vector: a scale of 1.2 gives a = 1.2, b = 0 and so 1.2. A
    // rotation would not change the result.
    static double scaleOf(const AffineTransform& t) { return std::hypot(t.a, t.b); }
};

TEST_F(PropertyAnimationGroupTest, AnAutoreversingPulseScalesUpAndBack)
{
    auto v = added();
    PropertyAnimation pulse;
    pulse.property = PropertyAnimation::Property::Scale;
    pulse.from = 1;
    pulse.to = 1.2;
    pulse.duration = 1;
    pulse.autoreverses = true;
    // With autoreverse one cycle is out and back, 2 s for a duration of 1. Endless repeats keep
    // the late samples, at 601.5 s and 3600 s, inside a running animation.
    pulse.repeatCount = std::numeric_limits<double>::infinity();
    v->addAnimation("pulse", pulse);
    const double begin = clock->monotonic();
    struct Case {
        double at;
        double scale;
    };
    // At 2.25 s the second cycle is a quarter of the way out: 1 + 0.2 * 0.25 = 1.05. At 601.5 s,
    // 300 whole cycles are over and 1.5 s remain, which is halfway back: 1.1.
    for (const Case& c : { Case { 0, 1 }, Case { 0.5, 1.1 }, Case { 1, 1.2 }, Case { 1.5, 1.1 },
             Case { 2, 1 }, Case { 2.25, 1.05 }, Case { 601.5, 1.1 } }) {
        SCOPED_TRACE(c.at);
        EXPECT_NEAR(scaleOf(v->presentationTransform(begin + c.at)), c.scale, 1e-9);
    }
    EXPECT_TRUE(v->hasAnimationsRunning(begin + 3600));
    // The pulse shows only in the presentation transform; the view's own transform stays as it
    // was.
    EXPECT_TRUE(v->transform().isIdentity());
}

TEST_F(PropertyAnimationGroupTest, OnceItEndsItHoldsItsEndValueOrFallsBack)
{
    struct Case {
        const char* name;
        bool holds;
        bool autoreverses;
        double alphaAfter;
    };
    // All three fade from 0.75 to 0.25. Held without reversing, the fade rests at `to`; reversing,
    // it ends where it began, at 0.75. Not held, the view's own alpha of 1 shows again.
    const Case cases[] = {
        { "FallsBackToTheModel", false, false, 1 },
        { "HoldsTheEnd", true, false, 0.25 },
        { "HoldsTheStartWhenReversing", true, true, 0.75 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = added();
        PropertyAnimation fade;
        fade.property = PropertyAnimation::Property::Opacity;
        fade.from = 0.75;
        fade.to = 0.25;
        fade.duration = 1;
        fade.autoreverses = c.autoreverses;
        fade.holdsEndValue = c.holds;
        bool stopped = false;
        fade.didStop = [&stopped](bool finished) { stopped = finished; };
        v->addAnimation("fade", fade);
        const double begin = clock->monotonic();
        // Half a second is midway through the outward leg in each case, reversing or not: 0.75 -
        // 0.5 * 0.5 = 0.5.
        EXPECT_NEAR(v->presentationAlpha(begin + 0.5), 0.5, 1e-9);
        // The clock has not moved yet, so the animation is still attached. The value after the end
        // has to follow from the time passed in, not from the animation having been taken away.
        EXPECT_NEAR(v->presentationAlpha(begin + 5), c.alphaAfter, 1e-9);
        EXPECT_FALSE(v->hasAnimationsRunning(begin + 5)) << "a held value needs no more frames";
        // Now the clock itself passes the end, which triggers didStop. `stopped` turns true only
        // if the call reports a finished run.
        clock->runFor(5);
        EXPECT_TRUE(stopped);
        EXPECT_EQ(v->animations().count("fade"), c.holds ? 1u : 0u)
            << "a finished animation that holds nothing is gone";
        EXPECT_NEAR(v->presentationAlpha(clock->monotonic()), c.alphaAfter, 1e-9);
        v->removeFromSuperview();
    }
}

TEST_F(PropertyAnimationGroupTest, AGroupMovesItsPropertiesTogether)
{
    auto v = added();
    PropertyAnimation grow;
    grow.property = PropertyAnimation::Property::Scale;
    grow.from = 1;
    grow.to = 1.8;
    grow.duration = 99;  // a member's own timing is not read
    PropertyAnimation fade;
    fade.property = PropertyAnimation::Property::Opacity;
    // Four values make three equal spans over the group's 4 s. At 2 s the position is 0.5 * 3 =
    // 1.5, midway between 0.2 and 0.05: 0.125.
    fade.values = { 0.3, 0.2, 0.05, 0 };
    PropertyAnimation ripple;
    ripple.members = { grow, fade };
    ripple.duration = 4;
    // Without the hold, the sample at 10 s would show the model's scale and alpha instead of 1.8
    // and 0.
    ripple.holdsEndValue = true;
    v->addAnimation("AudioRecording", ripple);
    const double begin = clock->monotonic();
    struct Case {
        double at;
        double scale;
        double alpha;
    };
    for (const Case& c :
        { Case { 0, 1, 0.3 }, Case { 2, 1.4, 0.125 }, Case { 4, 1.8, 0 }, Case { 10, 1.8, 0 } }) {
        SCOPED_TRACE(c.at);
        EXPECT_NEAR(scaleOf(v->presentationTransform(begin + c.at)), c.scale, 1e-9);
        EXPECT_NEAR(v->presentationAlpha(begin + c.at), c.alpha, 1e-9);
    }
}

TEST_F(PropertyAnimationGroupTest, DidStopTellsTheEndOrTheRemovalOnce)
{
    struct Case {
        const char* name;
        double repeatCount;
        std::function<void(View&)> action;  // after 1 s
        std::vector<bool> stops;
    };
    // The expected vector checks both the flag and the number of calls. Adding under a key in use
    // ends the old animation with false, and its replacement has no callback that writes to
    // `stops`. The endless one reports nothing in the 11 s it is watched.
    const Case cases[] = {
        { "Finished", 1, [](View&) {}, { true } },
        { "RemovedByKey", 1, [](View& v) { v.removeAnimation("a"); }, { false } },
        { "ReplacedUnderItsKey", 1, [](View& v) { v.addAnimation("a", PropertyAnimation {}); },
            { false } },
        { "AllRemoved", 1, [](View& v) { v.removeAllAnimations(); }, { false } },
        { "EndlessNeverFinishes", std::numeric_limits<double>::infinity(), [](View&) {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = added();
        std::vector<bool> stops;
        PropertyAnimation a;
        a.property = PropertyAnimation::Property::Scale;
        a.from = 1;
        a.to = 2;
        a.duration = 4;
        a.repeatCount = c.repeatCount;
        a.didStop = [&stops](bool finished) { stops.push_back(finished); };
        v->addAnimation("a", a);
        clock->runFor(1);
        EXPECT_TRUE(stops.empty());
        c.action(*v);
        // Runs well past the 4 s at which the animation would have ended, so a second call after a
        // removal would show up in `stops`.
        clock->runFor(10);
        clock->runUntilIdle();
        EXPECT_EQ(stops, c.stops);
        v->removeFromSuperview();
    }
}

TEST_F(PropertyAnimationGroupTest, ARippleTakesItselfAwayWhenItStops)
{
    auto layer = added();
    std::vector<std::shared_ptr<View>> ripples;
    for (int i = 0; i < 3; ++i) {
        auto ripple = std::make_shared<View>(Rect { 0, 0, 10, 10 });
        layer->addSubview(ripple);
        PropertyAnimation a;
        a.property = PropertyAnimation::Property::Scale;
        a.from = 1;
        a.to = 1.8;
        a.duration = 4;
        // The view holds the animation and the animation holds this callback, so a strong pointer
        // here would be a cycle that keeps the ripple alive.
        std::weak_ptr<View> weak = ripple;
        a.didStop = [weak](bool) {
            if (auto r = weak.lock())
                r->removeFromSuperview();
        };
        ripple->addAnimation("AudioRecording", a);
        // Keeps each ripple alive after it leaves the layer, so the subview counts below change
        // through the callback and not because a view was destroyed.
        ripples.push_back(ripple);
        // Ripples start at 0, 1.5 and 3 s and would end at 4, 5.5 and 7 s.
        clock->runFor(1.5);
    }
    // 4.5 s in: the first ended by itself, the others are running.
    EXPECT_EQ(layer->subviews().size(), 2u);
    // A copy, because each removal below runs a callback that takes a view out of the layer's own
    // list during the loop.
    auto running = layer->subviews();
    for (const auto& r : running)
        r->removeAnimation("AudioRecording");
    EXPECT_TRUE(layer->subviews().empty()) << "every ripple goes at once when removed";
}

}  // namespace
}  // namespace ui
