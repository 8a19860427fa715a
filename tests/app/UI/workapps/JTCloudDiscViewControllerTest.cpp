// The discover page headless on the TestClock, driven as a user would: the banner's auto-scroll
// and endless loop, drags that stop and restart it, ad taps, the four tiles and what each does,
// and the corp configuration's absent and misshapen forms.
#include "app/UI/workapps/JTCloudDiscViewController.h"

#include "app/UI/workapps/JTApproveWebViewVC.h"
#include "app/UI/workapps/JTCloudDiscRootListCell.h"
#include "app/UI/workapps/JTCloudFileDataViewController.h"
#include "app/account/JTProfile.h"
#include "app/common/JTWebViewController.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempHome.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kWidth = 375;

// Three ads and six apps; the second app's link is on an allowed host.
const char* kCorpConfig = R"({
  "ads": [{"logo": "", "link": "https://ads.example/1"},
          {"logo": "", "link": "https://ads.example/2"},
          {"logo": "", "link": "https://ads.example/3"}],
  "apps": [{"app_id": "gonggao", "logo": ""},
           {"app_id": "yunpan", "logo": "", "link": "https://web.orbalt.example/approval/index.html"},
           {"app_id": "yupan", "logo": ""},
           {"app_id": "qiandao", "logo": "", "title": "打卡"},
           {"app_id": "shenpi", "logo": ""},
           {"app_id": "yupan", "logo": ""}]
})";

class JTCloudDiscViewControllerTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        home_.emplace();
        JTProfile::releaseShareInstance();
        device::Analytics::resetShared();
        JTProfile::shareInstance()->setAccessToken(std::string("tok/1"));
    }
    void TearDown() override
    {
        nav.reset();
        page.reset();
        UiTest::TearDown();
        (void)foundation::DispatchQueue::waitForBackgroundIdle(10);
        JTCloudDiscViewController::setSearchAttacher(nullptr);
        JTProfile::releaseShareInstance();
        home_.reset();
    }
    void setConfig(const char* json)
    {
        if (!json) {
            JTProfile::shareInstance()->setcorpADS(std::nullopt);
            return;
        }
        JTProfile::shareInstance()->setcorpADS(foundation::Json::parse(json).dictionary());
    }
    void open(const char* json = kCorpConfig)
    {
        setConfig(json);
        page = std::make_shared<JTCloudDiscViewController>();
        nav = ui::NavigationController::create(page);
        window->setRootViewController(nav);
        settle(0.5);
    }
    void settle(double seconds)
    {
        clock->runFor(seconds);
        window->layoutIfNeeded();
    }
    [[nodiscard]] double bannerPage() const
    {
        return page->bannerScrollView()->contentOffset().x / kWidth;
    }
    [[nodiscard]] int dot() const { return page->bannerPageControl()->currentPage(); }
    // The centre of `view` in the window.
    [[nodiscard]] static ui::Point centreOf(const ui::View& view)
    {
        ui::Rect r = view.convertRectTo(view.bounds(), nullptr);
        return { r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2 };
    }
    [[nodiscard]] std::vector<std::string> events() const
    {
        std::vector<std::string> names;
        for (const auto& e : device::Analytics::shared()->events())
            names.push_back(e.name);
        return names;
    }

    testsupport::ScopedEnv hosts_ { "ORBALT_APPROVALHOSTS", std::nullopt };
    std::optional<testsupport::TempHome> home_;
    std::shared_ptr<JTCloudDiscViewController> page;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(JTCloudDiscViewControllerTest, AutoScrollShowsDotsOneTwoThreeOne)
{
    open();
    ASSERT_TRUE(page->bannerScrollView());
    EXPECT_EQ(page->bannerScrollView()->contentSize().width, 5 * kWidth);
    EXPECT_EQ(page->bannerPageControl()->numberOfPages(), 3);
    EXPECT_DOUBLE_EQ(bannerPage(), 1);
    EXPECT_TRUE(page->isBannerTimerRunning());

    // Ticks at 1.5, 3, 4.5 and 6 s; each looked at 0.4 s later, after its 0.3 s scroll.
    std::vector<int> dots;
    std::vector<double> pages;
    settle(1.4);
    for (int tick = 0; tick < 4; ++tick) {
        if (tick > 0)
            settle(1.5);
        dots.push_back(dot() + 1);
        pages.push_back(bannerPage());
    }
    EXPECT_EQ(dots, (std::vector<int> { 1, 2, 3, 1 }));
    // The fourth tick passes the first ad's copy and lands on the first ad itself.
    EXPECT_EQ(pages, (std::vector<double> { 1, 2, 3, 1 }));
    EXPECT_EQ(page->scrollPageCount(), 1);
}

