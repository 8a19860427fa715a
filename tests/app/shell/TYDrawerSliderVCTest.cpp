/*
 * Drives the drawer through its class-level operations and through simulated touches, then checks
 * frames, alphas and delegate calls. Two recording controllers stand in for the menu and the main
 * screens and append to one shared Heard, so the order between them can be asserted. Opening or
 * closing sets the frames at once, while the shown and hidden calls wait for the animation's end,
 * so tests advance the clock before reading events. The class operations work on state that
 * outlives a single drawer, which is why the fixture resets it before and after a test.
 */
#include "app/shell/TYDrawerSliderVC.h"

#include "platform/ui/Drive.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// How far right the main screens sit when open. The pan thresholds follow from it: a quarter is
// 62.5 and three quarters is 187.5.
constexpr double kOffset = 250;

// What the drawer told its two controllers, in order, each entry tagged with who heard it.
struct Heard {
    std::vector<std::string> events;
    // Progress of a pan, main x divided by the offset: 0 is closed, 1 is open, and x 100 of 250
    // gives 0.4. Kept apart from the events because only the menu records it.
    std::vector<float> fractions;
};

class RecordingMenu : public ui::ViewController, public TYDrawerSliderVCDelegate {
public:
    explicit RecordingMenu(Heard& heard)
        : heard_(heard)
    {
    }
    void leftSideViewIsShowing(float fraction) override { heard_.fractions.push_back(fraction); }
    void leftSideViewDidShow() override { heard_.events.push_back("menu shown"); }
    void leftSideViewDidHide() override { heard_.events.push_back("menu hidden"); }

private:
    // Held by reference, so the Heard must live as long as the drawer may still call this
    // controller.
    Heard& heard_;
};

// Does not override leftSideViewIsShowing, so the delegate's default handles progress here and the
// fractions list holds the menu's entries alone.
class RecordingTabs : public ui::TabBarController, public TYDrawerSliderVCDelegate {
public:
    explicit RecordingTabs(Heard& heard)
        : heard_(heard)
    {
    }
    void leftSideViewDidShow() override { heard_.events.push_back("tabs shown"); }
    void leftSideViewDidHide() override { heard_.events.push_back("tabs hidden"); }

private:
    Heard& heard_;
};

// Records when it has appeared, to tell an animated push (appears later) from a plain one.
class AppearanceScreen : public ui::ViewController {
public:
    void viewDidAppear(bool) override { appeared = true; }
    bool appeared = false;
};

class TYDrawerSliderVCTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        TYDrawerSliderVCTestApi::reset();
    }
    // Lets go of the fixture's drawer before the shared state is reset, and does both while the
    // base fixture is still set up.
    void TearDown() override
    {
        drawer.reset();
        TYDrawerSliderVCTestApi::reset();
        UiTest::TearDown();
    }

    // Builds two tabs, each a navigation controller over an empty screen. The navigation
    // controllers are needed by the push test, which looks for one in the selected tab.
    std::shared_ptr<RecordingTabs> makeTabs(Heard& heard)
    {
        auto tabs = std::make_shared<RecordingTabs>(heard);
        std::vector<std::shared_ptr<ui::ViewController>> navs;
        for (int i = 0; i < 2; ++i)
            navs.push_back(
                ui::NavigationController::create(std::make_shared<ui::ViewController>()));
        tabs->setViewControllers(navs);
        return tabs;
    }

    // A drawer on screen as the window's root.
    void install()
    {
        menu = std::make_shared<RecordingMenu>(heard);
        tabs = makeTabs(heard);
        drawer = TYDrawerSliderVC::create(menu, tabs, kOffset);
        window->setRootViewController(drawer);
        // Forces layout now, so views are loaded and the recognisers exist before a test asks for
        // them.
        window->layoutIfNeeded();
    }

    // Opens and runs just past the animation, so the shown calls have already arrived when the
    // record is cleared. Assigning an empty value clears the same object in place, and the
    // recorders' references to it stay valid.
    void open()
    {
        TYDrawerSliderVC::showLeftSideVC();
        clock->runFor(TYDrawerSliderVC::kAnimationSeconds + 0.01);
        heard = {};
    }

    // One finger down at the first x, through the others, up at the last, at y 300.
    void pan(const std::vector<double>& xs, bool cancel = false)
    {
        // The path needs at least one point, since front() and back() are undefined on an empty
        // vector. The touch goes down outside the loop, which therefore starts at index 1.
        window->touchDown(0, { xs.front(), 300 });
        for (std::size_t i = 1; i < xs.size(); ++i)
            window->touchMove(0, { xs[i], 300 });
        if (cancel)
            window->touchCancel(0);
        else
            window->touchUp(0, { xs.back(), 300 });
    }

    [[nodiscard]] double mainX() const { return tabs->view()->frame().origin.x; }
    [[nodiscard]] double leftX() const { return menu->view()->frame().origin.x; }

    // Declared before the controllers and the drawer, so these pointers are destroyed first and
    // the recorders' reference outlasts them.
    Heard heard;
    std::shared_ptr<RecordingMenu> menu;
    std::shared_ptr<RecordingTabs> tabs;
    std::shared_ptr<TYDrawerSliderVC> drawer;
};

