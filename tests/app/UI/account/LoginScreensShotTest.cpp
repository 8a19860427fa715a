// Pictures of every login screen opened by name at the three screen sizes, staged as for the
// screenshots, into <build>/test-artifacts/account-login/. Each picture is checked to hold the
// screen's own texts, so a screen that failed to open does not pass as a blank picture.
#include "app/UI/account/JTGuideBubbleView.h"
#include "app/UI/account/internal/AccountScreenGroups.h"
#include "app/common/ScreenRegistry.h"
#include "tests/app/UI/account/LoginScreensTestSupport.h"
#include "tests/support/ScreenShots.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Screen.h"

namespace accountuitest {
namespace {

class LoginScreensShotTest : public LoginScreensTest { };

TEST_F(LoginScreensShotTest, EveryScreenAtEverySize)
{
    // The plain login picture shows the screen itself; its bubble has a picture of its own.
    foundation::UserDefaults::standard()->setObject(
        foundation::Value("YES"), JTGuideBubbleView::kLoginGuideKey);
    ScreenRegistry registry;
    registerLoginScreens(registry);
    struct Shot {
        const char* name;
        const char* text;  // shown on the staged screen
    };
    const Shot screens[] = { { "login", "使用短信验证码登录" },
        { "login-bubble", "首次使用点击此处" }, { "verif-code", "填写验证码" },
        { "sms-login", "用短信验证码登录" }, { "server-sets", "测试地址" } };
    ASSERT_EQ(registry.entries().size(), std::size(screens));
    testsupport::ScreenShots shots(window, *clock, registry, "account-login");
    shots.stagedSeconds = 1;
    shots.afterSave = {};
    shots.fileName = testsupport::shotNameBySize;
    for (ui::Size size : testsupport::kScreenSizes) {
        for (const Shot& shot : screens) {
            SCOPED_TRACE(testing::Message() << shot.name << " " << size.width);
            ASSERT_NO_FATAL_FAILURE(shots.shoot(shot.name, { shot.text }, size));
        }
    }
}

}  // namespace
}  // namespace accountuitest
