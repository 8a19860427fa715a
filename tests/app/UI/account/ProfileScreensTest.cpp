// Every profile screen opened by name at the three screen sizes, drawn to PNG for a look and
// checked for the texts a user must see.
#include "app/UI/account/internal/AccountScreenGroups.h"
#include "app/common/ScreenRegistry.h"
#include "tests/app/UI/account/ProfileScreensTestSupport.h"
#include "tests/support/ScreenShots.h"

#include "platform/ui/Screen.h"

#include <string>
#include <vector>

namespace accountuitest {
namespace {

struct Expect {
    const char* screen;
    const char* text;  // shown somewhere on it
};

TEST_F(ProfileScreensTest, EveryScreenOpensByNameAtEachSize)
{
    signInZhang();
    ScreenRegistry registry;
    registerProfileScreens(registry);
    const std::vector<Expect> expects { { "reg-name", "你的姓名" }, { "reg-phone", "你的手机号" },
        { "reg-password", "设置你的密码" }, { "user-center", "退出登录" },
        { "change-phone", "更换手机号后，下次可以使用新手机号登录" },
        { "change-phone-code", "验证码短信已发送至13900000009" }, { "personal", "个性签名" },
        { "signature", "个性签名" }, { "password-confirm", "需要验证登录密码" } };
    ASSERT_EQ(registry.entries().size(), expects.size());

    testsupport::ScreenShots shots(window, *clock, registry, "account-profile");
    shots.stagedSeconds = 0.5;
    shots.afterSave = [](ui::Window&) { Alert::dismissLoadingView(); };
    for (ui::Size size : testsupport::kScreenSizes) {
        for (const Expect& e : expects) {
            SCOPED_TRACE(testsupport::shotNameByWidth(e.screen, size));
            ASSERT_NO_FATAL_FAILURE(shots.shoot(e.screen, { e.text }, size));
        }
    }
}

}  // namespace
}  // namespace accountuitest
