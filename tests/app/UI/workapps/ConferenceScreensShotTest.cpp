// Every phone-conference screen opened by name, as `orbalt --open NAME` does, over the contacts
// fixture and without a server, at the three screen sizes: each shows its own texts and is
// rendered to a PNG under test-artifacts/workapps.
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

// Drives each conference screen through one parameterized test on a signed-out setup with the
// network status pinned to WiFi. The fixture refills the shared screen registry for each case, and
// the test passes the screen name and its texts to the screenshot helper. A hook on that helper
// empties the window, because some of these screens put views on it beside the root controller's
// view.
struct ShotCase {
    const char* screen;
    std::vector<std::string> texts;  // shown somewhere on screen
};

class ConferenceScreensShotTest : public ui::testing::UiTest,
                                  public testing::WithParamInterface<ShotCase> {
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
        // Dismissing one alert can uncover another, so this repeats until no alert is current.
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        ScreenRegistry::shared().clear();
        UiTest::TearDown();
        (void)foundation::DispatchQueue::waitForBackgroundIdle(10);
        // The override outlives the wait for background work, so a job that finishes late still
        // reads WiFi.
        foundation::Reachability::setStatusOverride(std::nullopt);
        servicetest::endSignedOut();
    }
    testsupport::TempHome home_;
};

TEST_P(ConferenceScreensShotTest, OpensAndDrawsAtEverySize)
{
    const ShotCase& c = GetParam();
    testsupport::ScreenShots shots(window, *clock, ScreenRegistry::shared(), "workapps");
    shots.afterSave = [](ui::Window& window) {
        // The pickers' sheets sit on the window itself.
        const auto sheets = window.subviews();
        // The loop walks a copy of the subview list, so removing views does not disturb it. The
        // root's own view is skipped and left to the setRootViewController(nullptr) below; with no
        // root, all subviews are removed.
        auto root = window.rootViewController();
        for (const auto& view : sheets)
            if (!root || view != root->view())
                view->removeFromSuperview();
        window.setRootViewController(nullptr);
    };
    shots.shootAtEverySize(c.screen, c.texts);
}

INSTANTIATE_TEST_SUITE_P(, ConferenceScreensShotTest,
    testing::Values(ShotCase { "conference-list", { "随心议", "产品周会 (3/5)", "张伟" } },
        ShotCase { "conference-running", { "主持人：张伟", "李娜", "00:00:01" } },
        ShotCase { "conference-callin", { "主持人：张伟", "0:0:1" } },
        ShotCase { "conference-schedule", { "预定会议", "参与成员 (4)", "王强" } },
        ShotCase { "conference-date-picker", { "选择日期", "选择时间" } },
        ShotCase { "conference-repeat", { "自定义" } }),
    [](const auto& info) {
        // Dashes are not allowed in gtest names: "conference-date-picker" becomes
        // "conference_date_picker".
        std::string name = info.param.screen;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
