// `orbalt --open discover` and `approver-picker` headless at the three sizes: what each shows,
// and a PNG of each in <build>/test-artifacts/workapps/.
#include "app/UI/workapps/WorkAppsScreens.h"
#include "app/common/ScreenRegistry.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/ScreenShots.h"
#include "tests/support/TempHome.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Drive.h"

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

INSTANTIATE_TEST_SUITE_P(Screens, DiscoverScreensShotTest,
    testing::Values(DiscoverShot { "discover", { "发现", "云盘", "审批", "签到", "公告" } },
        DiscoverShot { "approver-picker", { "选择审批人", "取消", "李娜", "张伟", "Z" } }),
    [](const testing::TestParamInfo<DiscoverShot>& info) {
        std::string name = info.param.screen;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
