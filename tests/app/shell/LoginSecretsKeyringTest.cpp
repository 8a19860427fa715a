// Where a signed-in user's secrets end up when the desktop session has a keyring: the app
// launched, 张伟 logged in through the login screen, a mail account added through the mail tab
// as a user types it, then every file under the app home searched for the secrets, as they are
// and in Base64. The keyring is the throw-away GNOME keyring of tests/support/with-keyring.sh;
// a logout, or a kick-off answered with 退出, must take the user's secrets out of it again.
#include "app/UI/Mail_Nav/JTAddMailAccountVC.h"
#include "app/UI/Mail_Nav/JTLoginMailVC.h"
#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "app/api/JTPlatformAPI.h"
#include "app/api/JTPlatformUrlObject.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace shelltest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMailUser = "zhangwei@orbalt.test";
constexpr const char* kMailPassword = "mbox-Pa55-7f3e19";

// Files under `root` holding `secret` as it is or as its Base64 (the whole groups of it, which
// stand in any encoding of it whatever follows).
std::vector<std::string> filesHolding(const fs::path& root, const std::string& secret)
{
    std::string encoded = foundation::Base64::encode(secret);
    encoded.resize(secret.size() / 3 * 4);
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(secret) != std::string::npos
            || (!encoded.empty() && bytes.find(encoded) != std::string::npos))
            found.push_back(fs::relative(entry.path(), root).string());
    }
    return found;
}

class LoginSecretsKeyringTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        // with-keyring.sh sets it; without it there is no keyring to look into.
        if (!std::getenv("ORBALT_TEST_KEYRING_PASSWORD"))
            GTEST_SKIP() << "needs a Secret Service: run it through tests/support/with-keyring.sh "
                            "(ctest does)";
        ShellRoutingTest::SetUp();
        if (HasFatalFailure())
            return;
        foundation::Keychain::setSecretServiceAllowed(true);
        foundation::Keychain::resetShared();
        // The launch makes the app's own router; the fixture's would route every event twice.
        router.reset();
        setMainTabRootMaker(kMailTab, nullptr);
        JTMailCore2Manager::releaseShareInstance();
        JTMailClientFactory::install(mailfixture::clientFactory(mailfixture::Server::Cache));
        // The stand-in set, as the hidden server picker leaves it chosen.
        ASSERT_TRUE(JTPlatformUrlObject::saveAsCurrent(JTPlatformAPI::getPlatformUrl()));
    }
    void TearDown() override
    {
        if (IsSkipped())
            return;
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

    // The mail tab, the provider list's other-mailbox row and its login, as a user goes.
    void addMailAccount()
    {
        auto tabs = shownTabBar();
        ASSERT_TRUE(tabs);
        tapTab(*tabs, kMailTab);
        clock->runFor(0.5);
        window->layoutIfNeeded();
        ASSERT_EQ(tabs->selectedIndex(), kMailTab);
        auto nav = tabs->mailNavController();
        ASSERT_TRUE(nav);
        auto home = std::dynamic_pointer_cast<JTMailMainVC>(nav->viewControllers().front());
        ASSERT_TRUE(home);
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
        ASSERT_TRUE(ui::drive::typeText(*window, kMailUser));
        ASSERT_TRUE(ui::drive::tap(*login->passwordField()));
        ASSERT_TRUE(ui::drive::typeText(*window, kMailPassword));
        ASSERT_TRUE(ui::drive::tap(*login->loginButton()));
        ASSERT_TRUE(settle([&] { return home->currentUserName() == kMailUser; }));
    }

    // The platform secrets a keychain opened now finds in the keyring, as the next start would.
    static std::vector<std::string> platformSecretsAtNextStart()
    {
        auto nextStart = foundation::Keychain::inSecretService(
            foundation::Keychain::sharedPath(), foundation::AppHome::home());
        return nextStart ? nextStart->accounts("orbalt.platform")
                         : std::vector<std::string> { "<no keyring>" };
    }

    std::shared_ptr<AppDelegate> app_;
};

TEST_F(LoginSecretsKeyringTest, NoSecretOfALoginWithMailLiesInClearUnderTheHome)
{
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app_));
    ASSERT_NO_FATAL_FAILURE(addMailAccount());
    ASSERT_TRUE(settleNetwork());
    ASSERT_EQ(foundation::Keychain::shared()->store(), foundation::Keychain::Store::SecretService);

    // What the app signs in with from now on, read back as it reads them.
    auto accounts = JTMailCore2Manager::shareDefaultInstance()->getMailAccountArray();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]->password, kMailPassword);
    auto access = JTCredentialStore::accessToken();
    auto refresh = JTCredentialStore::refreshToken();
    ASSERT_TRUE(access && !access->empty());
    ASSERT_TRUE(refresh && !refresh->empty());
    EXPECT_EQ(JTCredentialStore::savedLoginPassword(), kZhangPassword);

    const std::vector<std::string> secrets = { kMailPassword, kZhangPassword, *access, *refresh };
    for (const std::string& secret : secrets) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(filesHolding(home_.path(), secret), std::vector<std::string> {});
    }

    // A logout takes the user's tokens and kept password out of the keyring itself.
    foundation::NotificationCenter::defaultCenter().post(kJTTokenExpiredNotification);
    ASSERT_TRUE(wait([&] { return app_->router()->route() == AppRouter::Route::SignedOut; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(platformSecretsAtNextStart(), std::vector<std::string> {});
    for (const std::string& secret : secrets) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(filesHolding(home_.path(), secret), std::vector<std::string> {});
    }
}

TEST_F(LoginSecretsKeyringTest, AKickOffAnsweredWithLeaveClearsTheKeyring)
{
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app_));
    ASSERT_TRUE(wait([&] { return imServer().isOnline(imNode()); }));
    ASSERT_EQ(platformSecretsAtNextStart(),
        (std::vector<std::string> { "access_token", "refresh_token", "save_login_passwd" }));

    ASSERT_TRUE(imServer().kickOff(imNode()));
    ASSERT_TRUE(settle([] {
        auto alert = ui::AlertView::current();
        return alert && alert->message().find("在另一台设备登录") != std::string::npos;
    }));
    auto alert = ui::AlertView::current();
    ASSERT_EQ(alert->buttonTitleAtIndex(0), "退出");
    alert->dismissWithClickedButtonIndex(0);
    ASSERT_TRUE(wait([&] { return app_->router()->route() == AppRouter::Route::SignedOut; }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(platformSecretsAtNextStart(), std::vector<std::string> {});
}

}  // namespace
}  // namespace shelltest
