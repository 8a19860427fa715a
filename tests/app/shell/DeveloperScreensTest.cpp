/*
 * Checks two developer screens and the badges drawn on tab bar items. The screen tests put a page
 * in a navigation controller, tap its buttons by their titles and watch the effect through
 * recorded calls, a presented page or a posted notification. The logout test also depends on
 * order: settings are wiped and saved first, and the notification follows once the clock has moved
 * on. The badge tests work on a four-item bar and find badges by tag, which is 888 plus the item's
 * index.
 */
#include "app/account/JTAccountNotifications.h"
#include "app/shell/RXOneVC.h"
#include "app/shell/RXSecVC.h"
#include "app/shell/TabBarBadge.h"

#include "app/UI/account/JTLoginVC.h"
#include "app/api/JTPlatformAPI.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Drive.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class DeveloperScreensTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        home_ = std::make_unique<testsupport::TempHome>();
        // The operations belong to the class, not to one screen, so they are in place before a
        // screen is made. The lambdas write to this fixture's list.
        RXSecVC::setOperations(
            { [this] { calls.push_back("platform"); }, [this] { calls.push_back("task"); } });
    }
    void TearDown() override
    {
        // The lambdas hold this fixture's address, so they must be dropped before it is destroyed.
        RXSecVC::setOperations({});
        home_.reset();
        UiTest::TearDown();
    }
    std::shared_ptr<RXSecVC> showSec()
    {
        auto sec = std::make_shared<RXSecVC>();
        window->setRootViewController(ui::NavigationController::create(sec));
        // Layout is forced so that frames can be read and buttons tapped as soon as the screen is
        // returned.
        window->layoutIfNeeded();
        return sec;
    }

    std::unique_ptr<testsupport::TempHome> home_;
    std::vector<std::string> calls;
};

TEST_F(DeveloperScreensTest, BothScreensKeepTheTabBarAndShowTheirTitles)
{
    EXPECT_FALSE(RXOneVC().hidesBottomBarWhenPushed);
    EXPECT_FALSE(RXSecVC().hidesBottomBarWhenPushed);
    auto one = std::make_shared<RXOneVC>();
    window->setRootViewController(ui::NavigationController::create(one));
    window->layoutIfNeeded();
    EXPECT_EQ(one->title(), "消息");
    EXPECT_EQ(one->view()->backgroundColor(), ui::Color::white());
    auto sec = showSec();
    EXPECT_EQ(sec->title(), "接口调试");
}

TEST_F(DeveloperScreensTest, ButtonsSitInAColumnAndCallTheirOperations)
{
    auto sec = showSec();
    struct Case {
        const char* title;
        double y;
        const char* call;
    };
    for (const Case& c :
        { Case { "测试平台接口", 100, "platform" }, Case { "测试任务接口", 200, "task" } }) {
        SCOPED_TRACE(c.title);
        // Cleared for each case, so the final match proves that this button ran its own operation
        // once and the other not at all.
        calls.clear();
        auto button = ui::drive::findShownByText(*sec->view(), c.title);
        ASSERT_TRUE(button);
        // A margin of 40 points on either side of the 375-point width leaves 295 for the button.
        EXPECT_EQ(button->frame(), (ui::Rect { 40, c.y, 375 - 80, 40 }));
        EXPECT_EQ(button->backgroundColor(), ui::Color::rgb(59, 160, 237));
        ASSERT_TRUE(ui::drive::tap(*button));
        EXPECT_THAT(calls, testing::ElementsAre(c.call));
    }
}

TEST_F(DeveloperScreensTest, LoginButtonPresentsTheLoginScreen)
{
    auto sec = showSec();
    ASSERT_TRUE(ui::drive::tapButton(*sec->view(), "测试登录接口"));
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(sec->presentedViewController());
    ASSERT_TRUE(nav);
    EXPECT_TRUE(std::dynamic_pointer_cast<JTLoginVC>(nav->topViewController()));
    // Login is handled by the screen itself and must use neither of the injected operations.
    EXPECT_TRUE(calls.empty());
}

TEST_F(DeveloperScreensTest, LogoutWipesEverySettingBeforeItPostsTheLogout)
{
    auto defaults = foundation::UserDefaults::standard();
    defaults->setObject(foundation::Value("13800000001"), "save_login_phone");
    defaults->setInteger(3, "skinType");
    defaults->setBool(true, "soundSwitch");
    // Saved to disk first, so that the logout has stored settings to remove and not just values in
    // memory.
    ASSERT_TRUE(defaults->synchronize());

    int posted = 0;
    // Starts at a count other than zero, so an observer that never ran cannot pass for an empty
    // store.
    std::size_t keysWhenPosted = 99;
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto observation = center.addObserver(
        this, kJTTokenExpiredNotification, [&](const foundation::Notification&) {
            ++posted;
            // A second object opened on the same path reads what was saved, where the shared one
            // could show a wipe that had not yet reached the file.
            keysWhenPosted = foundation::UserDefaults(foundation::UserDefaults::standardPath())
                                 .dictionaryRepresentation()
                                 .size();
        });

    auto sec = showSec();
    ASSERT_TRUE(ui::drive::tapButton(*sec->view(), "测试登出接口"));
    EXPECT_TRUE(ui::drive::findShownByText(*window, "正在登出..."));
    // The wipe is immediate, while the notification waits for the clock, which has not moved since
    // the tap.
    EXPECT_EQ(defaults->dictionaryRepresentation().size(), 0u);
    EXPECT_EQ(posted, 0) << "the toast shows first";
    clock->runFor(2);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(keysWhenPosted, 0u) << "the wipe was saved before the logout went out";
    // The observer refers to local variables, so it is removed before they go out of scope.
    center.removeObservation(observation);
}

