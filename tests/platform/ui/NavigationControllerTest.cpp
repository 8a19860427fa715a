/*
 * Tests a navigation stack by push, pop, back button and edge swipe, sampling positions on a
 * hand-driven clock. The fixture puts one root screen in the window; pushDetail adds another and
 * waits out its slide, and dragAcross plays a finger through the window. Many checks read two
 * positions: the model centre, which jumps to its final value when an animated transition starts,
 * and the presentation centre, which shows where the view is drawn at that moment. Tests therefore
 * advance the clock 0.35 seconds before they look at the settled state.
 */
#include "platform/ui/NavigationController.h"

#include "platform/ui/Drive.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

class NavigationControllerTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        root = std::make_shared<ViewController>();
        root->setTitle("消息");
        nav = NavigationController::create(root);
        window->setRootViewController(nav);
        window->layoutIfNeeded();
    }
    std::shared_ptr<ViewController> pushDetail()
    {
        auto detail = std::make_shared<ViewController>();
        detail->setTitle("详情");
        nav->pushViewController(detail, true);
        // The slide lasts 0.35 seconds, so the caller gets a screen at rest and the screen below
        // already out of the view tree.
        clock->runFor(0.35);
        return detail;
    }
    double now() const { return clock->monotonic(); }
    double shownX(ViewController& c) const { return c.view()->presentationCenter(now()).x; }
    // Drags one finger from (x0, 300) to (x1, 300) in `steps` moves over `seconds`, leaving it
    // down when `lift` is false.
    void dragAcross(double x0, double x1, double seconds, bool lift = true, int steps = 8)
    {
        window->touchDown(0, { x0, 300 });
        for (int i = 1; i <= steps; ++i) {
            // Time moves before each touch move, so the moves are spread evenly: with 8 steps over
            // 0.4 seconds, one every 0.05. The last one lands exactly on x1, and the lift follows
            // with no time between.
            clock->runFor(seconds / steps);
            window->touchMove(0, { x0 + (x1 - x0) * i / steps, 300 });
        }
        if (lift)
            window->touchUp(0, { x1, 300 });
    }
    std::vector<std::shared_ptr<ViewController>> stack() const { return nav->viewControllers(); }

    std::shared_ptr<ViewController> root;
    std::shared_ptr<NavigationController> nav;
    static constexpr double kWidth = 375;
    static constexpr double kMid = kWidth / 2;
};

TEST_F(NavigationControllerTest, PushSlidesTheNewScreenInOverTheOld)
{
    auto detail = std::make_shared<ViewController>();
    detail->setTitle("详情");
    nav->pushViewController(detail, true);
    EXPECT_EQ(stack(), (std::vector<std::shared_ptr<ViewController>> { root, detail }));
    // Model values are at the end at once; the drawing starts off the right edge.
    EXPECT_EQ(detail->view()->center().x, kMid);
    EXPECT_NEAR(shownX(*detail), kMid + kWidth, 1e-9);
    EXPECT_NEAR(shownX(*root), kMid, 1e-9);
    clock->runFor(0.175);
    // Halfway in time is halfway in distance: the new screen is at 187.5 + 187.5 = 375, while the
    // old one has gone half of its 112.5-point shift (0.3 of the width), to 131.25.
    EXPECT_NEAR(shownX(*detail), kMid + kWidth / 2, 1e-6);
    EXPECT_NEAR(shownX(*root), kMid - 0.3 * kWidth / 2, 1e-6);
    // The new screen is drawn over the old one.
    auto& subs = nav->view()->subviews();
    auto index = [&](const std::shared_ptr<View>& v) {
        return std::find(subs.begin(), subs.end(), v) - subs.begin();
    };
    EXPECT_GT(index(detail->view()), index(root->view()));
    clock->runFor(0.175);
    EXPECT_NEAR(shownX(*detail), kMid, 1e-9);
    EXPECT_EQ(root->view()->superview(), nullptr);
    EXPECT_FALSE(window->hasAnimationsRunning(now()));
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "详情");
}

TEST_F(NavigationControllerTest, BarTitleCrossFades)
{
    auto next = std::make_shared<ViewController>();
    next->setTitle("x");
    nav->pushViewController(next, true);
    auto bar = nav->navigationBar();
    std::vector<std::shared_ptr<View>> labels = drive::findAll(*bar, "Label");
    // The old title, faded out, and the new one, faded in.
    auto oldTitle = std::find_if(labels.begin(), labels.end(),
        [](auto& l) { return drive::textOf(*l) == "消息" && l->alpha() == 0; });
    // Found by its model alpha, which is 0 as soon as the push begins; its drawn alpha is still
    // falling, and that is what the later checks read.
    ASSERT_NE(oldTitle, labels.end());
    auto fading = *oldTitle;
    clock->runFor(0.175);
    EXPECT_NEAR(fading->presentationAlpha(now()), 0.5, 1e-6);
    EXPECT_NEAR(bar->titleLabel()->presentationAlpha(now()), 0.5, 1e-6);
    clock->runFor(0.175);
    EXPECT_EQ(fading->superview(), nullptr);
    EXPECT_EQ(bar->titleLabel()->presentationAlpha(now()), 1);
}

