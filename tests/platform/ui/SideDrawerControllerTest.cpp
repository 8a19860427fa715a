/*
 * Covers a container that slides its centre view aside to uncover a left one, and a function that
 * swaps one child controller's view for another's. The tests move time on with clock->runFor,
 * which lets them check the state before, during and after an animation. A recording child
 * controller shows which appearance calls came and in what order.
 */
#include "platform/ui/SideDrawerController.h"

#include "platform/ui/Button.h"
#include "platform/ui/ChildTransition.h"
#include "platform/ui/Drive.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
namespace {

// Records its appearance calls.
class Child : public ViewController {
public:
    explicit Child(std::string name)
        : name_(std::move(name))
    {
    }
    void viewWillAppear(bool) override { log.push_back(name_ + " will appear"); }
    void viewDidAppear(bool) override { log.push_back(name_ + " did appear"); }
    void viewWillDisappear(bool) override { log.push_back(name_ + " will disappear"); }
    void viewDidDisappear(bool) override { log.push_back(name_ + " did disappear"); }
    std::vector<std::string> log;

private:
    std::string name_;
};

class SideDrawerControllerTest : public testing::UiTest { };

// One run of the toggle test. An odd number of toggles leaves the drawer open with the centre at
// 375 * 0.4 = 150, an even number leaves it closed at 0.
struct ToggleCase {
    const char* name;
    int toggles;
    bool showing;
    double centreX;  // on a 375-wide drawer
};

class SideDrawerToggleTest : public SideDrawerControllerTest,
                             public ::testing::WithParamInterface<ToggleCase> { };

TEST_P(SideDrawerToggleTest, TogglingSlidesTheCentreByTheLeftWidth)
{
    const ToggleCase& c = GetParam();
    auto centre = std::make_shared<Child>("centre");
    auto left = std::make_shared<Child>("left");
    auto drawer = SideDrawerController::create(centre, left);
    window->setRootViewController(drawer);
    window->layoutIfNeeded();
    // The toggles follow each other with no clock time between them, so the second and third
    // arrive before the slide started by the one before has run.
    for (int i = 0; i < c.toggles; ++i)
        drawer->toggleLeftSide();
    clock->runFor(1);
    window->layoutIfNeeded();
    EXPECT_EQ(drawer->isLeftSideShowing(), c.showing);
    EXPECT_DOUBLE_EQ(drawer->leftSideWidth(), 375 * 0.4);
    EXPECT_DOUBLE_EQ(centre->view()->frame().minX(), c.centreX);
    // Checking isViewLoaded first keeps view() from being called on a left side that was never
    // loaded.
    EXPECT_EQ(left->isViewLoaded() && drive::isShown(*left->view()), c.showing);
}

INSTANTIATE_TEST_SUITE_P(, SideDrawerToggleTest,
    ::testing::Values(ToggleCase { "Closed", 0, false, 0 }, ToggleCase { "Open", 1, true, 150 },
        ToggleCase { "OpenThenClosed", 2, false, 0 },
        ToggleCase { "OpenedTwiceOver", 3, true, 150 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SideDrawerControllerTest, TapOnTheOpenLeftSideReachesTheLeftController)
{
    auto centre = std::make_shared<Child>("centre");
    auto left = std::make_shared<Child>("left");
    auto drawer = SideDrawerController::create(centre, left);
    window->setRootViewController(drawer);
    auto button = std::make_shared<Button>();
    button->setFrame({ 10, 100, 100, 40 });
    int taps = 0;
    button->addAction([&](Control&) { ++taps; }, ControlEvent::TouchUpInside);
    // The button is in place before the drawer opens, so the first tap misses because the side is
    // hidden, not because there is nothing to hit. It covers x 10–110 and y 100–140, around the
    // tap at (50, 120).
    left->view()->addSubview(button);
    window->layoutIfNeeded();

    drive::tapAt(*window, { 50, 120 });
    EXPECT_EQ(taps, 0) << "a closed drawer hides its left side";
    drawer->showLeftSide();
    clock->runFor(1);
    drive::tapAt(*window, { 50, 120 });
    EXPECT_EQ(taps, 1);
}

TEST_F(SideDrawerControllerTest, LeftSideLoadsAndAppearsWhenFirstShown)
{
    auto centre = std::make_shared<Child>("centre");
    auto left = std::make_shared<Child>("left");
    auto drawer = SideDrawerController::create(centre, left);
    window->setRootViewController(drawer);
    clock->runFor(0.5);
    EXPECT_FALSE(left->isViewLoaded()) << "a drawer never opened never builds its left side";
    EXPECT_TRUE(left->log.empty());
    drawer->showLeftSide();
    clock->runFor(1);
    EXPECT_TRUE(left->isViewLoaded());
    EXPECT_EQ(left->log, (std::vector<std::string> { "left will appear", "left did appear" }));
    EXPECT_EQ(left->view()->superviewPtr(), drawer->view().get());
}

TEST_F(SideDrawerControllerTest, TransitionSwapsViewsAndCompletesOnTheClock)
{
    auto parent = std::make_shared<ViewController>();
    auto a = std::make_shared<Child>("a");
    auto b = std::make_shared<Child>("b");
    parent->addChildViewController(a);
    parent->addChildViewController(b);
    parent->view()->addSubview(a->view());
    window->setRootViewController(parent);
    clock->runFor(0.1);
    // Drops the calls a received when its parent became the root, so that only those of the
    // transition are compared below.
    a->log.clear();

    b->view()->setFrame({ 0, 50, 375, 300 });
    bool finished = false;
    int completions = 0;
    transitionBetweenChildren(*parent, a, b, 1.0, [&](bool f) {
        finished = f;
        ++completions;
    });
    // Checked before the clock moves: b is already in the parent and a already out, and b keeps
    // the frame it was given above.
    EXPECT_EQ(b->view()->superviewPtr(), parent->view().get());
    EXPECT_EQ(a->view()->superviewPtr(), nullptr);
    EXPECT_EQ(b->view()->frame(), (Rect { 0, 50, 375, 300 }));
    clock->runFor(0.9);
    EXPECT_EQ(completions, 0) << "the completion waits for the duration";
    // 0.9 + 0.2 = 1.1 seconds, just past the duration of 1.0.
    clock->runFor(0.2);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(finished);
    EXPECT_EQ(a->log, (std::vector<std::string> { "a will disappear", "a did disappear" }));
    EXPECT_EQ(b->log, (std::vector<std::string> { "b will appear", "b did appear" }));
}

TEST_F(SideDrawerControllerTest, TransitionOfADeadParentCompletesUnfinished)
{
    auto a = std::make_shared<Child>("a");
    auto b = std::make_shared<Child>("b");
    // Empty until the callback runs, which tells a completion with false from no completion at
    // all. It is declared outside the inner block because the callback may write to it after the
    // parent is gone.
    std::optional<bool> finished;
    {
        auto parent = std::make_shared<ViewController>();
        parent->addChildViewController(a);
        parent->addChildViewController(b);
        parent->view()->addSubview(a->view());
        transitionBetweenChildren(*parent, a, b, 1.0, [&](bool f) { finished = f; });
    }
    clock->runFor(2);
    ASSERT_TRUE(finished.has_value());
    EXPECT_FALSE(*finished);
}

}  // namespace
}  // namespace ui
