// Where a signed-in user's secrets end up when the desktop session has a keyring: the app
// launched, 张伟 logged in through the login screen, a mail account added through the mail tab
// as a user types it, then every file under the app home searched for the secrets, as they are
// and in Base64. The keyring is the throw-away GNOME keyring of tests/support/with-keyring.sh;
// a logout, or a kick-off answered with 退出, must take the user's secrets out of it again, also
// when the keyring was locked meanwhile (then at the next start, before anything is read), and a
// keyring that stopped answering holds neither a logout nor the next login.
#include "app/UI/Mail_Nav/JTAddMailAccountVC.h"
#include "app/UI/Mail_Nav/JTLoginMailVC.h"
#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "app/api/JTPlatformAPI.h"
#include "app/api/JTPlatformUrlObject.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/support/KeyringControl.h"
#include "tests/support/KeyringPrompter.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/internal/KeychainFiles.h"
#include "platform/foundation/internal/SecretServiceStore.h"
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
        foundation::internal::SecretServiceTestApi::setTimeoutSeconds(5);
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

    // The secrets of `service` a keychain opened now finds, as the next start would, once the
    // app's keychain has had its writes and removals.
    static std::vector<std::string> secretsAtNextStart(const char* service = "orbalt.platform")
    {
        foundation::Keychain::shared()->waitUntilIdle();
        auto nextStart = foundation::Keychain::inSecretService(
            foundation::Keychain::sharedPath(), foundation::AppHome::home());
        if (nextStart->store() != foundation::Keychain::Store::SecretService)
            return { "<no keyring>" };
        return nextStart->accounts(service);
    }
    static std::vector<std::string> platformSecretsAtNextStart() { return secretsAtNextStart(); }

    // The login screen the logout left, filled and sent as a user does, to the main screens.
    void logInAgain()
    {
        auto nav
            = std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController());
        ASSERT_TRUE(nav);
        auto login = std::dynamic_pointer_cast<JTLoginVC>(nav->topViewController());
        ASSERT_TRUE(login);
        clock->runFor(0.5);
        window->layoutIfNeeded();
        while (auto bubble = login->guideBubbleView())
            bubble->removeFromSuperview();
        ASSERT_TRUE(ui::drive::tap(*login->phoneTextField()));
        window->typeText(kZhangPhone);
        ASSERT_TRUE(ui::drive::tap(*login->pswTextField()));
        window->typeText(kZhangPassword);
        ASSERT_TRUE(ui::drive::tap(*login->loginbutton()));
        ASSERT_NO_FATAL_FAILURE(passTheTransition(*app_));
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

// The desktop locked the keyring while 张伟 was signed in with a mail account; his logout cannot
// unlock it (nobody answers the prompt), so it lists what must go, never a secret, and reports
// nothing done. The next start, with the keyring unlocked, finds none of his secrets.
TEST_F(LoginSecretsKeyringTest, ALogoutWhileTheKeyringIsLockedLeavesNoSecretForTheNextStart)
{
    if (!testsupport::runsOnItsOwnKeyring()) {
        testsupport::runOnItsOwnKeyring();
        return;
    }
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app_));
    ASSERT_NO_FATAL_FAILURE(addMailAccount());
    ASSERT_TRUE(settleNetwork());
    ASSERT_EQ(secretsAtNextStart("orbalt.mail").size(), 1u);
    auto access = JTCredentialStore::accessToken();
    auto refresh = JTCredentialStore::refreshToken();
    ASSERT_TRUE(access && refresh);
    const std::vector<std::string> secrets = { kMailPassword, kZhangPassword, *access, *refresh };

    std::string why;
    ASSERT_TRUE(testsupport::lockKeyring(&why)) << why;
    foundation::NotificationCenter::defaultCenter().post(kJTTokenExpiredNotification);
    ASSERT_TRUE(wait([&] { return app_->router()->route() == AppRouter::Route::SignedOut; }));
    ASSERT_TRUE(settleNetwork());
    foundation::Keychain::shared()->waitUntilIdle();

    // Still in the keyring, locked; the list beside the keychain file names them all.
    EXPECT_EQ(testsupport::keyringItemsOf(foundation::AppHome::home()).size(), 4u);
    const auto list = foundation::internal::removalsFile(foundation::Keychain::sharedPath());
    EXPECT_TRUE(foundation::internal::readRemovals(list).everything);
    for (const std::string& secret : secrets) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(filesHolding(home_.path(), secret), std::vector<std::string> {});
    }

    ASSERT_TRUE(testsupport::unlockKeyring(&why)) << why;
    EXPECT_EQ(secretsAtNextStart("orbalt.platform"), std::vector<std::string> {});
    EXPECT_EQ(secretsAtNextStart("orbalt.mail"), std::vector<std::string> {});
    EXPECT_EQ(
        testsupport::keyringItemsOf(foundation::AppHome::home()), testsupport::KeyringItems {});
    EXPECT_FALSE(std::filesystem::exists(list));
}

