/*
 * Drives touches through a window and checks which gesture recognisers act, and when. A fixture
 * puts one view in the window, and its helper attaches recognisers that write a name to a shared
 * log. Time comes from the fixture's clock, so a double tap or a long press passes its limits when
 * a test runs that clock forward. Some tests build their own recognisers where they need a
 * location, a translation, a scale or a lifetime to look at.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace ui {
namespace {

class GestureRecognizerTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The pad starts 100 points down the window, so a touch at window y 200 is at y 100 in the
        // pad.
        pad = std::make_shared<View>(Rect { 0, 100, 375, 300 });
        window->addSubview(pad);
    }
    // Logs a name when a recogniser begins or ends, so a tap gives one entry and a long press two;
    // changes and cancellations are left out.
    template <class G> std::shared_ptr<G> add(const std::string& name)
    {
        auto g = std::make_shared<G>([this, name](GestureRecognizer& r) {
            if (r.state() == GestureState::Ended || r.state() == GestureState::Began)
                log.push_back(name);
        });
        pad->addGestureRecognizer(g);
        return g;
    }
    std::shared_ptr<View> pad;
    std::vector<std::string> log;
};

TEST_F(GestureRecognizerTest, TapNeedsTheRequiredTapsAndTouches)
{
    struct Case {
        int taps, touches;
        int doTaps, doTouches;
        bool fires;
    };
    for (auto c : { Case { 1, 1, 1, 1, true }, Case { 2, 1, 1, 1, false },
             Case { 2, 1, 2, 1, true }, Case { 5, 1, 5, 1, true }, Case { 1, 2, 1, 1, false },
             Case { 1, 2, 1, 2, true }, Case { 1, 1, 1, 2, false } }) {
        SCOPED_TRACE(::testing::Message()
            << c.taps << "x" << c.touches << " by " << c.doTaps << "x" << c.doTouches);
        log.clear();
        // Loops over a copy, because removing a recogniser changes the list being walked. Without
        // this cleaning the recognisers of earlier rows would also log.
        for (auto& g : std::vector(pad->gestureRecognizers()))
            pad->removeGestureRecognizer(g.get());
        auto tap = add<TapGestureRecognizer>("tap");
        tap->numberOfTapsRequired = c.taps;
        tap->numberOfTouchesRequired = c.touches;
        for (int i = 0; i < c.doTaps; ++i) {
            drive::tapAt(*window, { 100, 200 }, c.doTouches);
            // Short enough for the next tap to count towards the same gesture.
            clock->runFor(0.1);
        }
        clock->runFor(1);
        EXPECT_EQ(log.size(), c.fires ? 1u : 0u);
    }
}

TEST_F(GestureRecognizerTest, TapsTooFarApartInTimeDoNotCount)
{
    auto tap = add<TapGestureRecognizer>("double");
    tap->numberOfTapsRequired = 2;
    drive::tapAt(*window, { 100, 200 });
    // Half a second outlasts the wait for a second tap, so each tap starts a new count and neither
    // reaches two.
    clock->runFor(0.5);
    drive::tapAt(*window, { 100, 200 });
    clock->runFor(0.5);
    EXPECT_TRUE(log.empty());
}

TEST_F(GestureRecognizerTest, RecognisedTapKnowsWhereItWas)
{
    // A tap ends when its last finger lifts, so its action asks after the touches are gone.
    std::vector<Point> seen;
    auto tap = std::make_shared<TapGestureRecognizer>(
        [&](GestureRecognizer& r) { seen.push_back(r.locationInView(pad.get())); });
    tap->numberOfTapsRequired = 2;
    pad->addGestureRecognizer(tap);
    drive::tapAt(*window, { 40, 380 });
    clock->runFor(0.1);
    drive::tapAt(*window, { 40, 380 });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].x, 40);
    // Window y 380 less the pad's top of 100.
    EXPECT_EQ(seen[0].y, 280);
}

TEST_F(GestureRecognizerTest, SingleTapWaitsForTheDoubleTapToFail)
{
    auto single = add<TapGestureRecognizer>("single");
    auto dbl = add<TapGestureRecognizer>("double");
    dbl->numberOfTapsRequired = 2;
    // The single tap now holds its action back until the double tap has failed or won.
    single->requireGestureRecognizerToFail(dbl);

    drive::tapAt(*window, { 100, 200 });
    EXPECT_TRUE(log.empty());  // still waiting for a second tap
    // No second tap comes within 0.4 seconds, so the double tap fails and the single tap held back
    // is released.
    clock->runFor(0.4);
    EXPECT_EQ(log, (std::vector<std::string> { "single" }));

    log.clear();
    drive::tapAt(*window, { 100, 200 });
    clock->runFor(0.1);
    drive::tapAt(*window, { 100, 200 });
    clock->runFor(1);
    EXPECT_EQ(log, (std::vector<std::string> { "double" }));
}

TEST_F(GestureRecognizerTest, LongPressBeginsAfterTheMinimumDuration)
{
    add<LongPressGestureRecognizer>("long");
    window->touchDown(0, { 100, 200 });
    // 0.49 and then 0.02 seconds put the two checks on either side of the half-second default.
    clock->runFor(0.49);
    EXPECT_TRUE(log.empty());
    clock->runFor(0.02);
    EXPECT_EQ(log, (std::vector<std::string> { "long" }));
    window->touchUp(0, { 100, 200 });
    EXPECT_EQ(log, (std::vector<std::string> { "long", "long" }));  // began, then ended

    log.clear();
    window->touchDown(0, { 100, 200 });
    window->touchMove(0, { 140, 200 });  // moved away: no long press
    clock->runFor(1);
    window->touchUp(0, { 140, 200 });
    EXPECT_TRUE(log.empty());
}

TEST_F(GestureRecognizerTest, SwipeRecognisesOnlyItsDirection)
{
    struct Case {
        Point to;
        bool fires;
    };
    // From (150, 200) the rows go 150 right, 130 left, 50 left but 190 down, and 30 left, which is
    // too short to count.
    for (auto c : { Case { { 300, 200 }, false }, Case { { 20, 200 }, true },
             Case { { 100, 390 }, false }, Case { { 120, 200 }, false } }) {
        SCOPED_TRACE(::testing::Message() << c.to.x << "," << c.to.y);
        log.clear();
        for (auto& g : std::vector(pad->gestureRecognizers()))
            pad->removeGestureRecognizer(g.get());
        auto swipe = add<SwipeGestureRecognizer>("left");
        swipe->direction = static_cast<unsigned>(SwipeDirection::Left);
        drive::swipe(*window, { 150, 200 }, c.to);
        EXPECT_EQ(log.size(), c.fires ? 1u : 0u);
    }
}

TEST_F(GestureRecognizerTest, PanReportsTranslation)
{
    std::vector<Point> translations;
    auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) {
        translations.push_back(static_cast<PanGestureRecognizer&>(g).translationInView(nullptr));
    });
    pad->addGestureRecognizer(pan);
    drive::swipe(*window, { 100, 200 }, { 160, 170 }, 3);
    ASSERT_GE(translations.size(), 2u);
    // 160 - 100 across and 170 - 200 down; y grows downwards, so a move up is negative.
    EXPECT_EQ(translations.back(), (Point { 60, -30 }));
    EXPECT_EQ(pan->state(), GestureState::Possible);  // reset for the next gesture
}

TEST_F(GestureRecognizerTest, PinchScaleFollowsTheSpread)
{
    double scale = 0;
    auto pinch = std::make_shared<PinchGestureRecognizer>(
        [&](GestureRecognizer& g) { scale = static_cast<PinchGestureRecognizer&>(g).scale(); });
    pad->addGestureRecognizer(pinch);
    window->touchDown(0, { 100, 200 });
    window->touchDown(1, { 200, 200 });
    // The fingers start 100 apart, then stand 150 and at last 200 apart, so the scale goes through
    // 1.5 to 2.
    window->touchMove(1, { 250, 200 });
    window->touchMove(0, { 50, 200 });
    window->touchUp(0, { 50, 200 });
    window->touchUp(1, { 250, 200 });
    EXPECT_DOUBLE_EQ(scale, 2.0);
}

// A delegate whose two answers a test can switch between taps. It starts by allowing the gesture
// to begin and refusing to share it.
class Gate : public GestureRecognizerDelegate {
public:
    bool begin = true;
    bool together = false;
    std::optional<bool> gestureRecognizerShouldBegin(GestureRecognizer&) override { return begin; }
    std::optional<bool> shouldRecognizeSimultaneously(
        GestureRecognizer&, GestureRecognizer&) override
    {
        return together;
    }
};

TEST_F(GestureRecognizerTest, ShouldBeginAndSimultaneousRecognition)
{
    auto gate = std::make_shared<Gate>();
    auto inner = std::make_shared<View>(Rect { 0, 0, 200, 200 });
    pad->addSubview(inner);
    auto innerTap = std::make_shared<TapGestureRecognizer>(
        [&](GestureRecognizer&) { log.push_back("inner"); });
    inner->addGestureRecognizer(innerTap);
    auto outerTap = add<TapGestureRecognizer>("outer");
    // The gate sits on the inner tap alone, so refusing to begin there leaves the outer tap free
    // to act.
    innerTap->setDelegate(gate);

    // Window (50, 150) is (50, 50) in the pad, which is inside the inner view.
    drive::tapAt(*window, { 50, 150 });
    EXPECT_EQ(log, (std::vector<std::string> { "inner" }));  // the deeper one wins

    log.clear();
    // A yes from the inner tap's delegate is enough for both to act; the outer tap has no delegate
    // to ask.
    gate->together = true;
    drive::tapAt(*window, { 50, 150 });
    EXPECT_EQ(log, (std::vector<std::string> { "inner", "outer" }));

    log.clear();
    gate->begin = false;
    drive::tapAt(*window, { 50, 150 });
    EXPECT_EQ(log, (std::vector<std::string> { "outer" }));
}

TEST_F(GestureRecognizerTest, ButtonKeepsItsTapFromAnAncestorsRecogniser)
{
    add<TapGestureRecognizer>("pad");
    auto button = std::make_shared<Button>(Rect { 10, 10, 100, 40 });
    button->setTitle("按钮");
    int presses = 0;
    button->addAction([&](Control&) { ++presses; }, ControlEvent::TouchUpInside);
    pad->addSubview(button);
    drive::tap(*button);
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(log.empty());
    // (300, 350) is (300, 250) in the pad, clear of the button, and shows that the pad's
    // recogniser does work.
    drive::tapAt(*window, { 300, 350 });
    EXPECT_EQ(log, (std::vector<std::string> { "pad" }));
}

TEST_F(GestureRecognizerTest, RecognisedTapCancelsTheViewsTouches)
{
    class Touchy : public View {
    public:
        using View::View;
        std::vector<std::string> seen;
        void touchesBegan(const Touches&) override { seen.push_back("began"); }
        void touchesEnded(const Touches&) override { seen.push_back("ended"); }
        void touchesCancelled(const Touches&) override { seen.push_back("cancelled"); }
    };
    auto touchy = std::make_shared<Touchy>(Rect { 0, 0, 100, 100 });
    pad->addSubview(touchy);
    auto tap = std::make_shared<TapGestureRecognizer>();
    touchy->addGestureRecognizer(tap);
    drive::tapAt(*window, { 50, 150 });
    EXPECT_EQ(touchy->seen, (std::vector<std::string> { "began", "cancelled" }));
    touchy->seen.clear();
    tap->setCancelsTouchesInView(false);
    drive::tapAt(*window, { 50, 150 });
    EXPECT_EQ(touchy->seen, (std::vector<std::string> { "began", "ended" }));
}

// A recogniser's view can be freed while a touch that began on one of its subviews is still
// down; the recogniser must let go of it and run no action afterwards.
TEST_F(GestureRecognizerTest, RecogniserOfAFreedViewIsDetachedAndQuiet)
{
    // The point is (60, 60) in the owner made below and (40, 40) in its inner view, so the touch
    // begins on the subview.
    const Point p { 60, 160 };
    using Make = std::function<std::shared_ptr<GestureRecognizer>(GestureRecognizer::Action)>;
    // One recogniser type with the touches sent before its view is freed and those sent after.
    struct Case {
        const char* name;
        Make make;
        std::function<void()> beforeFree;
        std::function<void()> afterFree;
    };
    std::vector<Case> cases = {
        { "TapLiftedAfterTheViewIsGone",
            [](auto a) { return std::make_shared<TapGestureRecognizer>(std::move(a)); },
            [&] { window->touchDown(0, p); }, [&] { window->touchUp(0, p); } },
        { "LongPressMovedAfterTheViewIsGone",
            [](auto a) { return std::make_shared<LongPressGestureRecognizer>(std::move(a)); },
            [&] {
                window->touchDown(0, p);
                // Longer than the half second, so the press has begun by the time the view goes.
                clock->runFor(0.6);
            },
            [&] {
                window->touchMove(0, { p.x + 5, p.y });
                window->touchUp(0, { p.x + 5, p.y });
            } },
        { "PanMovedAfterTheViewIsGone",
            [](auto a) { return std::make_shared<PanGestureRecognizer>(std::move(a)); },
            [&] {
                window->touchDown(0, p);
                window->touchMove(0, { p.x + 30, p.y });
            },
            [&] {
                window->touchMove(0, { p.x + 60, p.y });
                window->touchUp(0, { p.x + 60, p.y });
            } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Covers the fixture's pad exactly and is added after it, so it lies on top and takes the
        // touch.
        auto owner = std::make_shared<View>(Rect { 0, 100, 375, 300 });
        auto inner = std::make_shared<View>(Rect { 20, 20, 100, 100 });
        owner->addSubview(inner);
        window->addSubview(owner);
        bool freed = false;
        int actionsAfterFree = 0;
        // Actions before the view goes are legitimate, such as a long press beginning, so they
        // return without being counted. The test holds the recogniser itself, which lets it
        // outlive the owner.
        auto g = c.make([&](GestureRecognizer& r) {
            if (!freed)
                return;
            ++actionsAfterFree;
            if (r.view())
                (void)r.locationInView(r.view());  // what a handler does with its view
        });
        owner->addGestureRecognizer(g);
        c.beforeFree();
        // Two references keep the owner alive, the window's and the test's; both must go for it to
        // be freed in the middle of a touch.
        owner->removeFromSuperview();
        owner.reset();
        freed = true;
        c.afterFree();
        // Gives a timer left behind by the recogniser the chance to fire.
        clock->runFor(1);
        EXPECT_EQ(actionsAfterFree, 0);
        EXPECT_EQ(g->view(), nullptr);
        EXPECT_EQ(window->activeTouchCount(), 0u);
    }
}

// The window that fed a recogniser can go while the recogniser waits for a second tap; the
// wait then ends quietly and the recogniser works again in another window.
TEST_F(GestureRecognizerTest, PendingDoubleTapOutlivesItsWindow)
{
    auto first = std::make_shared<Window>();
    auto target = std::make_shared<View>(Rect { 0, 100, 375, 300 });
    first->addSubview(target);
    int doubleTaps = 0;
    auto dbl = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& g) {
        if (g.state() == GestureState::Ended)
            ++doubleTaps;
    });
    dbl->numberOfTapsRequired = 2;
    target->addGestureRecognizer(dbl);

    drive::tapAt(*first, { 100, 200 });  // one tap: waiting for the second
    // The target is still held by the test, so the recogniser loses its window but keeps its view.
    first.reset();
    clock->runFor(1);  // the wait runs out after the window is gone
    EXPECT_EQ(dbl->state(), GestureState::Possible);
    EXPECT_EQ(doubleTaps, 0);

    window->addSubview(target);
    drive::tapAt(*window, { 100, 200 });
    clock->runFor(0.1);
    drive::tapAt(*window, { 100, 200 });
    clock->runFor(1);
    EXPECT_EQ(doubleTaps, 1);
}

}  // namespace
}  // namespace ui
