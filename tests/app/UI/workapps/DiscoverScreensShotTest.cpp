// `orbalt --open discover` and `approver-picker` headless at the three sizes: what each shows,
// and a PNG of each in <build>/test-artifacts/workapps/.
#include "app/UI/workapps/JTCloudDiscViewController.h"
#include "app/UI/workapps/WorkAppsScreens.h"
#include "app/common/ScreenRegistry.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/ScreenShots.h"
#include "tests/support/TempHome.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

struct DiscoverShot {
    const char* screen;
    std::vector<std::string> texts;  // shown somewhere on screen
};

class DiscoverScreensShotTest : public ui::testing::UiTest,
                                public testing::WithParamInterface<DiscoverShot> {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        servicetest::startSignedOut();
        ScreenRegistry::shared().clear();
        registerWorkAppsScreens(ScreenRegistry::shared());
    }
    void TearDown() override
    {
        foundation::setLogSink(nullptr);
        ScreenRegistry::shared().clear();
        UiTest::TearDown();
        (void)foundation::DispatchQueue::waitForBackgroundIdle(10);
        servicetest::endSignedOut();
    }
    testsupport::TempHome home_;
};

TEST_P(DiscoverScreensShotTest, OpensAndDrawsAtEverySize)
{
    const DiscoverShot& c = GetParam();
    // Every picture the screen asks for by name is drawn.
    std::mutex mutex;
    std::set<std::string> missing;
    foundation::setLogSink([&](foundation::LogLevel, std::string_view tag, std::string_view line) {
        if (tag == "ui.Image" && line.find("missing image") != std::string_view::npos) {
            std::lock_guard lock(mutex);
            missing.insert(std::string(line));
        }
    });
    testsupport::ScreenShots shots(window, *clock, ScreenRegistry::shared(), "workapps");
    shots.stagedSeconds = 0.5;
    ASSERT_NO_FATAL_FAILURE(shots.shootAtEverySize(c.screen, c.texts));
    foundation::setLogSink(nullptr);
    EXPECT_TRUE(missing.empty()) << testing::PrintToString(missing);
}

// The banner's picture covers the banner from edge to edge at every width: the ad (here its
// placeholder, the stand-in serves no ad pictures) is scaled to the page, not drawn at its own
// size with white margins beside it.
TEST_F(DiscoverScreensShotTest, TheBannerPictureFillsItsPageAtEverySize)
{
    testsupport::ScreenShots shots(window, *clock, ScreenRegistry::shared(), "workapps");
    shots.stagedSeconds = 0.5;
    shots.fileName = [](const std::string&, ui::Size size) {
        return testsupport::shotNameBySize("discover-banner", size);
    };
    int checked = 0;
    shots.afterSave = [&](ui::Window& shown) {
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(shown.rootViewController());
        auto page = nav
            ? std::dynamic_pointer_cast<JTCloudDiscViewController>(nav->topViewController())
            : nullptr;
        ASSERT_TRUE(page);
        auto banner = page->bannerScrollView();
        ASSERT_TRUE(banner);
        const ui::Rect frame = banner->convertRectTo(banner->bounds(), nullptr);
        EXPECT_NEAR(frame.width(), ui::Screen::size().width, 1e-9);
        auto picture = ui::Renderer::renderImage(shown);
        ASSERT_TRUE(picture);
        // The picture's sky runs along its top: a white margin shows as white there.
        const ui::Color white = ui::Color::white();
        for (double x : { frame.minX(), frame.maxX() - 2 }) {
            SCOPED_TRACE(x);
            EXPECT_EQ(
                ui::testing::pixelsUnlike(*picture, { x, frame.minY() + 4, 2, 20 }, white, 0.05),
                static_cast<int>(2 * 2 * 2 * 20))
                << "the picture reaches the banner's side";
        }
        ++checked;
        shown.setRootViewController(nullptr);
    };
    ASSERT_NO_FATAL_FAILURE(shots.shootAtEverySize("discover", { "发现" }));
    EXPECT_EQ(checked, 3);
}

INSTANTIATE_TEST_SUITE_P(Screens, DiscoverScreensShotTest,
    testing::Values(DiscoverShot { "discover", { "发现", "云盘", "审批", "签到", "公告" } },
        DiscoverShot { "approver-picker", { "选择审批人", "取消", "李娜", "张伟", "Z" } }),
    [](const testing::TestParamInfo<DiscoverShot>& info) {
        std::string name = info.param.screen;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