// Tab badges ----

struct BadgeCase {
    const char* name;
    int index;
    int number;
    ui::Rect frame;
    const char* text;  // empty for a dot
};

class TabBarBadgeTest : public ui::testing::UiTest, public testing::WithParamInterface<BadgeCase> {
protected:
    std::shared_ptr<ui::TabBar> fourItemBar()
    {
        tabs = std::make_shared<ui::TabBarController>();
        std::vector<std::shared_ptr<ui::ViewController>> items;
        for (int i = 0; i < 4; ++i)
            items.push_back(std::make_shared<ui::ViewController>());
        tabs->setViewControllers(items);
        window->setRootViewController(tabs);
        window->layoutIfNeeded();
        return tabs->tabBar();
    }
    // Returns every direct subview with the tag, not just the first, so that a badge left behind
    // by a second set would be counted.
    [[nodiscard]] static std::vector<std::shared_ptr<ui::View>> tagged(ui::TabBar& bar, long tag)
    {
        std::vector<std::shared_ptr<ui::View>> found;
        for (const auto& sub : bar.subviews()) {
            if (sub->tag() == tag)
                found.push_back(sub);
        }
        return found;
    }
    std::shared_ptr<ui::TabBarController> tabs;
};

TEST_P(TabBarBadgeTest, BadgeSitsWhereTheItemIs)
{
    const BadgeCase& c = GetParam();
    auto bar = fourItemBar();
    ASSERT_EQ(bar->bounds().size, (ui::Size { 375, 49 }));
    setBadgeOnItemIndex(*bar, c.index, c.number);
    setBadgeOnItemIndex(*bar, c.index, c.number);
    auto badges = tagged(*bar, 888 + c.index);
    ASSERT_EQ(badges.size(), 1u) << "a second set replaces the first";
    EXPECT_EQ(badges[0]->frame(), c.frame);
    EXPECT_LE(badges[0]->frame().maxX(), bar->bounds().size.width) << "on the bar";
    auto label = ui::drive::findOf<ui::Label>(*badges[0]);
    if (*c.text) {
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), c.text);
    } else {
        EXPECT_FALSE(label);
        // Half of the dot's 10-point side, which makes the square a circle.
        EXPECT_EQ(badges[0]->cornerRadius(), 5);
    }
    removeBadgeOnItemIndex(*bar, c.index);
    EXPECT_TRUE(tagged(*bar, 888 + c.index).empty());
}

// Item 0 shows numbers and the others dots, whatever number is passed. Above 99 the badge widens
// from 15 to 20 points and starts 5 further left, so its right edge stays at 60. For item 2, 375 ×
// 2.6 / 4 = 243.75, rounded up to 244.
INSTANTIATE_TEST_SUITE_P(, TabBarBadgeTest,
    testing::Values(BadgeCase { "Number99", 0, 99, { 45, 5, 15, 15 }, "99" },
        BadgeCase { "Number0", 0, 0, { 45, 5, 15, 15 }, "0" },
        BadgeCase { "Number100IsCapped", 0, 100, { 40, 5, 20, 15 }, "99+" },
        BadgeCase { "Number1000IsCapped", 0, 1000, { 40, 5, 20, 15 }, "99+" },
        // Dots: x = ceil(375 × (index + 0.6) / 4), y = ceil(49 × 0.1).
        BadgeCase { "DotOnItem1", 1, 7, { 150, 5, 10, 10 }, "" },
        BadgeCase { "DotOnItem2", 2, 7, { 244, 5, 10, 10 }, "" },
        BadgeCase { "DotOnTheLastItem", 3, 7, { 338, 5, 10, 10 }, "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TabBarBadgeTest, RemoveTakesEveryViewWithTheTagAndNothingElse)
{
    auto bar = fourItemBar();
    const std::size_t before = bar->subviews().size();
    // Removing from an item that has no badge must leave the bar as it was.
    removeBadgeOnItemIndex(*bar, 2);
    EXPECT_EQ(bar->subviews().size(), before);

    auto stranger = std::make_shared<ui::View>();
    // 890 is 888 + 2, the tag of item 2's badge, so a plain view carrying it is removed as well.
    // Item 1's badge has 889 and must stay.
    stranger->setTag(890);
    bar->addSubview(stranger);
    setBadgeOnItemIndex(*bar, 1, 1);
    removeBadgeOnItemIndex(*bar, 2);
    EXPECT_EQ(stranger->superviewPtr(), nullptr);
    EXPECT_EQ(tagged(*bar, 889).size(), 1u) << "another item's badge stays";
}

}  // namespace
