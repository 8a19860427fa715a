// The card screens opened by name, as `orbalt --open NAME` does, at the three screen sizes:
// each shows its own texts and is rendered to a PNG under test-artifacts/cards.
#include "app/UI/services/internal/ServicesParts.h"
#include "app/common/ScreenRegistry.h"
#include "tests/app/UI/services/CardsTestSupport.h"
#include "tests/support/ScreenShots.h"

#include "platform/ui/Screen.h"

#include <algorithm>
#include <string>
#include <vector>

namespace cardstest {
namespace {

struct CardShotCase {
    const char* screen;
    std::vector<std::string> texts;  // shown somewhere on screen
};

class CardsScreensShotTest : public CardsUiTest, public testing::WithParamInterface<CardShotCase> {
protected:
    void SetUp() override
    {
        CardsUiTest::SetUp();
        ScreenRegistry::shared().clear();
        servicesparts::registerCardScreens(ScreenRegistry::shared());
    }
    void TearDown() override
    {
        ScreenRegistry::shared().clear();
        CardsUiTest::TearDown();
    }
};

TEST_P(CardsScreensShotTest, OpensAndDrawsAtEverySize)
{
    const CardShotCase& c = GetParam();
    testsupport::ScreenShots shots(window, *clock, ScreenRegistry::shared(), "cards");
    shots.shootAtEverySize(c.screen, c.texts);
}

INSTANTIATE_TEST_SUITE_P(, CardsScreensShotTest,
    testing::Values(CardShotCase { "card-detail",
                        { "名片详情", "编辑", "姓名", "孙丽", "手机号", "13700000001", "电话",
                            "010-62345678" } },
        CardShotCase { "card-detail-new", { "名片详情", "完成", "钱峰", "销售总监" } },
        CardShotCase { "card-camera", { "取消", "请将名片置于框内拍摄" } },
        CardShotCase { "card-rows", { "孙丽", "采购经理", "远山贸易有限公司", "钱峰", "周敏" } }),
    [](const auto& info) {
        std::string name = info.param.screen;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
}  // namespace cardstest
