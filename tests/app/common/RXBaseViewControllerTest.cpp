/*
 * Pushes base screens onto a navigation controller and checks the titles, back buttons and bar
 * buttons they produce. A small subclass sets its title while loading and counts presses, which
 * shows that taps on the bar reach the overridable handlers. The push helper installs a new
 * navigation controller as the window's root, runs the clock and lays out, so bar contents can be
 * read or tapped afterwards. Other tests build a bar button directly, without a bar, to check its
 * callback and style.
 */
#include "app/common/RXBaseViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

class CountingScreen : public RXBaseViewController {
public:
    CountingScreen() = default;
    explicit CountingScreen(std::string title)
        : title_(std::move(title))
    {
    }
    // As the app's screens do: the title is set while the view loads.
    void viewDidLoad() override
    {
        RXBaseViewController::viewDidLoad();
        // Called after the base has loaded. An empty title still makes this call, while a screen
        // built without one skips it.
        if (title_)
            setNavBarWithTitle(*title_);
    }
    void leftBtnPressed() override { ++leftPresses; }
    void rightBtnPressed() override { ++rightPresses; }
    int leftPresses = 0;
    int rightPresses = 0;

private:
    // Absent and empty differ: absent leaves the title alone, empty sets it to "".
    std::optional<std::string> title_;
};

class RXBaseViewControllerTest : public ui::testing::UiTest {
protected:
    // A navigation controller over a plain root, with `screen` pushed.
    std::shared_ptr<ui::NavigationController> push(
        const std::shared_ptr<ui::ViewController>& screen)
    {
        // The plain root lies below the pushed screen, so that screen has something to go back to.
        auto nav = ui::NavigationController::create(std::make_shared<ui::ViewController>());
        // Replaces the controller of an earlier case, so loops can call this repeatedly.
        window->setRootViewController(nav);
        nav->pushViewController(screen, false);
        clock->runFor(1);
        window->layoutIfNeeded();
        return nav;
    }
};

// At 320 points wide a title of eight units is kept, and a longer one keeps six followed by "...".
// Units are counted, not drawn width, so twelve narrow letters are cut as well. The emoji takes
// two units, which makes its eight visible characters nine units long. On the wider screens nine
// units stay whole.
TEST_F(RXBaseViewControllerTest, LongTitlesAreCutOnlyOnTheSmallestScreen)
{
    struct Case {
        ui::Size screen;
        const char* title;
        const char* shown;
    };
    for (const Case& c : {
             Case { { 320, 568 }, "一二三四五六七八", "一二三四五六七八" },
             Case { { 320, 568 }, "一二三四五六七八九", "一二三四五六..." },
             Case { { 320, 568 }, "abcdefghijkl", "abcdef..." },
             // The sixth unit is the first half of an emoji: the cut keeps whole characters.
             Case { { 320, 568 }, "一二三四五😀六七", "一二三四五..." },
             Case { { 375, 667 }, "一二三四五六七八九", "一二三四五六七八九" },
             Case { { 414, 736 }, "一二三四五六七八九", "一二三四五六七八九" },
         }) {
        SCOPED_TRACE(std::string(c.title) + " at " + std::to_string(int(c.screen.height)));
        ui::Screen::setSize(c.screen);
        auto screen = std::make_shared<CountingScreen>();
        auto nav = push(screen);
        // Set after the push, because this screen was built without a title and the cut depends on
        // the screen size chosen above.
        screen->setNavBarWithTitle(c.title);
        EXPECT_EQ(screen->navigationItem().title, c.shown);
        // Brings the item's new title into the bar before the label is read.
        nav->updateNavigationBar();
        EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), c.shown);
    }
}

TEST_F(RXBaseViewControllerTest, NextScreensBackButtonReadsBackUnlessTheTitleIsShort)
{
    struct Case {
        const char* title;
        const char* backButton;
    };
    // Titles of two and three characters are repeated on the back button. Four characters, or
    // none, give the fixed word instead.
    for (const Case& c : { Case { "群聊", "‹ 群聊" }, Case { "通讯录", "‹ 通讯录" },
             Case { "更改名字", "‹ 返回" }, Case { "", "‹ 返回" } }) {
        SCOPED_TRACE(c.title);
        auto nav = push(std::make_shared<CountingScreen>(c.title));
        // The back button appears on the bar of this second screen but takes its text from the one
        // below, so the second needs no title.
        nav->pushViewController(std::make_shared<CountingScreen>(), false);
        clock->runFor(1);
        auto back = nav->navigationBar()->backButton();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->currentTitle(), c.backButton);
    }
}