// The keyring daemon stopped while 张伟 was signed in: it takes calls and answers none. His
// logout reaches the login screen and his next login the main screens, each request of it
// carrying the token the keyring has not taken yet; once the daemon runs again the keyring holds
// the new login's secrets and nothing of the old one.
TEST_F(LoginSecretsKeyringTest, AStoppedKeyringHoldsNeitherALogoutNorTheNextLogin)
{
    if (!testsupport::runsOnItsOwnKeyring()) {
        testsupport::runOnItsOwnKeyring();
        return;
    }
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app_));
    ASSERT_TRUE(settleNetwork());
    auto before = JTCredentialStore::accessToken();
    ASSERT_TRUE(before);
    ASSERT_EQ(platformSecretsAtNextStart(),
        (std::vector<std::string> { "access_token", "refresh_token", "save_login_passwd" }));
    // Far above what the waits below allow: a caller held by the keyring could not pass them.
    foundation::internal::SecretServiceTestApi::setTimeoutSeconds(60);

    testsupport::StoppedKeyring stopped;
    ASSERT_TRUE(stopped.isStopped()) << stopped.why();
    foundation::NotificationCenter::defaultCenter().post(kJTTokenExpiredNotification);
    ASSERT_TRUE(wait([&] { return app_->router()->route() == AppRouter::Route::SignedOut; }));
    EXPECT_EQ(JTCredentialStore::accessToken(), std::nullopt);
    EXPECT_EQ(JTCredentialStore::savedLoginPassword(), std::nullopt);

    ASSERT_NO_FATAL_FAILURE(logInAgain());
    auto after = JTCredentialStore::accessToken();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);

    stopped.resume();
    EXPECT_EQ(platformSecretsAtNextStart(),
        (std::vector<std::string> { "access_token", "refresh_token", "save_login_passwd" }));
    auto nextStart = foundation::Keychain::inSecretService(
        foundation::Keychain::sharedPath(), foundation::AppHome::home());
    EXPECT_EQ(nextStart->secret("orbalt.platform", "access_token"), after);
}

// The desktop logged in by itself and left the keyring locked: 张伟, signed in at the app's last
// run, starts it again and takes longer over the keyring's unlock prompt than the service's
// time-out (8 s on the clock). Meanwhile the main screens are up and nothing of the launch is
// sent without his token; once he types the password, the launch's requests carry it and he
// stays signed in, shown one prompt and no sign-in screen.
TEST_F(LoginSecretsKeyringTest, ASignedInUserStaysSignedInWhenHeUnlocksTheKeyringLate)
{
    if (!testsupport::runsOnItsOwnKeyring()) {
        testsupport::runOnItsOwnKeyring();
        return;
    }
    testsupport::KeyringPrompter prompter;
    ASSERT_TRUE(prompter.isServing()) << prompter.why();
    ASSERT_NO_FATAL_FAILURE(launchAndLogIn(app_));
    ASSERT_TRUE(settleNetwork());
    auto token = JTCredentialStore::accessToken();
    ASSERT_TRUE(token);
    ASSERT_EQ(platformSecretsAtNextStart(),
        (std::vector<std::string> { "access_token", "refresh_token", "save_login_passwd" }));

    // The app ends; the keyring is locked at the next start.
    window->setRootViewController(nullptr);
    app_.reset();
    foundation::Keychain::resetShared();
    (void)foundation::Keychain::shared();
    foundation::Keychain::shared()->waitUntilIdle();
    foundation::Keychain::resetShared();
    std::string why;
    ASSERT_TRUE(testsupport::lockKeyring(&why)) << why;

    app_ = AppDelegate::create({});
    ASSERT_TRUE(app_->didFinishLaunching(window));
    ASSERT_TRUE(prompter.waitForPrompt());
    clock->runFor(8);
    ASSERT_TRUE(clock->runUntilIdle());
    EXPECT_TRUE(prompter.isPrompting());
    EXPECT_NE(app_->router()->route(), AppRouter::Route::SignedOut);

    prompter.typePassword();
    ASSERT_TRUE(wait([&] { return !foundation::Keychain::shared()->whenRead([] {}); }));
    ASSERT_TRUE(settleNetwork());
    clock->runFor(JTTransitionalPageView::kCountdownSeconds + 0.5);
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(app_->router()->route(), AppRouter::Route::Main);
    EXPECT_EQ(JTCredentialStore::accessToken(), token);
    EXPECT_EQ(prompter.promptsShown(), 1);
    EXPECT_EQ(platformSecretsAtNextStart(),
        (std::vector<std::string> { "access_token", "refresh_token", "save_login_passwd" }));
}

}  // namespace
}  // namespace shelltest
