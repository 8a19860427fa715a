// Every profile screen opened by name at the three screen sizes, drawn to PNG for a look and
// checked for the texts a user must see.
#include "app/UI/account/internal/AccountScreenGroups.h"
#include "app/common/ScreenRegistry.h"
#include "tests/app/UI/account/ProfileScreensTestSupport.h"

#include "platform/ui/Screen.h"

#include <algorithm>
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

    for (ui::Size size : { ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 } }) {
        for (const Expect& e : expects) {
            std::string name = std::string(e.screen) + "-" + std::to_string(int(size.width));
            SCOPED_TRACE(name);
            ui::Screen::setSize(size);
            window = std::make_shared<ui::Window>();
            window->makeKeyAndVisible();
            const ScreenEntry* entry = registry.find(e.screen);
            ASSERT_TRUE(entry);
            entry->open(*window);
            clock->runFor(0.5);
            window->layoutIfNeeded();
            if (entry->stage)
                entry->stage(*window);
            clock->runFor(0.5);
            window->layoutIfNeeded();
            auto texts = ui::drive::shownTexts(*window);
            EXPECT_NE(std::find(texts.begin(), texts.end(), e.text), texts.end());
            saveArtifact(*window, name, "account-profile");
            Alert::dismissLoadingView();
        }
    }
}

}  // namespace
}  // namespace accountuitest
