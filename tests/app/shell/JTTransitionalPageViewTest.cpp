/*
 * Shows the transitional page on a window and checks its layout and its way off the screen.
 * Creating and showing the page starts nothing; the delayed removal adds the skip button and
 * begins a two-second count, driven here by the test clock. The count running out and a tap on
 * skip both end in the same result: the page leaves its superview and the completion runs once.
 * The fixture counts completions, so a second run would show.
 */
#include "app/shell/JTTransitionalPageView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>

namespace {

class JTTransitionalPageViewTest : public ui::testing::UiTest {
protected:
    // A page on the window's root view, the way the shell shows it.
    std::shared_ptr<JTTransitionalPageView> show()
    {
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        // The bounds are read here, so a test that needs another screen size must set it before
        // calling this.
        page = JTTransitionalPageView::create({}, {}, {}, ui::Screen::bounds());
        root->view()->addSubview(page);
        window->layoutIfNeeded();
        return page;
    }
    // Dereferences the page, so it cannot be used once a test has let the page go.
    [[nodiscard]] bool onScreen() const { return page->superviewPtr() != nullptr; }

    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<JTTransitionalPageView> page;
    int finished = 0;
};

TEST_F(JTTransitionalPageViewTest, DefaultPictureFollowsTheScreenHeight)
{
    struct Case {
        ui::Size screen;
        const char* picture;
    };
    // The first, second and fourth pictures are named by twice the screen's points, the third by
    // three times: 414 x 736 gives 1242 x 2208.
    for (const Case& c : { Case { { 320, 568 }, "transition_640_1136" },
             Case { { 375, 667 }, "transition_750_1334" },
             Case { { 414, 736 }, "transition_1242_2208" },
             Case { { 320, 480 }, "transition_640_960" } }) {
        SCOPED_TRACE(c.picture);
        ui::Screen::setSize(c.screen);
        show();
        EXPECT_EQ(JTTransitionalPageView::defaultPictureName(c.screen.height), c.picture);
        ASSERT_TRUE(page->backImageView()->image());
        EXPECT_EQ(page->backImageView()->image()->name(), c.picture);
        EXPECT_EQ(page->backImageView()->frame().size, c.screen);
    }
}

TEST_F(JTTransitionalPageViewTest, LogoIsARoundSquareAndTheSloganSitsBelowIt)
{
    ui::Screen::setSize({ 414, 736 });
    show();
    // Positions are laid out for a width of 320 and scaled by this factor, here 1.29375.
    const double u = 414.0 / 320;
    page->setView({}, {}, "同心协力");
    const ui::Rect logo = page->logoImageView()->frame();
    // 122.5 on either side of a 75 wide logo makes 320, so the logo is centred.
    EXPECT_DOUBLE_EQ(logo.origin.x, 122.5 * u);
    EXPECT_DOUBLE_EQ(logo.origin.y, 125 * u);
    EXPECT_DOUBLE_EQ(logo.size.width, 75 * u);
    // Half the side as radius makes the square a circle, and clipping cuts the picture to it.
    EXPECT_DOUBLE_EQ(page->logoImageView()->cornerRadius(), 37.5 * u);
    EXPECT_TRUE(page->logoImageView()->clipsToBounds());

    auto slogan = page->sloganLabel();
    EXPECT_EQ(slogan->text(), "同心协力");
    EXPECT_EQ(slogan->font().pointSize(), 28);  // 22u cut to a whole number
    const ui::Rect text = slogan->frame();
    EXPECT_GT(text.size.width, 0);
    EXPECT_DOUBLE_EQ(text.midX(), logo.midX());
    // The gap runs from the logo's bottom at 200u to the text's top at 295u; half the text height
    // then leads to its middle.
    EXPECT_DOUBLE_EQ(text.midY(), logo.maxY() + 95 * u + text.size.height / 2);
    // With no addresses the default picture stays.
    EXPECT_EQ(page->backImageView()->image()->name(), "transition_1242_2208");
}

TEST_F(JTTransitionalPageViewTest, CountsDownTwoSecondsThenGoesAndRunsTheCompletionOnce)
{
    show();
    page->removeOutDelayed([this] { ++finished; });
    ASSERT_TRUE(page->skipButton());
    EXPECT_EQ(page->skipButton()->currentTitle(), "还有2秒 跳过");
    // The steps stop just before and just after each whole second: 0.99, 1.01, 1.99 and 2.01.
    clock->runFor(0.99);
    EXPECT_EQ(page->skipButton()->currentTitle(), "还有2秒 跳过");
    clock->runFor(0.02);
    EXPECT_EQ(page->skipButton()->currentTitle(), "还有1秒 跳过");
    EXPECT_TRUE(onScreen());
    EXPECT_EQ(finished, 0);
    clock->runFor(0.98);
    EXPECT_TRUE(onScreen());
    clock->runFor(0.02);
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(page->currentSecond(), 0);
    clock->runFor(5);
    EXPECT_EQ(finished, 1);
}

TEST_F(JTTransitionalPageViewTest, SkipGoesAtOnceAndTheCountRunsNothingMore)
{
    // The tap points are scaled for a screen 375 wide, the width this test relies on without
    // setting it.
    const double u = 375.0 / 320;
    struct Case {
        const char* name;
        ui::Point tap;
        bool onVisibleButton;
    };
    for (const Case& c : { Case { "OnTheButton", { 266 * u, 25.5 * u }, true },
             // Outside the visible button, inside the larger transparent area.
             Case { "BesideTheButton", { 218 * u, 46 * u }, false } }) {
        SCOPED_TRACE(c.name);
        // Both cases share one fixture, so the count of the first must not carry over.
        finished = 0;
        show();
        page->removeOutDelayed([this] { ++finished; });
        EXPECT_EQ(page->skipButton()->frame().contains(c.tap), c.onVisibleButton);
        clock->runFor(0.5);
        ui::drive::tapAt(*window, c.tap);
        EXPECT_FALSE(onScreen());
        EXPECT_EQ(finished, 1);
        // Longer than the 1.5 seconds left at the tap, so a count still running would have
        // finished again.
        clock->runFor(3);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(page->currentSecond(), 0);
    }
}

TEST_F(JTTransitionalPageViewTest, APageNeverStartedStaysWithoutSkipButton)
{
    show();
    clock->runFor(10);
    EXPECT_TRUE(onScreen());
    EXPECT_FALSE(page->skipButton());
    EXPECT_FALSE(ui::drive::findShownByText(*window, "还有2秒 跳过"));
}

TEST_F(JTTransitionalPageViewTest, AStartedPageFinishesEvenWhenItsOwnerLetsGo)
{
    show();
    std::weak_ptr<JTTransitionalPageView> weak = page;
    page->removeOutDelayed([this] { ++finished; });
    // The fixture's pointers go first, then the window's hold on the old root view, which has the
    // page as its subview.
    page.reset();
    root.reset();
    window->setRootViewController(std::make_shared<ui::ViewController>());
    EXPECT_FALSE(weak.expired()) << "the count-down holds it";
    clock->runFor(2.01);
    EXPECT_EQ(finished, 1);
    // Once finished, the count lets go of the page too, so nothing keeps it alive.
    EXPECT_TRUE(weak.expired());
}

}  // namespace
