// The mail tab from launch, as a user goes: 张伟 signs in against the stand-ins, taps 邮箱 on
// the main tab bar, adds an account from the provider list (the other-mailbox row) and lands
// back on the mail home with it open. The mail engine checks accounts with the screen
// fixture's clients (no mail server in this binary); the Dovecot scenarios are in the mail
// screens' own tests.
#include "app/UI/Mail_Nav/JTAddMailAccountVC.h"
#include "app/UI/Mail_Nav/JTLoginMailVC.h"
#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "app/shell/JTTransitionalPageView.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"

#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"

namespace shelltest {
namespace {

using Route = AppRouter::Route;

class MailRoadTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        setMainTabRootMaker(kMailTab, nullptr);
        JTMailCore2Manager::releaseShareInstance();
        JTMailClientFactory::install(mailfixture::clientFactory(mailfixture::Server::Cache));
    }
    void TearDown() override
    {
        ShellRoutingTest::TearDown();
        JTMailCore2Manager::releaseShareInstance();
        JTMailClientFactory::install({});
    }
    template <class T> std::shared_ptr<T> top(const std::shared_ptr<JTMailNavController>& nav)
    {
        return std::dynamic_pointer_cast<T>(nav->topViewController());
    }
};

TEST_F(MailRoadTest, FromLaunchToTheMailTabAndAFirstLogin)
{
    ASSERT_NO_FATAL_FAILURE(signInAndRoute());
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->tabBar()->itemCount(), static_cast<std::size_t>(kMainTabCount));
    tapTab(*tabs, kMailTab);
    clock->runFor(0.5);
    window->layoutIfNeeded();
    ASSERT_EQ(tabs->selectedIndex(), kMailTab);
    auto nav = tabs->mailNavController();
    ASSERT_TRUE(nav);
    auto home = std::dynamic_pointer_cast<JTMailMainVC>(nav->viewControllers().front());
    ASSERT_TRUE(home);
    ASSERT_TRUE(ui::drive::isShown(*home->addAccountButton()));

    ASSERT_TRUE(ui::drive::tap(*home->addAccountButton()));
    ASSERT_TRUE(settle([&] { return static_cast<bool>(top<JTAddMailAccountVC>(nav)); }));
    clock->runFor(0.5);
    auto providers = top<JTAddMailAccountVC>(nav);
    providers->tableView()->layoutIfNeeded();
    auto other = providers->tableView()->cellForRowAtIndexPath({ 0, 4 });
    ASSERT_TRUE(other);
    ASSERT_TRUE(ui::drive::tap(*other));
    ASSERT_TRUE(settle([&] { return static_cast<bool>(top<JTLoginMailVC>(nav)); }));
    clock->runFor(0.5);
    auto login = top<JTLoginMailVC>(nav);
    ASSERT_TRUE(ui::drive::tap(*login->accountField()));
    ASSERT_TRUE(ui::drive::typeText(*window, "zhangwei@orbalt.test"));
    ASSERT_TRUE(ui::drive::tap(*login->passwordField()));
    ASSERT_TRUE(ui::drive::typeText(*window, "secret"));
    ASSERT_TRUE(ui::drive::tap(*login->loginButton()));
    ASSERT_TRUE(settle([&] { return home->currentUserName() == "zhangwei@orbalt.test"; }));
    EXPECT_EQ(home->title(), "zhangwei@orbalt.test");
    auto stored = JTMailCore2Manager::shareDefaultInstance()->getMailAccountArray();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->imapHostName, "imap.orbalt.test");
}

}  // namespace
}  // namespace shelltest