TEST_F(TYDrawerSliderVCTest, ClassOperationsOpenAndCloseOnTheClock)
{
    install();
    EXPECT_EQ(mainX(), 0);
    // The closed menu rests at 250 - 375 = -125, partly off the left edge. It travels 125 points
    // to 0 while the main screens travel 250.
    EXPECT_EQ(leftX(), kOffset - 375);
    auto tap = TYDrawerSliderVCTestApi::tapGesture();
    ASSERT_TRUE(tap);
    EXPECT_FALSE(tap->isEnabled());

    TYDrawerSliderVC::showLeftSideVC();
    EXPECT_EQ(mainX(), kOffset);
    EXPECT_EQ(leftX(), 0);
    EXPECT_TRUE(TYDrawerSliderVC::isLeftSideShowing());
    EXPECT_TRUE(heard.events.empty()) << "told only when the animation ends";
    EXPECT_FALSE(tap->isEnabled());
    // 0.29 stops just short of the animation's end and the further 0.02 makes 0.31, just past it.
    // The pair pins down both that nothing is told early and that the tap recogniser is enabled
    // only at the end.
    clock->runFor(0.29);
    EXPECT_TRUE(heard.events.empty());
    clock->runFor(0.02);
    EXPECT_THAT(heard.events, testing::ElementsAre("menu shown", "tabs shown"));
    EXPECT_TRUE(tap->isEnabled());

    heard = {};
    TYDrawerSliderVC::hideLeftSideVC();
    EXPECT_EQ(mainX(), 0);
    EXPECT_FALSE(TYDrawerSliderVC::isLeftSideShowing());
    clock->runFor(0.31);
    EXPECT_THAT(heard.events, testing::ElementsAre("menu hidden", "tabs hidden"));
    EXPECT_FALSE(tap->isEnabled());

    // Closing when closed still animates and tells; opening when open tells again.
    heard = {};
    TYDrawerSliderVC::hideLeftSideVC();
    clock->runFor(0.31);
    EXPECT_THAT(heard.events, testing::ElementsAre("menu hidden", "tabs hidden"));
    open();
    TYDrawerSliderVC::showLeftSideVC();
    clock->runFor(0.31);
    EXPECT_THAT(heard.events, testing::ElementsAre("menu shown", "tabs shown"));
}

// The point x 300 is on the main screens in both states: closed they start at 0, open at 250,
// which leaves them visible from there to the right edge.
TEST_F(TYDrawerSliderVCTest, TapOnTheMainScreensClosesOnlyWhileOpen)
{
    install();
    ui::drive::tapAt(*window, { 300, 300 });
    // A full second is longer than the animation, so a wrongly started close would have reported
    // by now.
    clock->runFor(1);
    EXPECT_TRUE(heard.events.empty());
    EXPECT_EQ(mainX(), 0);

    open();
    ui::drive::tapAt(*window, { 300, 300 });
    EXPECT_EQ(mainX(), 0);
    clock->runFor(0.31);
    EXPECT_THAT(heard.events, testing::ElementsAre("menu hidden", "tabs hidden"));
}

struct PanCase {
    // Becomes the suffix of the test's name, so it must be unique and use only characters
    // GoogleTest accepts there.
    const char* name;
    bool startsOpen;
    std::vector<double> xs;  // finger path; the pan begins at the second point
    bool endsOpen;
};

class TYDrawerSliderVCPanTest : public TYDrawerSliderVCTest,
                                public testing::WithParamInterface<PanCase> { };

