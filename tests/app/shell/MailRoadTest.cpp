// The mail tab from launch, as a user goes: 张伟 signs in against the stand-ins, taps 邮箱 on
// the main tab bar, adds an account from the provider list (the other-mailbox row) and lands
// back on the mail home with it open. The mail engine checks accounts with the screen
// fixture's clients (no mail server in this binary); the Dovecot scenarios are in the mail
// screens' own tests.
#include "app/UI/Mail_Nav/JTAddMailAccountVC.h"
#include "app/UI/Mail_Nav/JTLoginMailVC.h"
#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/engine/JTMailAccountList.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "app/api/JTPlatformAPI.h"
#include "app/api/JTPlatformUrlObject.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/JTTransitionalPageView.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"

#include "platform/foundation/Keychain.h"
#include "platform/ui/AlertView.h"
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

// The state a start without the desktop's keyring finds after runs that had one: the mail
// account is listed, its password stayed in the keyring. From the launch, 邮箱 asks for that
// password on the account's own screen instead of signing in with an empty one, and the
// password typed there opens the account and stays in this start's keychain.
class MailPasswordRoadTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        if (HasFatalFailure())
            return;
        // The launch makes the app's own router; the fixture's would route every event twice.
        router.reset();
        setMainTabRootMaker(kMailTab, nullptr);
        JTMailCore2Manager::releaseShareInstance();
        auto checked = checked_;
        JTMailClientFactory clients = mailfixture::clientFactory(mailfixture::Server::Cache);
        clients.makeImap = [checked, make = clients.makeImap](const mail::SessionSettings& s) {
            checked->push_back(s);
            return make(s);
        };
        JTMailClientFactory::install(clients);
        ASSERT_TRUE(JTPlatformUrlObject::saveAsCurrent(JTPlatformAPI::getPlatformUrl()));
    }
    void TearDown() override
    {
        window->setRootViewController(nullptr);
        app_.reset();
        ShellRoutingTest::TearDown();
        JTMailCore2Manager::releaseShareInstance();
        JTMailClientFactory::install({});
    }
    template <class T> std::shared_ptr<T> top(const std::shared_ptr<JTMailNavController>& nav)
    {
        return std::dynamic_pointer_cast<T>(nav->topViewController());
    }

    std::shared_ptr<AppDelegate> app_;
    std::shared_ptr<std::vector<mail::SessionSettings>> checked_
        = std::make_shared<std::vector<mail::SessionSettings>>();
};

TEST_F(MailPasswordRoadTest, AMailPasswordLeftInTheKeyringIsAskedForFromTheMailTab)
{
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app_));
    auto provider = JTCurrentUserProvider::current();
    ASSERT_TRUE(provider);
    // What the runs with the keyring left in the user's folder: the account and its cached
    // folders, no password in this start's keychain.
    {
        auto list = JTMailAccountList::load(provider->userID(), provider->corpID());
        ASSERT_TRUE(list);
        auto account = JTMailAccount::create("zhangwei@orbalt.test", "", "imap.orbalt.test",
            std::nullopt, "smtp.orbalt.test", std::nullopt);
        ASSERT_TRUE(list->store(*account, true));
        auto cache = JTMailCore2Database::open(list->directory(), "zhangwei@orbalt.test");
        ASSERT_TRUE(cache);
        cache->updateLocalFolders(mailfixture::folders());
    }
    JTMailCore2Manager::releaseShareInstance();

    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    tapTab(*tabs, kMailTab);
    auto nav = tabs->mailNavController();
    ASSERT_TRUE(nav);
    ASSERT_TRUE(settle([&] { return static_cast<bool>(top<JTLoginMailVC>(nav)); }));
    clock->runFor(0.5);
    window->layoutIfNeeded();
    auto screen = top<JTLoginMailVC>(nav);
    EXPECT_EQ(screen->accountField()->text(), "zhangwei@orbalt.test");
    EXPECT_FALSE(screen->accountField()->isEnabled());
    EXPECT_TRUE(checked_->empty()) << "signed in with an empty password";
    EXPECT_FALSE(ui::AlertView::current());

    ASSERT_TRUE(ui::drive::tap(*screen->passwordField()));
    ASSERT_TRUE(ui::drive::typeText(*window, "typed-again"));
    ASSERT_TRUE(ui::drive::tap(*screen->loginButton()));
    auto home = std::dynamic_pointer_cast<JTMailMainVC>(nav->viewControllers().front());
    ASSERT_TRUE(home);
    ASSERT_TRUE(settle([&] {
        return nav->viewControllers().size() == 1 && !home->folders().empty()
            && home->currentUserName() == "zhangwei@orbalt.test";
    }));
    ASSERT_EQ(checked_->size(), 1u);
    EXPECT_EQ((*checked_)[0].password, "typed-again");
    auto stored = JTMailCore2Manager::shareDefaultInstance()->getMailAccountArray();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->password, "typed-again");
    EXPECT_EQ(foundation::Keychain::shared()->store(), foundation::Keychain::Store::File);
}

}  // namespace
}  // namespace shelltest
