// The recommendations from the launch, against the platform stand-in: 王强, recommended by 张伟,
// logs in and enters his first corp; the inviter pop-up asks who recommended him, his choice
// is confirmed on the server, and the home page's second banner opens the recommend page.
#include "tests/app/shell/ShellRoutingTestSupport.h"

#include "app/UI/services/PXRecommendHomeVC.h"
#include "app/UI/services/PXRecommendPopView.h"
#include "app/shell/JTHomePageVC.h"
#include "app/shell/ShellPageLinks.h"
#include "app/shell/internal/ServiceLinks.h"
#include "tests/support/ApiClient.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace shelltest {
namespace {

constexpr const char* kRoadWangPhone = "13800000003";  // 10003: member of 1001, no corp entered yet
constexpr const char* kRoadWangPassword = "wangqiang-pass3";

class ShellRecommendRoadTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        router.reset();
        foundation::UserDefaults::resetStandard();
        useStandInHosts({ "ORBALT_PLATFORMTESTAPIHOST" });
        restorePageRoots();
        installServiceLinks();
    }
    void TearDown() override
    {
        app_.reset();
        ShellPageLinks::reset();
        foundation::UserDefaults::resetStandard();
        ShellRoutingTest::TearDown();
    }

    // The launch and the login screen as the user fills it, as 王强.
    void launchAsWang() { launchAndLogIn(app_, "test", {}, kRoadWangPhone, kRoadWangPassword); }
    [[nodiscard]] std::shared_ptr<PXRecommendPopView> popUp() const
    {
        return std::dynamic_pointer_cast<PXRecommendPopView>(
            ui::drive::find(*window, "PXRecommendPopView"));
    }

    std::shared_ptr<AppDelegate> app_;
};

TEST_F(ShellRecommendRoadTest, FirstCorpEntryAsksForTheRecommenderThenTheBannerOpensTheProgramme)
{
    auto zhang = platformserver::test::signedInClient(server_->port(), kZhangPhone, kZhangPassword);
    ASSERT_EQ(
        zhang.post("invite/1001/10001/invite_users", { { "invite_users", "10003" } }).status, 200);

    launchAsWang();
    ASSERT_TRUE(wait([&] { return popUp() != nullptr; }));
    clock->runFor(0.5);
    window->layoutIfNeeded();
    auto pop = popUp();
    EXPECT_EQ(JTProfile::shareInstance()->getLastLoginCorpID().value_or(""), "-1");
    ASSERT_EQ(pop->visibleRows(), 1);
    auto row = pop->tableView()->cellForRowAtIndexPath({ 0, 0 });
    ASSERT_TRUE(row);
    EXPECT_EQ(row->textLabel().text(), "张伟");
    ASSERT_TRUE(ui::drive::tap(*row));
    ASSERT_TRUE(wait([&] { return toast() == AppRouter::kRecommendConfirmedText; }));
    EXPECT_FALSE(popUp());
    EXPECT_TRUE(received("POST /rizi_za/v1/invite/10001/10003/confirm"));
    auto invites = zhang.get("invite/10001/invite").json()["invites"];
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(invites[0]["confirm"].asInt(), 1);
    clock->runFor(2);

    // The home page's second banner (the invite flag is on) opens the recommend page.
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    tabs->setSelectedIndex(kHomeTab);
    window->layoutIfNeeded();
    auto homeNav
        = std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController());
    ASSERT_TRUE(homeNav);
    auto home = std::dynamic_pointer_cast<JTHomePageVC>(homeNav->topViewController());
    ASSERT_TRUE(home);
    ASSERT_TRUE(
        wait([&] { return JTProfile::shareInstance()->getFunctionsPermission().has_value(); }));
    const double width = ui::Screen::size().width;
    home->scrollViewWillBeginDragging(*home->scrollViewForHotActivity());
    home->scrollViewForHotActivity()->setContentOffset({ width * 2, 0 });
    ASSERT_TRUE(ui::drive::tap(*home->scrollViewForHotActivity()));
    clock->runFor(0.5);
    auto page = std::dynamic_pointer_cast<PXRecommendHomeVC>(homeNav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), "推荐有礼");
    window->layoutIfNeeded();
    EXPECT_TRUE(ui::drive::findShownByText(*window, "我要参加"));
}

}  // namespace
}  // namespace shelltest
