// The recommendation screens opened by name, as `orbalt --open NAME` does, at the three screen
// sizes: each shows its own texts and is rendered to a PNG under test-artifacts/services.
#include "app/UI/services/ServicesScreens.h"
#include "tests/app/UI/services/RecommendTestSupport.h"

#include "app/common/ScreenRegistry.h"
#include "tests/support/ScreenShots.h"

#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace recommendtest {
namespace {

struct RecommendShot {
    const char* screen;
    std::vector<std::string> texts;  // shown somewhere on screen
};

class RecommendScreensShotTest : public RecommendUiTest,
                                 public testing::WithParamInterface<RecommendShot> {
protected:
    void SetUp() override
    {
        RecommendUiTest::SetUp();
        ScreenRegistry::shared().clear();
        registerServicesScreens(ScreenRegistry::shared());
    }
    void TearDown() override
    {
        ScreenRegistry::shared().clear();
        RecommendUiTest::TearDown();
    }
};

TEST_P(RecommendScreensShotTest, OpensAndDrawsAtEverySize)
{
    const RecommendShot& c = GetParam();
    testsupport::ScreenShots shots(window, *clock, ScreenRegistry::shared(), "services");
    shots.shootAtEverySize(c.screen, c.texts);
}

INSTANTIATE_TEST_SUITE_P(, RecommendScreensShotTest,
    testing::Values(RecommendShot { "recommend", { "推荐有礼", "我要参加" } },
        RecommendShot { "recommend-stats",
            { "查询", "当月邀请成功的人数", "3人", "12元", "5人", "20元", "2人" } },
        RecommendShot { "recommend-list", { "累计成功邀请列表", "李娜", "13800000002" } },
        RecommendShot { "recommend-popup", { "请选择您的推荐人", "张伟", "陈静", "不再提示" } }),
    [](const auto& info) {
        std::string name = info.param.screen;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
}  // namespace recommendtest
