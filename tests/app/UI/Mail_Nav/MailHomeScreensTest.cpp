// The account screens opened by name (`orbalt --open`) show the state their pictures are for.
#include "tests/app/UI/Mail_Nav/MailUiTestSupport.h"

#include "app/UI/Mail_Nav/JTAddMailAccountVC.h"
#include "app/UI/Mail_Nav/JTLoginMailVC.h"
#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMailSettingVC.h"
#include "app/UI/Mail_Nav/JTRavoMailVC.h"
#include "app/UI/Mail_Nav/MailScreens.h"
#include "app/common/ScreenRegistry.h"

#include "platform/ui/NavigationController.h"

namespace mailuitest {
namespace {

// Opens mail screens by their registered names and checks that each comes up in the expected
// state. Each test goes through open, which registers the screens, runs the entry's open and its
// optional stage step on the fixture's window, and hands back the root navigation controller. The
// tests then read the screen through that controller and the text of the loading box. Between
// screens they set the root to null, so the next one starts in an empty window.
class MailHomeScreensTest : public MailUiTest {
protected:
    // The fixture installs the clients of each screen itself.
    JTMailClientFactory clients() override { return {}; }

    // Gives null when the name is unknown or the window's root is not a navigation controller, so
    // callers assert the result before using it.
    std::shared_ptr<ui::NavigationController> open(const std::string& name)
    {
        registerMailScreens(registry_);
        const ScreenEntry* entry = registry_.find(name);
        EXPECT_TRUE(entry) << name;
        // EXPECT_TRUE records the failure but carries on, so this return keeps a null entry from
        // being dereferenced.
        if (!entry)
            return nullptr;
        entry->open(*window_);
        window_->layoutIfNeeded();
        settle();
        // The stage step is optional and runs after the first layout and settle, so it acts on a
        // screen that is already up. The second settle lets what it started take effect before the
        // test looks.
        if (entry->stage)
            entry->stage(*window_);
        settle();
        return std::dynamic_pointer_cast<ui::NavigationController>(window_->rootViewController());
    }
    static std::shared_ptr<JTMailMainVC> homeOf(
        const std::shared_ptr<ui::NavigationController>& nav)
    {
        // front() is the bottom of the stack, so the home is found even with another screen pushed
        // over it.
        return std::dynamic_pointer_cast<JTMailMainVC>(nav->viewControllers().front());
    }

    ScreenRegistry registry_;
};

TEST_F(MailHomeScreensTest, TheHomesShowNoAccountOpeningFoldersAndRetry)
{
    auto nav = open("mail-home-empty");
    ASSERT_TRUE(nav);
    EXPECT_TRUE(ui::drive::isShown(*homeOf(nav)->addAccountButton()));
    EXPECT_TRUE(JTMailAccountList::load(kUserID, mailfixture::kEmptyCorp)->userNames().empty());
    window_->setRootViewController(nullptr);

    nav = open("mail-home-opening");
    ASSERT_TRUE(nav);
    EXPECT_EQ(boxText(), "正在建立邮件会话");
    // This home is left with its loading box up. It is taken down here so that it cannot upset the
    // empty box text expected of the next home.
    Alert::dismissLoadingView();
    window_->setRootViewController(nullptr);

    nav = open("mail-home");
    ASSERT_TRUE(nav);
    EXPECT_EQ(homeOf(nav)->folderNames(),
        (std::vector<std::string> {
            "收件箱", "发件箱", "草稿箱", "已删除", "垃圾箱", "客户资料", "Archive/2025" }));
    EXPECT_TRUE(ui::drive::isShown(*homeOf(nav)->folderTable()));
    EXPECT_EQ(boxText(), "");
    window_->setRootViewController(nullptr);

    nav = open("mail-home-retry");
    ASSERT_TRUE(nav);
    EXPECT_TRUE(ui::drive::isShown(*homeOf(nav)->retryButton()));
    EXPECT_EQ(boxText(), "");
}

TEST_F(MailHomeScreensTest, TheAccountScreensOpenOnTheirOwnData)
{
    auto nav = open("mail-providers");
    ASSERT_TRUE(nav);
    EXPECT_TRUE(std::dynamic_pointer_cast<JTAddMailAccountVC>(nav->topViewController()));
    window_->setRootViewController(nullptr);

    nav = open("mail-presets");
    ASSERT_TRUE(nav);
    EXPECT_TRUE(std::dynamic_pointer_cast<JTRavoMailVC>(nav->topViewController()));
    window_->setRootViewController(nullptr);

    nav = open("mail-login");
    ASSERT_TRUE(nav);
    auto login = std::dynamic_pointer_cast<JTLoginMailVC>(nav->topViewController());
    ASSERT_TRUE(login);
    EXPECT_FALSE(login->suffixLabel());
    EXPECT_EQ(login->accountField()->text(), "alice@orbalt.test");
    window_->setRootViewController(nullptr);

    nav = open("mail-login-suffix");
    ASSERT_TRUE(nav);
    login = std::dynamic_pointer_cast<JTLoginMailVC>(nav->topViewController());
    ASSERT_TRUE(login && login->suffixLabel());
    EXPECT_EQ(login->suffixLabel()->text(), "@ravo.example");
    window_->setRootViewController(nullptr);

    nav = open("mail-settings");
    ASSERT_TRUE(nav);
    auto settings = std::dynamic_pointer_cast<JTMailSettingVC>(nav->topViewController());
    ASSERT_TRUE(settings);
    ASSERT_EQ(settings->accounts().size(), 2u);
    EXPECT_EQ(settings->accounts()[0]->userName, "alice@orbalt.test");
    EXPECT_FALSE(settings->accounts()[0]->isCurrentAccout);
    // Second in the list and yet the current one, so marking the first row by default would fail
    // here.
    EXPECT_EQ(settings->accounts()[1]->userName, mailfixture::kUserName);
    EXPECT_TRUE(settings->accounts()[1]->isCurrentAccout);
    Alert::dismissLoadingView();
}

}  // namespace
}  // namespace mailuitest
