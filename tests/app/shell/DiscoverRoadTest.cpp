// The discover page and an approval from the launch: the app launched as `orbalt` launches it,
// 张伟 logs in against the stand-ins and taps the "发现" tab, whose root the page is. Its ads and
// apps come from the corp login (with the stand-in's own address), its search bar has the
// shell's global search, its left button works the drawer; the approval tile opens the
// stand-in's approval app with the live token, the page's "addApproval" brings up the picker
// over the synced contacts and the pick goes back through "sendApproval"; the cloud tile opens
// the corp's root folder from the stand-in.
#include "app/UI/contacts/JTOlderContactsHooks.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/corp/JTCorpMemberVC.h"
#include "app/UI/tasks/JTMainTaskViewController.h"
#include "app/UI/tasks/internal/TaskDetailLinks.h"
#include "app/UI/workapps/JTApproveWebViewVC.h"
#include "app/UI/workapps/JTApproverSelectVC.h"
#include "app/UI/workapps/JTCloudDiscViewController.h"
#include "app/UI/workapps/JTCloudFileDataViewController.h"
#include "app/api/JTPlatformUrlObject.h"
#include "app/common/JTContactSelector.h"
#include "app/common/JTNavigationStyle.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/JTLeftSideBarVC.h"
#include "app/shell/MainTabRoots.h"
#include "app/shell/PlatformServices.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/app/shell/ShellServicesTestSupport.h"
#include "tests/support/ScopedEnv.h"

#include "platform/device/Analytics.h"
#include "platform/device/PushRegistry.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/web/WebPageBridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shelltest {
namespace {

class DiscoverRoadTest : public ShellServicesRoadTest {
protected:
    void beforeServices() override
    {
        // The web host is the stand-in, as a run against the stand-ins sets it.
        webHost_.emplace("ORBALT_PLATFORMWEBHOST", standInHost());
    }
    void SetUp() override
    {
        ShellServicesRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        JTProfile::shareInstance()->setGuideVersion(foundation::AppInfo::shortVersion());
    }
    void TearDown() override
    {
        page.reset();
        ShellServicesRoadTest::TearDown();
        webHost_.reset();
    }

    [[nodiscard]] std::vector<std::string> events() const
    {
        std::vector<std::string> names;
        for (const auto& e : device::Analytics::shared()->events())
            if (e.name == "ShenPi" || e.name == "YunPan")
                names.push_back(e.name);
        return names;
    }

    std::optional<testsupport::ScopedEnv> webHost_;
    std::shared_ptr<JTCloudDiscViewController> page;
};

TEST_F(DiscoverRoadTest, FromLaunchTheDiscoverPageReachesAnApprovalAndTheCloudDisk)
{
    launchAndLogIn(app);
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->viewControllers()[kDiscoverTab]->tabBarItem().title, "发现");
    tapTab(*tabs, kDiscoverTab);
    settle();
    ASSERT_EQ(tabs->selectedIndex(), kDiscoverTab);
    page = std::dynamic_pointer_cast<JTCloudDiscViewController>(top());
    ASSERT_TRUE(page) << "the tab's root is the discover page";
    EXPECT_EQ(selectedNav()->viewControllers().size(), 1u);
    EXPECT_TRUE(TYDrawerSliderVC::screenPanGesture()->isEnabled())
        << "the drawer pans on a root page that offers its button";

    // What the corp login stored, with the stand-in's own address in the links.
    ASSERT_EQ(page->bannerSourceArray().size(), 3u);
    ASSERT_EQ(page->discNameArray().size(), 4u);
    EXPECT_EQ(
        page->discNameArray()[1]["link"].string(), server_->baseUrl() + "approval/index.html");
    ASSERT_TRUE(page->bannerPageControl());
    EXPECT_EQ(page->bannerPageControl()->numberOfPages(), 3);
    EXPECT_TRUE(page->isBannerTimerRunning());
    EXPECT_TRUE(page->hasSearchDisplay()) << "the shell attaches the global search";
    EXPECT_TRUE(shownTabBar()) << "a tab's root page keeps the tab bar";

    // The left button opens the drawer.
    auto drawerButton = page->leftBarButton();
    ASSERT_TRUE(drawerButton);
    ASSERT_TRUE(ui::drive::tap(*drawerButton));
    clock->runFor(TYDrawerSliderVC::kAnimationSeconds + 0.1);
    EXPECT_TRUE(TYDrawerSliderVC::isLeftSideShowing());
    TYDrawerSliderVC::hideLeftSideVC();
    clock->runFor(TYDrawerSliderVC::kAnimationSeconds + 0.1);
    ASSERT_FALSE(TYDrawerSliderVC::isLeftSideShowing());