TEST_P(TYDrawerSliderVCPanTest, ReleaseOpensOrClosesByTheThresholds)
{
    const PanCase& c = GetParam();
    install();
    if (c.startsOpen)
        open();
    pan(c.xs);
    // Read before the clock runs, so these are the pan's own reports. The list is empty in cases
    // where no pan begins, and the loop then checks nothing.
    for (float f : heard.fractions) {
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
    }
    clock->runFor(0.31);
    EXPECT_EQ(mainX(), c.endsOpen ? kOffset : 0);
    EXPECT_EQ(TYDrawerSliderVC::isLeftSideShowing(), c.endsOpen);
}

// Movement counts from the second point. Going left from 290 to 227.5 is 62.5, leaving the screens
// at 187.5, which closes; 228 leaves them at 188, which opens. Going right from 15 to 77.5 reaches
// 62.5 and opens, while 77 reaches 62 and closes. In the last case the screens stand at 160, which
// would close as a leftward release, but the repeated 200 makes the final change count as
// rightward, and 160 is beyond 62.5, so they open.
INSTANTIATE_TEST_SUITE_P(, TYDrawerSliderVCPanTest,
    testing::Values(PanCase { "LeftToThreeQuartersCloses", true, { 300, 290, 227.5 }, false },
        PanCase { "LeftAboveThreeQuartersOpens", true, { 300, 290, 228 }, true },
        PanCase { "RightToAQuarterOpens", false, { 5, 15, 77.5 }, true },
        PanCase { "RightBelowAQuarterCloses", false, { 5, 15, 77 }, false },
        PanCase { "ClosedPanFromFiftyDoesNotBegin", false, { 50, 60, 300 }, false },
        PanCase { "ClosedPanMovingLeftDoesNotBegin", false, { 45, 35, 0 }, false },
        PanCase { "OpenPanRightBeginsAndStopsAtTheOffset", true, { 260, 270, 370 }, true },
        PanCase { "ClosedPanNeverGoesLeftOfZero", false, { 5, 15, 100, -300 }, false },
        PanCase { "LastChangeWithoutMovementCountsAsRight", true, { 300, 290, 200, 200 }, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TYDrawerSliderVCTest, MidwayPanIsNotShowingAndCancelLeavesItThere)
{
    install();
    // The pan begins at 15 and moves 100 to 115. Cancelling, unlike lifting the finger, starts no
    // animation towards either end.
    pan({ 5, 15, 115 }, /*cancel=*/true);
    EXPECT_EQ(mainX(), 100);
    // With 100 of 250 uncovered the menu has made 0.4 of its way: -125 * 0.6 = -75.
    EXPECT_EQ(leftX(), (kOffset - 375) * (1 - 100 / kOffset));
    EXPECT_FALSE(TYDrawerSliderVC::isLeftSideShowing());
    // One entry for three points: touching down and the move that begins the pan report no
    // fraction.
    EXPECT_THAT(heard.fractions, testing::ElementsAre(0.4f));
    clock->runFor(1);
    EXPECT_EQ(mainX(), 100);
    EXPECT_TRUE(heard.events.empty());
}

TEST_F(TYDrawerSliderVCTest, PanEndedWithoutAnyChangeDecidesNothing)
{
    install();
    open();
    // The single move of 12 points is used up in beginning the pan. No change follows, so the
    // direction stays 0 and the release neither moves the screens nor tells anyone.
    pan({ 300, 288 });
    clock->runFor(1);
    EXPECT_EQ(mainX(), kOffset);
    EXPECT_TRUE(heard.events.empty());
    EXPECT_EQ(TYDrawerSliderVCTestApi::panDirection(), 0);
}

TEST_F(TYDrawerSliderVCTest, BlurCoversAndDimsTheMainScreensByTheUncoveredFraction)
{
    TYDrawerSliderVC::setBlurEnable(true);
    install();
    auto cover = TYDrawerSliderVCTestApi::coverView();
    ASSERT_TRUE(cover);
    pan({ 5, 15, 115 }, /*cancel=*/true);
    EXPECT_EQ(cover->superviewPtr(), tabs->view().get()) << "the snapshot goes over the tabs";
    ASSERT_TRUE(cover->image());
    EXPECT_DOUBLE_EQ(cover->alpha(), 0.4);
    // The cover is itself a subview of the tabs' view and fades in as the others fade out, so it
    // is left out of the dimming check. At 0.4 uncovered the others have alpha 1 - 0.36 = 0.64;
    // fully open they reach 0.1.
    for (const auto& sub : tabs->view()->subviews()) {
        if (sub != cover) {
            EXPECT_NEAR(sub->alpha(), 1 - 0.9 * 0.4, 1e-6);
        }
    }

    TYDrawerSliderVC::showLeftSideVC();
    clock->runFor(0.31);
    EXPECT_EQ(cover->alpha(), 1);
    for (const auto& sub : tabs->view()->subviews()) {
        if (sub != cover) {
            EXPECT_NEAR(sub->alpha(), 0.1, 1e-6);
        }
    }
    // Opening again takes no new snapshot.
    auto snapshot = cover->image();
    TYDrawerSliderVC::showLeftSideVC();
    EXPECT_EQ(cover->image(), snapshot);

    TYDrawerSliderVC::hideLeftSideVC();
    clock->runFor(0.31);
    // Closing takes the cover out of the tabs' view and restores full alpha, so no dimming is left
    // behind.
    EXPECT_EQ(cover->superviewPtr(), nullptr);
    for (const auto& sub : tabs->view()->subviews())
        EXPECT_EQ(sub->alpha(), 1);
}

TEST_F(TYDrawerSliderVCTest, WithoutBlurOpeningOnlySlides)
{
    install();
    TYDrawerSliderVC::showLeftSideVC();
    clock->runFor(0.31);
    auto cover = TYDrawerSliderVCTestApi::coverView();
    // The cover view exists with blur off too; what tells the two modes apart is that it has no
    // snapshot and the other subviews keep their alpha.
    EXPECT_FALSE(cover->image());
    for (const auto& sub : tabs->view()->subviews()) {
        if (sub != cover) {
            EXPECT_EQ(sub->alpha(), 1);
        }
    }
}

TEST_F(TYDrawerSliderVCTest, PushWhileOpenClosesAndPushesWithoutAnimation)
{
    install();
    // Pushes land on the selected tab's navigation controller, so the stack is observed there.
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController());
    ASSERT_TRUE(nav);

    auto closedPush = std::make_shared<AppearanceScreen>();
    TYDrawerSliderVC::pushViewController(closedPush, true);
    EXPECT_EQ(nav->topViewController(), closedPush);
    EXPECT_FALSE(closedPush->appeared) << "closed: the push animates";
    clock->runFor(1);
    EXPECT_TRUE(closedPush->appeared);
    EXPECT_TRUE(TYDrawerSliderVC::containsObject(closedPush));
    EXPECT_EQ(TYDrawerSliderVC::visibleController(), closedPush);
    EXPECT_TRUE(TYDrawerSliderVC::popViewControllerAnimated(false));
    EXPECT_FALSE(TYDrawerSliderVC::containsObject(closedPush));

    open();
    auto openPush = std::make_shared<AppearanceScreen>();
    // Asks for animation, yet an open drawer overrides that: the screen has appeared before the
    // clock moves, and only the drawer's closing takes time.
    TYDrawerSliderVC::pushViewController(openPush, true);
    EXPECT_EQ(nav->topViewController(), openPush);
    EXPECT_TRUE(openPush->appeared) << "open: pushed without animation";
    EXPECT_EQ(mainX(), 0);
    clock->runFor(0.31);
    EXPECT_THAT(heard.events, testing::ElementsAre("menu hidden", "tabs hidden"));
}

TEST_F(TYDrawerSliderVCTest, TheLastDrawerMadeIsTheOneTheClassOperationsMove)
{
    install();
    auto firstTabs = tabs;
    auto firstPan = TYDrawerSliderVC::screenPanGesture();
    ASSERT_TRUE(firstPan);

    Heard secondHeard;
    auto secondMenu = std::make_shared<RecordingMenu>(secondHeard);
    auto secondTabs = makeTabs(secondHeard);
    // Creating a drawer redirects the class operations to its controllers at once. The pan
    // recogniser follows only when its view loads. The offset of 200 differs from the first
    // drawer's, so the moved distance shows whose settings are used.
    auto second = TYDrawerSliderVC::create(secondMenu, secondTabs, 200);
    EXPECT_EQ(TYDrawerSliderVC::mainVC(), secondTabs);
    EXPECT_EQ(TYDrawerSliderVCTestApi::leftVC(), secondMenu);
    EXPECT_EQ(TYDrawerSliderVC::screenPanGesture(), firstPan) << "until its view loads";
    window->setRootViewController(second);
    window->layoutIfNeeded();
    EXPECT_NE(TYDrawerSliderVC::screenPanGesture(), firstPan);

    TYDrawerSliderVC::showLeftSideVC();
    clock->runFor(0.31);
    EXPECT_EQ(secondTabs->view()->frame().origin.x, 200);
    EXPECT_EQ(firstTabs->view()->frame().origin.x, 0);
    EXPECT_TRUE(heard.events.empty()) << "the first drawer's controllers hear nothing";
    EXPECT_THAT(secondHeard.events, testing::ElementsAre("menu shown", "tabs shown"));
}

TEST_F(TYDrawerSliderVCTest, ALateAnimationOfAnEarlierDrawerDoesNothing)
{
    install();
    TYDrawerSliderVC::showLeftSideVC();
    Heard secondHeard;
    // Created while the first drawer's opening is still running. When that animation ends, its
    // completion must neither tell the old controllers nor be taken for the new drawer's.
    auto second = TYDrawerSliderVC::create(
        std::make_shared<RecordingMenu>(secondHeard), makeTabs(secondHeard), kOffset);
    clock->runFor(0.31);
    EXPECT_TRUE(heard.events.empty());
    EXPECT_TRUE(secondHeard.events.empty());
}

TEST_F(TYDrawerSliderVCTest, ADyingDrawerTakesItsRecognisersAlong)
{
    install();
    // A weak pointer, because a strong one would keep the recogniser alive and hide whether the
    // drawer releases it.
    std::weak_ptr<ui::PanGestureRecognizer> pan = TYDrawerSliderVC::screenPanGesture();
    ASSERT_FALSE(pan.expired());
    ASSERT_EQ(tabs->view()->gestureRecognizers().size(), 2u);

    // The window owns its root controller as well, so the root must be replaced and the fixture's
    // pointer dropped before the drawer can die.
    window->setRootViewController(std::make_shared<ui::ViewController>());
    drawer.reset();
    EXPECT_TRUE(pan.expired());
    EXPECT_FALSE(TYDrawerSliderVC::screenPanGesture());
    EXPECT_FALSE(TYDrawerSliderVCTestApi::tapGesture());
    EXPECT_TRUE(tabs->view()->gestureRecognizers().empty());
    // The state still holds the main screens, so the class operations still act on them.
    EXPECT_EQ(TYDrawerSliderVC::mainVC(), tabs);
    TYDrawerSliderVC::setGestureEnable(true);
    TYDrawerSliderVC::showLeftSideVC();
    EXPECT_EQ(mainX(), kOffset);
    clock->runFor(0.31);
    EXPECT_THAT(heard.events, testing::ElementsAre("menu shown", "tabs shown"));
}

TEST_F(TYDrawerSliderVCTest, BeforeAnyViewLoadsThereAreNoRecognisers)
{
    menu = std::make_shared<RecordingMenu>(heard);
    tabs = makeTabs(heard);
    // Never given to the window, so its view does not load. The open state still follows the class
    // operations, without any recogniser.
    drawer = TYDrawerSliderVC::create(menu, tabs, kOffset);
    EXPECT_FALSE(TYDrawerSliderVC::screenPanGesture());
    TYDrawerSliderVC::setGestureEnable(false);
    TYDrawerSliderVC::showLeftSideVC();
    EXPECT_TRUE(TYDrawerSliderVC::isLeftSideShowing());
    TYDrawerSliderVC::hideLeftSideVC();
    EXPECT_FALSE(TYDrawerSliderVC::isLeftSideShowing());
}

TEST_F(TYDrawerSliderVCTest, GestureSwitchTurnsThePanOff)
{
    install();
    TYDrawerSliderVC::setGestureEnable(false);
    // A move of 185 is far past the 62.5 needed to open, so only the switch can explain the
    // screens staying at 0. The same stroke opens them once it is on again.
    pan({ 5, 15, 200 });
    clock->runFor(0.31);
    EXPECT_EQ(mainX(), 0);
    TYDrawerSliderVC::setGestureEnable(true);
    pan({ 5, 15, 200 });
    clock->runFor(0.31);
    EXPECT_EQ(mainX(), kOffset);
}

}  // namespace
