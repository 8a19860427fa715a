// Every cloud-disk screen opened by name, as `orbalt --open NAME` does, without a server, at the
// three screen sizes: each shows its own texts and is rendered to a PNG under
// test-artifacts/workapps.
#include "app/UI/workapps/WorkAppsScreens.h"

#include "app/common/Alert.h"
#include "app/common/ScreenRegistry.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/ScreenShots.h"
#include "tests/support/TempHome.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Drives each cloud-disk screen through one parameterized test. The fixture starts signed out with
// the network status pinned to WiFi and fills the shared screen registry from empty; the test body
// then only hands the case's screen name and texts to the screenshot helper. Registry, loading
// view, alerts and network status are reached through shared or static calls, so TearDown puts
// them back before the next case runs.
struct CloudShotCase {
    const char* screen;
    std::vector<std::string> texts;  // shown somewhere on screen
};

class CloudScreensShotTest : public ui::testing::UiTest,
                             public testing::WithParamInterface<CloudShotCase> {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        servicetest::startSignedOut();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        ScreenRegistry::shared().clear();
        registerWorkAppsScreens(ScreenRegistry::shared());
    }
    void TearDown() override
    {
        Alert::dismissLoadingView();
        // Button 0 is pressed on one alert after another until none is current, so a stack of
        // alerts cannot reach the next case.
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        ScreenRegistry::shared().clear();
        UiTest::TearDown();
        (void)foundation::DispatchQueue::waitForBackgroundIdle(10);
        // Reset only after the wait for background work, so late jobs still see WiFi and the
        // signed-out setup.
        foundation::Reachability::setStatusOverride(std::nullopt);
        servicetest::endSignedOut();
    }
    testsupport::TempHome home_;
};

TEST_P(CloudScreensShotTest, OpensAndDrawsAtEverySize)
{
    const CloudShotCase& c = GetParam();
    testsupport::ScreenShots shots(window, *clock, ScreenRegistry::shared(), "workapps");
    shots.shootAtEverySize(c.screen, c.texts);
}

INSTANTIATE_TEST_SUITE_P(, CloudScreensShotTest,
    testing::Values(CloudShotCase { "cloud-folder", { "2015", "report", "a", "README" } },
        CloudShotCase { "cloud-download", { "季度数据.zip", "5.0MB", "开始下载" } },
        CloudShotCase { "cloud-picture", { "推荐有礼.jpg", "保存图片" } },
        CloudShotCase { "cloud-preview", { "report", "下载到本地" } }),
    [](const auto& info) {
        // gtest test names may not hold a dash, so "cloud-folder" runs as "cloud_folder".
        std::string name = info.param.screen;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