// Left alone, the page asks for nothing to be drawn but its banner while it turns: no change of
// the whole window (the dots redraw themselves alone), no damage outside the banner, and none
// between the turns' 0.3 s scrolls.
TEST_F(JTCloudDiscViewControllerTest, LeftAloneOnlyTheTurningBannerIsDrawn)
{
    open();  // t = 0.5 s; the banner ticks at 1.5 s (staying on the first ad), 3, 4.5 and 6 s
    window->layoutIfNeeded();
    window->clearDamage();
    const ui::Rect banner
        = page->bannerScrollView()->convertRectTo(page->bannerScrollView()->bounds(), nullptr);
    const unsigned long content = window->contentVersion();
    constexpr double kStep = 1.0 / 60;
    std::vector<double> damagedAt;
    for (int step = 1; step <= 360; ++step) {  // 6 s
        clock->runFor(kStep);
        window->layoutIfNeeded();
        EXPECT_FALSE(window->hasAnimationsRunning(clock->monotonic()));
        for (const ui::Rect& r : window->damagedRects())
            EXPECT_EQ(r.intersection(banner), r) << "at step " << step;
        if (!window->damagedRects().empty())
            damagedAt.push_back(0.5 + step * kStep);
        window->clearDamage();
    }
    EXPECT_EQ(window->contentVersion(), content);
    // Three turns, each damaging the banner for its scroll alone.
    std::vector<double> turns;
    for (double t : damagedAt) {
        if (turns.empty() || t - turns.back() > 1)
            turns.push_back(t);
        else
            EXPECT_LE(t - turns.back(), ui::ScrollView::kAnimationSeconds + 2 * kStep);
    }
    ASSERT_EQ(turns.size(), 3u);
    for (std::size_t i = 0; i < turns.size(); ++i)
        EXPECT_NEAR(turns[i], 3.0 + 1.5 * static_cast<double>(i), 2 * kStep);
}

TEST_F(JTCloudDiscViewControllerTest, SwipeRightFromTheFirstAdShowsTheLastAndRestartsLater)
{
    open();
    const ui::Point centre = centreOf(*page->bannerScrollView());
    ui::drive::drag(*window, { centre.x - 120, centre.y }, { centre.x + 120, centre.y }, 0.2);
    EXPECT_TRUE(page->isBannerTimerRunning());
    settle(1.0);
    // Through the last ad's copy to the real last ad.
    EXPECT_DOUBLE_EQ(bannerPage(), 3);
    EXPECT_EQ(dot(), 2);
    // The timer started again when the finger lifted: its first tick comes 1.5 s after that.
    settle(0.9);
    EXPECT_DOUBLE_EQ(bannerPage(), 1);
    EXPECT_EQ(dot(), 0);
}

TEST_F(JTCloudDiscViewControllerTest, DraggingTheGridStopsTheBannerWithoutMovingIt)
{
    open();
    // At 0.5 s: a drag of 0.3 s; the timer set at the start would tick at 1.5 and 3.0 s.
    const ui::Point grid = centreOf(*page->cloudDiscRootList());
    ui::drive::drag(*window, { grid.x, grid.y - 60 }, { grid.x, grid.y + 60 }, 0.3);
    EXPECT_TRUE(page->isBannerTimerRunning());
    EXPECT_DOUBLE_EQ(bannerPage(), 1);
    // Restarted at 0.8 s, it ticks at 2.3 s (still the first ad) and moves only at 3.8 s.
    settle(2.4);  // t = 3.2
    EXPECT_DOUBLE_EQ(bannerPage(), 1);
    settle(1.0);  // t = 4.2
    EXPECT_DOUBLE_EQ(bannerPage(), 2);
}

TEST_F(JTCloudDiscViewControllerTest, LeavingThePageStopsTheTimerAndComingBackRestartsIt)
{
    open();
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    settle(0.5);
    EXPECT_FALSE(page->isBannerTimerRunning());
    settle(5);
    EXPECT_DOUBLE_EQ(bannerPage(), 1);
    nav->popViewController(false);
    settle(0.5);
    EXPECT_TRUE(page->isBannerTimerRunning());
}

TEST_F(JTCloudDiscViewControllerTest, AdTapsOpenTheRealAdCopiesIncluded)
{
    open();
    struct Case {
        long tag;
        const char* link;
    };
    const Case cases[] = {
        { 50000, "https://ads.example/3" },  // the last ad's copy
        { 50001, "https://ads.example/1" }, { 50003, "https://ads.example/3" },
        { 50004, "https://ads.example/1" },  // the first ad's copy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        page->bannerImageClick(c.tag);
        settle(0.5);
        auto web = std::dynamic_pointer_cast<JTWebViewController>(nav->topViewController());
        ASSERT_TRUE(web);
        EXPECT_EQ(web->request().url, c.link);
        EXPECT_EQ(web->pageTitle(), "");
        EXPECT_FALSE(web->isAlwaysRefesh());
        nav->popViewController(false);
        settle(0.5);
    }
    // And as a user taps the page shown.
    ASSERT_TRUE(ui::drive::tap(*page->bannerScrollView()));
    settle(0.5);
    auto web = std::dynamic_pointer_cast<JTWebViewController>(nav->topViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->request().url, "https://ads.example/1");
}

