// The older contacts screens opened by name, as `orbalt --open NAME` does, at the three screen
// sizes: each shows its own texts and is rendered to a PNG under test-artifacts/contacts.
#include "app/UI/contacts/OlderContactsScreens.h"

#include "app/UI/contacts/JTContactsMainVC.h"
#include "app/UI/contacts/JTContactsVC.h"
#include "app/common/ScreenRegistry.h"
#include "tests/app/UI/contacts/ContactsTestSupport.h"
#include "tests/support/ScreenShots.h"

#include <string>
#include <vector>

namespace contactsuitest {
namespace {

struct ShotCase {
    const char* screen;
    std::vector<std::string> texts;  // shown somewhere on screen
};

class OlderContactsScreensShotTest : public ContactsUiTest,
                                     public testing::WithParamInterface<ShotCase> {
protected:
    void SetUp() override
    {
        ContactsUiTest::SetUp();
        ScreenRegistry::shared().clear();
        registerOlderContactsScreens(ScreenRegistry::shared());
    }
    void TearDown() override
    {
        ScreenRegistry::shared().clear();
        ContactsUiTest::TearDown();
    }
};

// The screens that load off the main thread, once their first load has shown.
bool loaded(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    if (!nav)
        return false;
    auto top = nav->topViewController();
    if (auto main = std::dynamic_pointer_cast<JTContactsMainVC>(top))
        return main->buildsApplied() >= 1;
    if (auto browser = std::dynamic_pointer_cast<JTContactsVC>(top))
        return browser->loadsApplied() >= 1 && !browser->keyList().empty();
    return true;
}

TEST_P(OlderContactsScreensShotTest, OpensAndDrawsAtEverySize)
{
    const ShotCase& c = GetParam();
    testsupport::ScreenShots shots(window, *clock, ScreenRegistry::shared(), "contacts");
    shots.afterOpen = [this](ui::Window& window) {
        ASSERT_TRUE(wait([&] { return loaded(window); }));
        settle();
    };
    shots.afterStage
        = [](ui::Window& window) { ASSERT_TRUE(wait([&] { return loaded(window); })); };
    shots.shootAtEverySize(c.screen, c.texts);
}

INSTANTIATE_TEST_SUITE_P(, OlderContactsScreensShotTest,
    testing::Values(
        ShotCase { "contacts-main", { "通讯录", "橙子科技有限公司", "我的群聊", "张伟", "Z" } },
        ShotCase { "dept-browser", { "研发部", "李娜", "部门", "前端组" } },
        ShotCase { "contacts-old", { "个人", "单位", "名片", "张伟", "李娜" } },
        ShotCase { "corp-contact-detail",
            { "个人详情", "李娜", "手机号", "短号", "602", "公司", "研发部", "即时消息" } },
        ShotCase { "relate-contacts", { "蓝海贸易有限公司", "陈晨", "杨洋" } }),
    [](const auto& info) {
        std::string name = info.param.screen;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
}  // namespace contactsuitest