    // The approval tile: the stand-in's approval app with the live token.
    auto grid = page->cloudDiscRootList();
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->numberOfItemsInSection(0), 4);
    ASSERT_TRUE(ui::drive::tap(*grid->cellForItemAtIndexPath({ 0, 1 })));
    settle();
    auto approval = std::dynamic_pointer_cast<JTApproveWebViewVC>(top());
    ASSERT_TRUE(approval);
    const std::string token = JTProfile::shareInstance()->getAccessToken().value_or("");
    ASSERT_FALSE(token.empty());
    const std::string address
        = server_->baseUrl() + "approval/index.html?token=" + foundation::percentEncode(token);
    EXPECT_EQ(approval->request().url, address);
    EXPECT_EQ(approval->title(), "审批");

    // The page's call, as its script posts it (the engine's own round trip is tested under Xvfb
    // with the work apps).
    ui::WebPageBridgeTestApi bridge(*approval->bridge());
    bridge.captureScripts();
    bridge.setPageURL(address);
    foundation::Dictionary ask;
    ask.set("handlerName", "addApproval");
    ask.set("data", foundation::Json::parse(R"({"form":"leave"})"));
    ask.set("callbackId", "page_1");
    ask.set("origin", server_->baseUrl().substr(0, server_->baseUrl().size() - 1));
    bridge.receive(foundation::Value(std::move(ask)));
    settle();
    ASSERT_EQ(bridge.messagesToPage().size(), 1u) << "answered before the pick";
    auto pickerNav
        = std::dynamic_pointer_cast<ui::NavigationController>(approval->presentedViewController());
    ASSERT_TRUE(pickerNav);
    auto picker = std::dynamic_pointer_cast<JTApproverSelectVC>(pickerNav->topViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(wait([&] { return !picker->isLoading(); }));
    std::optional<ui::IndexPath> lina;
    const auto& sections = picker->sections();
    for (std::size_t s = 0; s < sections.rows.size(); ++s)
        for (std::size_t r = 0; r < sections.rows[s].size(); ++r)
            if (sections.rows[s][r]->phone == "13800000002")
                lina = ui::IndexPath { static_cast<long>(s), static_cast<long>(r) };
    ASSERT_TRUE(lina) << "李娜 among the synced contacts";
    picker->didSelectRow(*picker->tableView(), *lina);
    settle();
    EXPECT_FALSE(approval->presentedViewController());
    auto sent = bridge.messagesToPage();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(foundation::Json::write(sent[1]).value_or(""),
        R"({"handlerName":"sendApproval","data":{"approveid":"13800000002","approvename":"李娜"}})");

    // Back, with no page behind in the web view's history, leaves for the discover page.
    approval->goBackBtnAction();
    settle();
    ASSERT_EQ(top(), page);

    // The cloud tile: the corp's root folder from the stand-in.
    ASSERT_TRUE(ui::drive::tap(*grid->cellForItemAtIndexPath({ 0, 0 })));
    settle();
    auto folder = std::dynamic_pointer_cast<JTCloudFileDataViewController>(top());
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder->directoryID().has_value());
    ASSERT_TRUE(wait([&] { return !folder->isLoading(); }));
    settle();
    EXPECT_FALSE(folder->files().empty());
    EXPECT_EQ(events(), (std::vector<std::string> { "ShenPi", "YunPan" }));
}

// The approval page's back button at each screen size, reached from the launch: its chevron is
// whole inside the window, in the bar's left corner where the other back buttons have theirs,
// and "返回" follows it; the right image inset of the centred pair had put the chevron half past
// the window's left edge.
class DiscoverRoadSizeTest : public DiscoverRoadTest, public testing::WithParamInterface<ui::Size> {
protected:
    void SetUp() override
    {
        DiscoverRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        ui::Screen::setSize(GetParam());
        window->setFrame(ui::Screen::bounds());
    }
    [[nodiscard]] std::string sizeName() const
    {
        return std::to_string(static_cast<int>(GetParam().width)) + "x"
            + std::to_string(static_cast<int>(GetParam().height));
    }
};

TEST_P(DiscoverRoadSizeTest, TheApprovalBackButtonShowsItsChevronWhole)
{
    launchAndLogIn(app);
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    tapTab(*tabs, kDiscoverTab);
    settle();
    page = std::dynamic_pointer_cast<JTCloudDiscViewController>(top());
    ASSERT_TRUE(page);
    auto grid = page->cloudDiscRootList();
    ASSERT_TRUE(grid);
    ASSERT_TRUE(ui::drive::tap(*grid->cellForItemAtIndexPath({ 0, 1 })));
    settle();
    auto approval = std::dynamic_pointer_cast<JTApproveWebViewVC>(top());
    ASSERT_TRUE(approval);
    window->layoutIfNeeded();

    auto& back = *approval->goBackButton();
    ASSERT_TRUE(back.window()) << "the back button is in the bar";
    const ui::Rect chevron = back.convertRectTo(back.imageView().frame(), nullptr);
    const ui::Rect title = back.convertRectTo(back.titleLabel().frame(), nullptr);
    EXPECT_GE(chevron.minX(), 4) << "the chevron begins inside the window";
    EXPECT_GT(chevron.width(), 0);
    EXPECT_GE(title.minX(), chevron.maxX()) << "返回 follows the chevron";
    EXPECT_LE(title.maxX(), back.convertRectTo(back.bounds(), nullptr).maxX());

    // As drawn: the bar's left columns hold no white, the chevron's white begins a few points in.
    auto shot = ui::Renderer::renderImage(*window, 2.0);
    const ui::Rect bar = back.convertRectTo(back.bounds(), nullptr);
    int firstWhite = -1;
    for (int x = 0; x < 60 && firstWhite < 0; ++x)
        for (int y = static_cast<int>(bar.minY() * 2); y < static_cast<int>(bar.maxY() * 2); ++y) {
            const ui::Color c = shot->pixelColor(x, y);
            if (c.red > 0.9 && c.green > 0.9 && c.blue > 0.9) {
                firstWhite = x;
                break;
            }
        }
    EXPECT_GE(firstWhite, 8) << "white at the window's left edge: the chevron is cut";
    const auto dir = std::filesystem::path(ORBALT_BINARY_DIR) / "test-artifacts" / "discover";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(ui::Renderer::renderPNG(*window, dir / ("approval-" + sizeName() + ".png")));
}

INSTANTIATE_TEST_SUITE_P(Screens, DiscoverRoadSizeTest,
    testing::Values(ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 }),
    [](const testing::TestParamInfo<ui::Size>& info) {
        return std::to_string(static_cast<int>(info.param.width)) + "x"
            + std::to_string(static_cast<int>(info.param.height));
    });

}  // namespace
}  // namespace shelltest