TEST_F(RXBaseViewControllerTest, PushedBaseScreenIsWhiteBelowTheBarsWithoutTabBar)
{
    auto screen = std::make_shared<CountingScreen>();
    // Checked before the push, because the flag has to be set by the time the navigation
    // controller reads it.
    EXPECT_TRUE(screen->hidesBottomBarWhenPushed);
    push(screen);
    EXPECT_EQ(screen->view()->backgroundColor(), ui::Color::white());
    EXPECT_EQ(screen->edgesForExtendedLayout, ui::RectEdge::None);
    // With no extended edges the view starts beneath the bars and not behind them, so its y is 64
    // and not 0.
    EXPECT_EQ(screen->view()->frame().y(), 64);
    auto back = screen->navigationItem().backBarButtonItem;
    ASSERT_TRUE(back);
    EXPECT_EQ(back->titleColor, ui::Color::white());
}

TEST_F(RXBaseViewControllerTest, BarButtonsReachTheOverridablePressHandlers)
{
    auto screen = std::make_shared<CountingScreen>();
    push(screen);
    // The arguments after the title are left image, right image, left text and right text.
    screen->initNavigationBar("编辑", std::nullopt, std::nullopt, "取消", "保存");
    window->layoutIfNeeded();
    // Buttons are found by their visible text, so the tap goes through the real bar and not
    // straight to the handler.
    ASSERT_TRUE(ui::drive::tapButton(*window, "保存"));
    ASSERT_TRUE(ui::drive::tapButton(*window, "取消"));
    EXPECT_EQ(screen->rightPresses, 1);
    EXPECT_EQ(screen->leftPresses, 1);

    auto right = screen->rightBarButton();
    ASSERT_TRUE(right);
    EXPECT_EQ(right->frame().size, (ui::Size { 90, 56 }));
    EXPECT_EQ(right->titleColorForState(ui::ControlState::Normal), ui::Color::white());
    EXPECT_EQ(right->titleColorForState(ui::ControlState::Disabled), ui::Color::white(1, 0.4));
    EXPECT_EQ(right->contentHorizontalAlignment, ui::ContentHorizontalAlignment::Right);
    EXPECT_EQ(
        screen->leftBarButton()->contentHorizontalAlignment, ui::ContentHorizontalAlignment::Left);

    // A new title changes only what shows; the press still lands in rightBtnPressed.
    screen->setRightItemTitle("完成");
    window->layoutIfNeeded();
    // The old text has to be gone, which shows that the title was replaced and no second button
    // was added.
    EXPECT_FALSE(ui::drive::findShownByText(*window, "保存"));
    ASSERT_TRUE(ui::drive::tapButton(*window, "完成"));
    EXPECT_EQ(screen->rightPresses, 2);
}

TEST_F(RXBaseViewControllerTest, SidesWithoutImageOrTextLoseTheirItemsAndTextBeatsImage)
{
    auto screen = std::make_shared<CountingScreen>();
    push(screen);
    // Puts a button on both sides first, so that the next call has something to remove.
    screen->initNavigationBar("编辑", std::nullopt, std::nullopt, "取消", "保存");
    screen->initNavigationBar("编辑", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(screen->navigationItem().leftBarButtonItem);
    EXPECT_FALSE(screen->navigationItem().rightBarButtonItem);

    // The left side gets both an image and text and shows the text. The right side gets only an
    // image and keeps an empty title.
    screen->initNavigationBar("编辑", "nav_back", "nav_more", "返回", std::nullopt);
    ASSERT_TRUE(screen->leftBarButton());
    EXPECT_EQ(screen->leftBarButton()->currentTitle(), "返回");
    ASSERT_TRUE(screen->rightBarButton());
    EXPECT_TRUE(screen->rightBarButton()->currentImage());
    EXPECT_EQ(screen->rightBarButton()->currentTitle(), "");
}

// The button outlives its screen here. A press counts while the screen exists and is ignored
// afterwards, so the callback is tied to the screen's lifetime and the button does not keep the
// screen alive.
TEST_F(RXBaseViewControllerTest, BarButtonOfAGoneScreenDoesNothing)
{
    int calls = 0;
    auto screen = std::make_shared<CountingScreen>();
    auto item = screen->getCustomBarButton([&calls] { ++calls; }, std::nullopt, std::nullopt,
        "保存", static_cast<int>(NavigationItemStyle::Text), { 90, 56 }, false);
    auto button = std::dynamic_pointer_cast<ui::Button>(item->customView);
    ASSERT_TRUE(button);
    button->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(calls, 1);
    // Drops the test's only reference to the screen, while item and button stay alive.
    screen.reset();
    button->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(calls, 1);
}

TEST_F(RXBaseViewControllerTest, UnknownStyleGivesABareButton)
{
    auto screen = std::make_shared<CountingScreen>();
    // An image and a text are both passed, yet with style 7 neither is applied. Only the requested
    // size is, so the caller still gets a usable item.
    auto item = screen->getCustomBarButton(
        nullptr, "nav_back", std::nullopt, "保存", 7, { 40, 40 }, true);
    auto button = std::dynamic_pointer_cast<ui::Button>(item->customView);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->currentTitle(), "");
    EXPECT_FALSE(button->currentImage());
    EXPECT_EQ(button->frame().size, (ui::Size { 40, 40 }));
}

}  // namespace
