// Every contacts screen opened by name, as `orbalt --open NAME` does, at the three screen sizes:
// each shows its own texts and is rendered to a PNG under test-artifacts/contacts.
#include "app/UI/contacts/ContactsScreens.h"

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

class ContactsScreensShotTest : public ContactsUiTest,
                                public testing::WithParamInterface<ShotCase> {
protected:
    void SetUp() override
    {
        ContactsUiTest::SetUp();
        ScreenRegistry::shared().clear();
        registerContactsScreens(ScreenRegistry::shared());
    }
    void TearDown() override
    {
        ScreenRegistry::shared().clear();
        ContactsUiTest::TearDown();
    }
};

TEST_P(ContactsScreensShotTest, OpensAndDrawsAtEverySize)
{
    const ShotCase& c = GetParam();
    testsupport::ScreenShots shots(window, *clock, ScreenRegistry::shared(), "contacts");
    shots.shootAtEverySize(c.screen, c.texts);
}

INSTANTIATE_TEST_SUITE_P(, ContactsScreensShotTest,
    testing::Values(ShotCase { "contacts", { "单位", "张伟", "13800000001" } },
        ShotCase { "contacts-drawer", { "橙子科技有限公司", "  研发部", "  市场部", "3" } },
        ShotCase { "contacts-phonebook", { "张三", "John Smith", "Z", "#" } },
        ShotCase { "contacts-cards", { "孙丽", "钱峰" } },
        ShotCase { "person-page", { "个人详情", "李娜", "长号", "即时消息" } },
        ShotCase { "contact-detail", { "李娜", "手机", "发送消息", "发起事儿" } },
        ShotCase { "call-popup", { "13800000002", "602" } }),
    [](const auto& info) {
        std::string name = info.param.screen;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
}  // namespace contactsuitest
