// The user's own moments reached from the launch as a user goes, against the platform stand-in
// (which also serves the feed and its token): the login, the "更多" tab, the profile page and
// its work-circle row. With the feature flag the row opens 张伟's own moments, which load his
// moment from the stand-in; without it the page says the feature is not open.
#include "app/shell/AppDelegate.h"

#include "app/UI/account/PersonalViewController.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/workCircle/personWorkCricleViewController.h"
#include "app/account/JTProfile.h"
#include "app/common/Alert.h"
#include "app/shell/MoreViewController.h"
#include "app/shell/PlatformServices.h"
#include "app/shell/RXMainTabBarVC.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/support/WorkCircleClient.h"

#include "platform/ui/Drive.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace shelltest {
namespace {

class WorkCircleProfileRoadTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        router.reset();
        // The road goes through the real "更多" page.
        setMainTabRootMaker(kMoreTab, nullptr);
        useStandInHosts({ "ORBALT_PLATFORMTESTAPIHOST", "ORBALT_WORKCIRCLEACCOUNTHOST" });
        installConversationNeighbours();
        installWorkCircle();
    }
    void TearDown() override
    {
        app_.reset();
        JTConversationNeighbours::install(nullptr);
        PersonalViewController::setWorkCircleScreenFactory(nullptr);
        ShellRoutingTest::TearDown();
    }

    // From the main screens to the profile page's work-circle row, tapped.
    std::shared_ptr<ui::NavigationController> tapWorkCircleRow()
    {
        auto tabs = shownTabBar();
        EXPECT_TRUE(tabs);
        if (!tabs)
            return nullptr;
        tabs->setSelectedIndex(kMoreTab);
        clock->runFor(0.5);
        window->layoutIfNeeded();
        auto nav = tabs->more();
        auto more = std::dynamic_pointer_cast<MoreViewController>(nav->topViewController());
        EXPECT_TRUE(more);
        if (!more)
            return nullptr;
        more->didSelectRow(*more->itemsForMoreToTableView(), { 0, 0 });
        clock->runFor(0.5);
        window->layoutIfNeeded();
        auto personal = std::dynamic_pointer_cast<PersonalViewController>(nav->topViewController());
        EXPECT_TRUE(personal);
        if (!personal)
            return nullptr;
        personal->didSelectRow(*personal->infoTable(), { 2, 3 });
        clock->runFor(0.5);
        return nav;
    }

    std::shared_ptr<AppDelegate> app_;
};

TEST_F(WorkCircleProfileRoadTest, TheProfileRowOpensTheUsersOwnMoments)
{
    platformserver::test::WorkCircleClient zhang(
        server_->port(), kZhangPhone, kZhangPassword, 10001, 1001);
    ASSERT_TRUE(zhang.fetchToken());
    ASSERT_TRUE(zhang.publish("张伟的第一条动态"));
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app_, "test"));
    auto nav = tapWorkCircleRow();
    ASSERT_TRUE(nav);
    auto own = std::dynamic_pointer_cast<personWorkCricleViewController>(nav->topViewController());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->blogger(), "10001");
    EXPECT_EQ(own->userInfo()->name, "张伟");
    EXPECT_TRUE(own->hidesBottomBarWhenPushed);
    EXPECT_TRUE(own->model()->isOwn());
    ASSERT_TRUE(wait([&] {
        clock->runFor(0.1);
        return own->model()->pendingListRequests() == 0 && !own->model()->rows().empty();
    }));
    ASSERT_TRUE(settleNetwork());
    ASSERT_EQ(own->model()->moments().size(), 1u);
    EXPECT_EQ(own->model()->moments()[0]->content, "张伟的第一条动态");
    EXPECT_TRUE(received("get_user_timeline.json"));
    EXPECT_TRUE(nav->isNavigationBarHidden());
}

TEST_F(WorkCircleProfileRoadTest, WithoutTheFlagTheRowSaysTheFeatureIsNotOpen)
{
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app_, "test"));
    foundation::Dictionary flags;
    flags.set("message", foundation::Value(false));
    JTProfile::shareInstance()->setFunctionsPermission(flags);
    auto nav = tapWorkCircleRow();
    ASSERT_TRUE(nav);
    EXPECT_TRUE(std::dynamic_pointer_cast<PersonalViewController>(nav->topViewController()));
    auto label = Alert::labelView();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "您尚未开通此功能权限");
}

}  // namespace
}  // namespace shelltest
