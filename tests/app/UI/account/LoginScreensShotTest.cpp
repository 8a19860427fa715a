// Pictures of every login screen opened by name at the three screen sizes, staged as for the
// screenshots, into <build>/test-artifacts/account-login/. Each picture is checked to hold the
// screen's own texts, so a screen that failed to open does not pass as a blank picture.
#include "app/UI/account/JTGuideBubbleView.h"
#include "app/UI/account/internal/AccountScreenGroups.h"
#include "app/common/ScreenRegistry.h"
#include "tests/app/UI/account/LoginScreensTestSupport.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Screen.h"

#include <algorithm>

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
    const Shot shots[] = { { "login", "使用短信验证码登录" },
        { "login-bubble", "首次使用点击此处" }, { "verif-code", "填写验证码" },
        { "sms-login", "用短信验证码登录" }, { "server-sets", "测试地址" } };
    ASSERT_EQ(registry.entries().size(), std::size(shots));
    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        for (const Shot& shot : shots) {
            SCOPED_TRACE(testing::Message() << shot.name << " " << size.width);
            ui::Screen::setSize(size);
            window = std::make_shared<ui::Window>();
            window->makeKeyAndVisible();
            const ScreenEntry* entry = registry.find(shot.name);
            ASSERT_TRUE(entry);
            entry->open(*window);
            clock->runFor(0.5);
            if (entry->stage)
                entry->stage(*window);
            clock->runFor(1);
            window->layoutIfNeeded();
            auto texts = ui::drive::shownTexts(*window);
            EXPECT_NE(std::find(texts.begin(), texts.end(), shot.text), texts.end());
            saveArtifact(*window,
                std::string(shot.name) + "-" + std::to_string(int(size.width)) + "x"
                    + std::to_string(int(size.height)),
                "account-login");
        }
    }
}

}  // namespace
}  // namespace accountuitest
