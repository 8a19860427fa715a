// The pickers opened by name, as `orbalt --open NAME` does, at the three screen sizes: each shows
// its own texts and is rendered to a PNG under test-artifacts/contacts.
#include "app/UI/contacts/ContactPickerScreens.h"
#include "app/UI/contacts/JTContactSelectorVC.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/ScreenRegistry.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "tests/app/UI/contacts/ContactsTestSupport.h"
#include "tests/support/ScreenShots.h"

#include <string>
#include <vector>

namespace contactsuitest {
namespace {

// One screen to open and what it must show. The name comes first because it is both the registry
// key and the source of the test's printed name.
struct ShotCase {
    const char* screen;
    std::vector<std::string> texts;  // shown somewhere on screen
};

class ContactPickerScreensShotTest : public ContactsUiTest,
                                     public testing::WithParamInterface<ShotCase> {
protected:
    void SetUp() override
    {
        ContactsUiTest::SetUp();
        // The base SetUp must come first, since it starts the server that the login talks to.
        signIn();
        auto sessions = JTIMSessionDataBaseNew::shareInstance();
        ASSERT_TRUE(sessions);
        // The two groups differ in isTop only, besides id and name. The group-chats case then
        // looks for both names on screen.
        auto group = [](std::string id, std::string name, bool top) {
            auto s = std::make_shared<JTSessionInfo>();
            s->sessionID = std::move(id);
            s->sessionName = std::move(name);
            s->sessionType = 1;
            s->isTop = top;
            s->isInAddressBook = 1;
            return s;
        };
        ASSERT_TRUE(sessions->updateSessionTable(
            { group("g1", "研发群", false), group("g2", "置顶群", true) }));
        // The registry is shared by the whole process, so it is emptied before the pickers go in.
        // Entries left by another test would otherwise stay beside them.
        ScreenRegistry::shared().clear();
        registerContactPickerScreens(ScreenRegistry::shared());
    }
    void TearDown() override
    {
        ScreenRegistry::shared().clear();
        ContactsUiTest::TearDown();
    }
};

TEST_P(ContactPickerScreensShotTest, OpensAndDrawsAtEverySize)
{
    const ShotCase& c = GetParam();
    testsupport::ScreenShots shots(window, *clock, ScreenRegistry::shared(), "contacts");
    // Runs once a screen is up. The selector may still be busy with its list, so the hook waits
    // for its model. For a root of another class the cast gives null and the case goes on without
    // a wait.
    shots.afterOpen = [](ui::Window& window) {
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
        ASSERT_TRUE(nav);
        if (auto selector
            = std::dynamic_pointer_cast<JTContactSelectorVC>(nav->viewControllers().front())) {
            ASSERT_TRUE(wait([&] { return !selector->model().isBusy(); }));
        }
    };
    shots.shootAtEverySize(c.screen, c.texts);
}

INSTANTIATE_TEST_SUITE_P(, ContactPickerScreensShotTest,
    testing::Values(
        ShotCase { "contact-selector", { "选择联系人", "取消", "确定", "我的群聊", "Z", "张伟" } },
        ShotCase { "group-chats", { "群聊", "置顶群", "研发群" } },
        ShotCase {
            "conference-picker", { "个人", "单位", "名片", "取消", "全选", "确定", "张伟" } },
        ShotCase { "conference-picker-phone-book", { "全选", "确定" } },
        ShotCase { "conference-picker-cards", { "全选", "确定" } },
        ShotCase { "conference-picker-related-corps", { "蓝海贸易有限公司" } },
        ShotCase { "conference-picker-related-corp", { "单位", "全选", "刘洋", "陈静" } }),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "group-chats" is listed as
        // "group_chats".
        std::string name = info.param.screen;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
}  // namespace contactsuitest