TEST_F(JTCloudDiscViewControllerTest, SixAppsGiveFourTilesActingByPosition)
{
    testsupport::ScopedEnv hosts("ORBALT_APPROVALHOSTS", std::string("web.orbalt.example"));
    open();
    auto grid = page->cloudDiscRootList();
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->numberOfItemsInSection(0), 4);
    std::vector<std::string> names;
    for (long i = 0; i < 4; ++i) {
        auto cell = std::dynamic_pointer_cast<JTCloudDiscRootListCell>(
            grid->cellForItemAtIndexPath({ 0, i }));
        ASSERT_TRUE(cell) << i;
        names.push_back(cell->cloudDiscName()->text());
    }
    EXPECT_EQ(names, (std::vector<std::string> { "公告", "公告", "云盘", "打卡" }));

    // Position 1 opens the approval app with the token, whatever the app there is.
    ASSERT_TRUE(ui::drive::tap(*grid->cellForItemAtIndexPath({ 0, 1 })));
    settle(0.5);
    auto approval = std::dynamic_pointer_cast<JTApproveWebViewVC>(nav->topViewController());
    ASSERT_TRUE(approval);
    EXPECT_EQ(
        approval->request().url, "https://web.orbalt.example/approval/index.html?token=tok%2F1");
    EXPECT_EQ(approval->bridge()->allowedOrigin(), "https://web.orbalt.example");
    nav->popViewController(false);
    settle(0.5);

    // Positions 2 and 3 only record; position 0 opens the cloud disk's root.
    for (long i : { 2L, 3L }) {
        ASSERT_TRUE(ui::drive::tap(*grid->cellForItemAtIndexPath({ 0, i })));
        settle(0.5);
        EXPECT_EQ(nav->topViewController(), page);
    }
    ASSERT_TRUE(ui::drive::tap(*grid->cellForItemAtIndexPath({ 0, 0 })));
    settle(0.5);
    auto cloud = std::dynamic_pointer_cast<JTCloudFileDataViewController>(nav->topViewController());
    ASSERT_TRUE(cloud);
    EXPECT_FALSE(cloud->directoryID().has_value());
    EXPECT_EQ(events(), (std::vector<std::string> { "ShenPi", "QianDao", "GongGao", "YunPan" }));
}

TEST_F(JTCloudDiscViewControllerTest, ApprovalLinkOnAForeignHostGetsNoToken)
{
    // The default allowed host is the configured web host, not the link's.
    testsupport::ScopedEnv web("ORBALT_PLATFORMWEBHOST", std::string("127.0.0.1:4100"));
    open();
    ASSERT_TRUE(ui::drive::tap(*page->cloudDiscRootList()->cellForItemAtIndexPath({ 0, 1 })));
    settle(0.5);
    auto approval = std::dynamic_pointer_cast<JTApproveWebViewVC>(nav->topViewController());
    ASSERT_TRUE(approval);
    EXPECT_EQ(approval->request().url, "https://web.orbalt.example/approval/index.html");
}

TEST_F(JTCloudDiscViewControllerTest, ConfigurationWithoutAdsShowsOnlyTheGrid)
{
    struct Case {
        const char* name;
        const char* json;
        long tiles;
    };
    const Case cases[] = {
        { "no configuration", nullptr, 0 },
        { "no ads", R"({"apps":[{"app_id":"yupan"},{"app_id":"shenpi"}]})", 2 },
        { "wrong types", R"({"ads":"three","apps":5})", 0 },
        { "entries of wrong types", R"({"ads":[],"apps":[7,"x",{"app_id":[]}]})", 3 },
    };
    const double tableHeight = 667 - 64 - 49;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.json);
        auto table = page->backGroundTableView();
        ASSERT_EQ(table->numberOfRowsInSection(0), 1);
        EXPECT_EQ(page->heightForRow(*table, { 0, 0 }), tableHeight);
        EXPECT_FALSE(page->bannerScrollView());
        ASSERT_TRUE(page->cloudDiscRootList());
        EXPECT_EQ(page->cloudDiscRootList()->frame().size.height, tableHeight);
        EXPECT_EQ(page->cloudDiscRootList()->numberOfItemsInSection(0), c.tiles);
        // The timer runs without a banner and does nothing.
        settle(3.1);
    }
}

TEST_F(JTCloudDiscViewControllerTest, SearchBarGetsTheInstalledSearchAndWaitsAboveTheRows)
{
    std::shared_ptr<ui::SearchBar> attachedBar;
    std::weak_ptr<ui::ViewController> attachedTo;
    JTCloudDiscViewController::setSearchAttacher(
        [&](std::shared_ptr<ui::SearchBar> bar, std::weak_ptr<ui::ViewController> contents) {
            attachedBar = bar;
            attachedTo = contents;
            return std::make_shared<int>(1);
        });
    open();
    EXPECT_EQ(attachedBar, page->searchBar());
    EXPECT_EQ(attachedTo.lock(), page);
    EXPECT_TRUE(page->hasSearchDisplay());
    EXPECT_EQ(page->searchBar()->placeholder(), "搜索：聊天记录, 联系人, 事儿");
    EXPECT_EQ(page->backGroundTableView()->contentOffset().y, 44);
    EXPECT_EQ(page->title(), "发现");
    EXPECT_FALSE(page->hidesBottomBarWhenPushed);
}

}  // namespace