TEST_F(NavigationControllerTest, BackButtonPopSlidesTheScreenOffToTheRight)
{
    auto detail = pushDetail();
    ASSERT_TRUE(drive::tapButton(*window, "‹ 消息"));
    EXPECT_EQ(stack(), (std::vector<std::shared_ptr<ViewController>> { root }));
    // The stack changes at the tap, but the drawing has only begun: the leaving screen is still
    // centred and the root waits at 187.5 - 112.5 = 75.
    EXPECT_NEAR(shownX(*detail), kMid, 1e-9);
    EXPECT_NEAR(shownX(*root), kMid - 0.3 * kWidth, 1e-9);
    auto& subs = nav->view()->subviews();
    EXPECT_LT(std::find(subs.begin(), subs.end(), root->view()),
        std::find(subs.begin(), subs.end(), detail->view()))
        << "the screen that leaves is drawn over the one it uncovers";
    clock->runFor(0.35);
    EXPECT_NEAR(shownX(*root), kMid, 1e-9);
    EXPECT_EQ(detail->view()->superview(), nullptr);
    EXPECT_EQ(window->hitTest({ kMid, 300 })->isDescendantOf(root->view().get()), true);
}

TEST_F(NavigationControllerTest, BackSwipeFollowsTheFingerAndFinishesPastHalfway)
{
    auto detail = pushDetail();
    dragAcross(5, 245, 0.4, false);
    EXPECT_EQ(stack().size(), 2u) << "the stack changes only when the swipe ends";
    EXPECT_NEAR(detail->view()->center().x, kMid + 240, 1e-9);
    // The finger has moved 240 of 375 points, or 0.64, so the root has 0.36 of its 112.5-point
    // shift left: 187.5 - 40.5 = 147.
    EXPECT_NEAR(root->view()->center().x, kMid - 0.3 * kWidth * (1 - 240 / kWidth), 1e-9);
    EXPECT_EQ(root->view()->superview(), nav->view());
    window->touchUp(0, { 245, 300 });
    clock->runFor(0.35);
    EXPECT_EQ(stack(), (std::vector<std::shared_ptr<ViewController>> { root }));
    EXPECT_EQ(detail->view()->superview(), nullptr);
    EXPECT_NEAR(shownX(*root), kMid, 1e-9);
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "消息");
}

TEST_F(NavigationControllerTest, ShortBackSwipeCancelsAndLeavesTheStackAsItWas)
{
    auto detail = pushDetail();
    // 100 points is about 0.27 of the width, under half, so the lift sends the screen back.
    dragAcross(5, 105, 0.4);
    EXPECT_EQ(stack().size(), 2u);
    clock->runFor(0.35);
    EXPECT_EQ(stack(), (std::vector<std::shared_ptr<ViewController>> { root, detail }));
    EXPECT_NEAR(shownX(*detail), kMid, 1e-9);
    EXPECT_EQ(detail->view()->center().x, kMid);
    // The swipe had put the root's view back under the detail; cancelling has to take it out
    // again.
    EXPECT_EQ(root->view()->superview(), nullptr);
    EXPECT_FALSE(window->hasAnimationsRunning(now()));
    // And a second push and pop still work.
    auto third = pushDetail();
    EXPECT_EQ(stack().size(), 3u);
    nav->popViewController(true);
    clock->runFor(0.35);
    EXPECT_EQ(stack(), (std::vector<std::shared_ptr<ViewController>> { root, detail }));
}

TEST_F(NavigationControllerTest, APanAwayFromTheEdgeOrOnTheRootIsNoBackSwipe)
{
    // Starts at the edge, but the root has nothing beneath it to go back to.
    dragAcross(5, 300, 0.4);
    clock->runFor(0.35);
    EXPECT_EQ(stack().size(), 1u);
    auto detail = pushDetail();
    // 250 points is past halfway, so only the start at x 100, away from the edge, keeps this from
    // popping.
    dragAcross(100, 350, 0.4);
    clock->runFor(0.35);
    EXPECT_EQ(stack(), (std::vector<std::shared_ptr<ViewController>> { root, detail }));
    EXPECT_NEAR(shownX(*detail), kMid, 1e-9);
}

// A screen that decides for itself whether the back button may take it off.
class GuardedScreen : public ViewController {
public:
    // Consulted for the back button and not for a pop in code; asked counts the calls, so a test
    // can tell a refusal from never having been asked.
    bool navigationShouldPopOnBackButton() override
    {
        ++asked;
        return allowPop;
    }
    int asked = 0;
    bool allowPop = false;
};

TEST_F(NavigationControllerTest, BackButtonAsksTheTopScreenBeforePopping)
{
    auto guarded = std::make_shared<GuardedScreen>();
    guarded->setTitle("详情");
    nav->pushViewController(guarded, true);
    clock->runFor(0.35);

    ASSERT_TRUE(drive::tapButton(*window, "‹ 消息"));
    // Long enough for a pop to finish, so an unchanged stack means it was refused.
    clock->runFor(0.35);
    EXPECT_EQ(guarded->asked, 1);
    EXPECT_EQ(stack(), (std::vector<std::shared_ptr<ViewController>> { root, guarded }));

    guarded->allowPop = true;
    ASSERT_TRUE(drive::tapButton(*window, "‹ 消息"));
    clock->runFor(0.35);
    EXPECT_EQ(guarded->asked, 2);
    EXPECT_EQ(stack(), (std::vector<std::shared_ptr<ViewController>> { root }));
    // A pop in code is the screen's own decision and is not asked about.
    nav->pushViewController(guarded, false);
    nav->popViewController(false);
    EXPECT_EQ(guarded->asked, 2);
}

}  // namespace
}  // namespace ui
