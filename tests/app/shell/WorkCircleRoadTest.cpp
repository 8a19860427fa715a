// The work circle driven from the launch as a user goes, against the platform stand-in (which
// also serves the feed and the account server's token): the login screen, the messages tab
// (whose unread count, refused without a token, fetches one through the challenge), the
// strip's "工作圈" and the timeline's feed with that token, then the composer from the bar's
// publish button, a typed text and "完成": the stand-in gets the moment and the timeline shows
// it.
#include "app/shell/AppDelegate.h"

#include "app/UI/account/JTGuideBubbleView.h"
#include "app/UI/account/JTLoginVC.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/UI/conversations/internal/SessionListHeaderStrip.h"
#include "app/UI/workCircle/StatusPublishViewController.h"
#include "app/UI/workCircle/WorkQuanViewController.h"
#include "app/common/JTButton.h"
#include "app/common/JTTextField.h"
#include "app/shell/JTTransitionalPageView.h"
#include "app/shell/MainNavigationController.h"
#include "app/shell/PlatformServices.h"
#include "app/shell/RXMainTabBarVC.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"

#include "platform/foundation/AppInfo.h"
#include "platform/ui/Button.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace shelltest {
namespace {

class WorkCircleRoadTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        router.reset();
        useStandInHosts({ "ORBALT_PLATFORMTESTAPIHOST", "ORBALT_WORKCIRCLEACCOUNTHOST" });
        installConversationNeighbours();
        installWorkCircle();
    }
    void TearDown() override
    {
        app_.reset();
        JTConversationNeighbours::install(nullptr);
        ShellRoutingTest::TearDown();
    }

    void launchAndLogIn() { ShellRoutingTest::launchAndLogIn(app_, "test"); }

    // Index of the first recorded request whose method and path hold `fragment`; -1 if none.
    [[nodiscard]] long firstRequest(const std::string& fragment) const
    {
        const auto requests = server_->recordedRequests();
        for (std::size_t i = 0; i < requests.size(); ++i)
            if ((requests[i].method + " " + requests[i].path).find(fragment) != std::string::npos)
                return static_cast<long>(i);
        return -1;
    }

    [[nodiscard]] long lastRequest(const std::string& fragment) const
    {
        const auto requests = server_->recordedRequests();
        for (std::size_t i = requests.size(); i-- > 0;)
            if ((requests[i].method + " " + requests[i].path).find(fragment) != std::string::npos)
                return static_cast<long>(i);
        return -1;
    }

    std::shared_ptr<AppDelegate> app_;
};

TEST_F(WorkCircleRoadTest, FromLaunchToTheTimelineAndAPublishedMoment)
{
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn());
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    tabs->setSelectedIndex(kMessagesTab);
    clock->runFor(0.5);
    auto list = std::dynamic_pointer_cast<JTSessionListVC>(
        tabs->sessionNavController()->viewControllers().front());
    ASSERT_TRUE(list);
    window->layoutIfNeeded();
    auto strip = list->classifyCollectionView();
    ASSERT_TRUE(strip);
    auto item = strip->cellForItemAtIndexPath({ 0, SessionListHeaderStrip::kWorkCircleItem });
    ASSERT_TRUE(item);
    ASSERT_TRUE(ui::drive::tap(*item));
    clock->runFor(0.5);
    auto timeline = std::dynamic_pointer_cast<WorkQuanViewController>(
        tabs->sessionNavController()->topViewController());
    ASSERT_TRUE(timeline);
    // The first feed request has no token: the token is fetched and the request sent again.
    ASSERT_TRUE(wait([&] {
        clock->runFor(0.1);
        return timeline->model()->pendingListRequests() == 0;
    }));
    ASSERT_TRUE(settleNetwork());
    // The messages tab's unread count went first, was refused without a token and fetched one;
    // the feed went out with it.
    const long firstCall = firstRequest("ecircle_sc/service/moment/");
    const long token = firstRequest("rez_udud/oauth/token");
    ASSERT_GE(firstCall, 0);
    ASSERT_GT(token, firstCall);
    EXPECT_GT(lastRequest("get_public_timeline.json"), token);
    EXPECT_TRUE(timeline->model()->showsEmptyState());
    ASSERT_TRUE(timeline->emptyCover());

    timeline->publish();
    clock->runFor(1);
    auto nav
        = std::dynamic_pointer_cast<MainNavigationController>(timeline->presentedViewController());
    ASSERT_TRUE(nav);
    auto composer
        = std::dynamic_pointer_cast<StatusPublishViewController>(nav->topViewController());
    ASSERT_TRUE(composer);
    composer->textView()->insertText("周会改到三点[微笑] www.example.com");
    window->layoutIfNeeded();
    ASSERT_TRUE(composer->finishButton()->isEnabled());
    composer->finishButton()->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(wait([&] {
        clock->runFor(0.1);
        return !timeline->presentedViewController() && timeline->frames().size() == 1;
    }));
    EXPECT_GE(firstRequest("create_moment.json"), 0);
    EXPECT_EQ(timeline->frames()[0]->status()->content, "周会改到三点[微笑] www.example.com");
    EXPECT_TRUE(timeline->emptyCover()->isHidden());
}

}  // namespace
}  // namespace shelltest
