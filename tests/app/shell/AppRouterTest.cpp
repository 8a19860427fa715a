/*
 * Drives the router through launch, login, logout and corp change, and checks the route, the
 * window's root controller and what stays stored. A test first prepares the shared profile, user,
 * credential and defaults holders, then calls the router or posts the notification it answers.
 * Network answers are awaited with `wait`, while countdowns and retry delays pass by moving
 * `clock`, so the order of the two matters. Checks placed right after a call, with no wait, pin
 * down what the router does before it returns. Two parameterized suites cover the stored states at
 * launch and the ways of signing out.
 */
#include "app/shell/AppRouter.h"
#include "app/account/JTAccountNotifications.h"

#include "app/UI/account/JTGuideBubbleView.h"
#include "app/UI/account/JTLoginVC.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/UI/conversations/engine/JTConversationEngine.h"
#include "app/UI/workCircle/logic/workCricleClient.h"
#include "app/api/AFClient.h"
#include "app/common/JTButton.h"
#include "app/common/JTTextField.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/shell/JTGuideViewController.h"
#include "app/shell/JTTransitionalPageView.h"
#include "app/shell/MainNavigationController.h"
#include "app/shell/MainTabRoots.h"
#include "app/shell/RXMainTabBarVC.h"
#include "app/storage/UserFolders.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace shelltest {
namespace {

using Route = AppRouter::Route;

// The defaults as a process started now would read them from disk.
std::optional<foundation::Value> storedDefault(const std::string& key)
{
    // Reads through a separate instance rather than the shared one, so a change that is still in
    // memory and not yet written to disk fails the check.
    foundation::UserDefaults fromDisk(foundation::UserDefaults::standardPath());
    auto value = fromDisk.objectForKey(key);
    // The optional answers whether the key is stored, so callers can test it as a boolean whatever
    // the value itself holds.
    if (value.isAbsent())
        return std::nullopt;
    return value;
}

// Searches the window by class name, so the page is found whether it lies over the login screen,
// over the tab bar or stands as the root.
bool hasTransitionPage(ui::Window& window)
{
    return static_cast<bool>(ui::drive::find(window, "JTTransitionalPageView"));
}

// One stored state and the route expected from it. `first` is what the router shows before the
// server has answered; the signed-in rows then share one end, the main tab bar.
struct LaunchCase {
    const char* name;
    bool signedIn;
    std::optional<std::string> corp;  // stored before the launch
    std::optional<std::string> logo;
    Route first;  // the root the launch puts in place at once
};

class AppRouterLaunchTest : public ShellRoutingTest,
                            public testing::WithParamInterface<LaunchCase> { };

TEST_P(AppRouterLaunchTest, EachStoredStateRoutesToItsScreenAndThenToTheMainTabBar)
{
    const LaunchCase& c = GetParam();
    // The sign-in comes before the corp and logo are written, so the row's values are the last
    // ones stored when the launch reads them.
    if (c.signedIn) {
        ASSERT_TRUE(signIn());
    }
    auto profile = JTProfile::shareInstance();
    if (c.corp)
        profile->setCorpID(foundation::Value(*c.corp));
    // Written even when the row has no logo, so that one left by the sign-in cannot decide the
    // route.
    profile->setTransitLogo(c.logo);
    // Drops the sign-in's own requests: the checks below, an empty list when signed out and the
    // permission request when signed in, then speak of the launch alone.
    server_->clearRecordedRequests();

    router->login();
    // Checked without a wait, because the first root is chosen inside `login()`, before the chain
    // can answer.
    EXPECT_EQ(router->route(), c.first);
    EXPECT_EQ(profile->getTeleconferenceStatus(),
        c.signedIn ? std::optional<std::string>(AppRouter::kConferenceOutTag) : std::nullopt);
    // Without a user the stored corp does not count: this row holds corp 1001, yet it gets the
    // login screen and sends no request.
    if (!c.signedIn) {
        auto nav
            = std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController());
        ASSERT_TRUE(nav);
        EXPECT_EQ(nav->topViewController()->className(), "JTLoginVC");
        EXPECT_TRUE(server_->recordedRequests().empty());
        return;
    }
    if (c.first == Route::WaitingForChain) {
        EXPECT_TRUE(hasTransitionPage(*window));
    }

    // The chain (or, without a corp, the corp entry and the corp-change road) ends on the main
    // tab bar with the flags stored.
    ASSERT_TRUE(wait([&] {
        // The route alone would end the wait too early: a corp without a logo is on `Main` from
        // the start. The stored permissions show that the chain has answered, and the alert check
        // that the loading view is gone.
        return router->route() == Route::Main && profile->getFunctionsPermission().has_value()
            && !Alert::isAlertViewShowing();
    }));
    EXPECT_TRUE(shownTabBar());
    EXPECT_TRUE(received("GET /rizi_za/v1/users/permission"));
    // A row with corp "1001" keeps it. The row with "0" takes the fallback, since "0" means that
    // no corp is chosen yet and the choosing road enters 1001.
    EXPECT_EQ(profile->getCorpID(), c.corp && *c.corp != "0" ? *c.corp : "1001");
    if (c.first == Route::WaitingForChain) {
        // The corp's page counts down over the tab bar, then goes.
        EXPECT_TRUE(hasTransitionPage(*window));
        // The half second beyond the countdown carries the clock past its last tick, so the page
        // has time to go.
        clock->runFor(JTTransitionalPageView::kCountdownSeconds + 0.5);
    }
    EXPECT_FALSE(hasTransitionPage(*window));
}

// The lambda turns each row's name into the test's name, so a new row needs a unique name of
// letters and digits; gtest rejects spaces and duplicates.
INSTANTIATE_TEST_SUITE_P(, AppRouterLaunchTest,
    testing::Values(
        LaunchCase { "NobodySignedInEvenWithACorp", false, "1001", std::nullopt, Route::SignedOut },
        LaunchCase { "CorpZeroChoosesACorp", true, "0", std::nullopt, Route::ChoosingCorp },
        LaunchCase { "CorpWithoutLogo", true, "1001", std::nullopt, Route::Main },
        LaunchCase { "EmptyLogoCountsAsNone", true, "1001", "", Route::Main },
        LaunchCase { "CorpWithLogoWaitsOnThePage", true, "1001",
            "https://static.orbalt.test/logo/1001-transit.png", Route::WaitingForChain }),
    [](const auto& info) { return std::string(info.param.name); });

class AppRouterTest : public ShellRoutingTest {
protected:
    // Launches signed in to 1001 and waits for the main tab bar with the flags.
    void launchToMain()
    {
        ASSERT_TRUE(signIn());
        router->login();
        // Waits for the permissions as well as the route, which can be `Main` while the launch
        // chain is still asking the server.
        ASSERT_TRUE(wait([&] {
            return router->route() == Route::Main
                && JTProfile::shareInstance()->getFunctionsPermission().has_value();
        }));
    }
    void showLoginScreenAsRoot()
    {
        // Sets the root behind the router's back, which gives the state right after a login: a
        // user is stored, but the login screen still shows.
        window->setRootViewController(
            ui::NavigationController::create(std::make_shared<JTLoginVC>()));
    }
};

TEST_F(AppRouterTest, TheGuideEntersTheRoutingFromItsButton)
{
    router->showGuide();
    EXPECT_EQ(router->route(), Route::Guide);
    auto guide = std::dynamic_pointer_cast<JTGuideViewController>(window->rootViewController());
    ASSERT_TRUE(guide);
    ASSERT_TRUE(guide->blockEnterApp());
    // Calls the block the router gave the guide, as its button would. Nobody is signed in here, so
    // the routing goes on to the login screen.
    guide->blockEnterApp()();
    EXPECT_EQ(router->route(), Route::SignedOut);
}

TEST_F(AppRouterTest, ALaunchChainWithoutNetworkKeepsTheMainScreensAndRetries)
{
    ASSERT_TRUE(signIn());
    // With a logo the launch starts on `WaitingForChain`, so the later `Main` proves that the
    // failure itself moved the route.
    JTProfile::shareInstance()->setTransitLogo("https://static.orbalt.test/logo/1001-transit.png");
    auto live = JTPlatformAPI::getPlatformUrl();
    // A copy is changed, not the live object, so the working address can be put back unchanged for
    // the last retry.
    auto dead = std::make_shared<JTPlatformUrlObject>(*live);
    // Requests to this local port are meant to fail at the connection. That differs from a
    // server's refusal, which signs the user out in the next test.
    dead->platformUrl = "http://127.0.0.1:9/rizi_za/v1/";
    JTPlatformAPI::setPlatformUrl(dead);

    router->login();
    EXPECT_EQ(router->route(), Route::WaitingForChain);
    // A pending retry marks the end of the first failed chain; the checks below depend on that
    // failure having been handled.
    ASSERT_TRUE(wait([&] { return router->isRetryPending(); }));
    // Still signed in, on the main screens, and told why nothing is fresh.
    EXPECT_EQ(router->route(), Route::Main);
    EXPECT_TRUE(shownTabBar());
    EXPECT_EQ(toast(), AppRouter::kNetworkErrorText);
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getUID(), "10001");
    EXPECT_TRUE(JTCredentialStore::accessToken());
    EXPECT_FALSE(JTProfile::shareInstance()->getFunctionsPermission());

    // Nothing is asked before the delay; a second failure doubles it.
    clock->runFor(AppRouter::kFirstRetrySeconds - 0.5);
    EXPECT_TRUE(router->isRetryPending());
    // `nextRetryDelay()` is the delay after the one now pending. With a first delay of d, the
    // pending retry waits d and this already reads 2d; after the second failure it reads 4d.
    EXPECT_EQ(router->nextRetryDelay(), 2 * AppRouter::kFirstRetrySeconds);
    // Together with the step above, the clock now stands 0.1 seconds past the first delay, which
    // fires the retry.
    clock->runFor(0.6);
    ASSERT_TRUE(wait([&] {
        // Uses `>=` so that a delay doubled too often also ends the wait; the equality check after
        // the network has settled then reports it.
        return router->isRetryPending()
            && router->nextRetryDelay() >= 4 * AppRouter::kFirstRetrySeconds;
    }));
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(router->nextRetryDelay(), 4 * AppRouter::kFirstRetrySeconds)
        << "one failure, one doubling";

    // The address is restored before the clock moves, because the retry due after 2d must meet the
    // working server.
    JTPlatformAPI::setPlatformUrl(live);
    clock->runFor(2 * AppRouter::kFirstRetrySeconds);
    ASSERT_TRUE(
        wait([&] { return JTProfile::shareInstance()->getFunctionsPermission().has_value(); }));
    EXPECT_FALSE(router->isRetryPending());
    EXPECT_EQ(router->route(), Route::Main);
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getUID(), "10001");
}

TEST_F(AppRouterTest, ALaunchChainRefusedOnCredentialsSignsOutWithTheFullTeardown)
{
    // `spoil` breaks a good sign-in in one way, so both cases begin from the same valid state and
    // differ just in what the server refuses.
    struct Case {
        const char* name;
        std::function<void()> spoil;  // after a good sign-in
    };
    for (const Case& c : {
             Case { "ExpiredTokens",
                 [] {
                     // Both tokens are spoiled, since a good refresh token could renew the access
                     // token and the launch would then succeed.
                     JTCredentialStore::setAccessToken("expired-token");
                     JTCredentialStore::setRefreshToken("expired-token");
                 } },
             // 李娜 is not a member of 1002: the server refuses its corp information.
             Case { "NoLongerAMember",
                 [] { JTProfile::shareInstance()->setCorpID(foundation::Value("1002")); } },
         }) {
        SCOPED_TRACE(c.name);
        // Signs in anew on every pass, because the pass before ended with the sign-in torn down.
        ASSERT_TRUE(signIn("1001", kLiPhone, kLiPassword));
        // Shows that the user was on disk beforehand; without this the absence checked at the end
        // would prove nothing.
        ASSERT_TRUE(storedDefault(JTUserInfoManager::kUserInfoKey));
        c.spoil();

        router->login();
        ASSERT_TRUE(wait([&] { return router->route() == Route::SignedOut; }));
        // A refusal leaves no retry behind, unlike a lost network: asking again with the same
        // credentials would not help.
        EXPECT_FALSE(router->isRetryPending());
        EXPECT_EQ(JTUserInfoManager::shareInstance()->getUID(), "");
        EXPECT_FALSE(JTCredentialStore::accessToken());
        EXPECT_FALSE(storedDefault(JTUserInfoManager::kUserInfoKey));
    }
}

TEST_F(AppRouterTest, AUserLogsInOnTheLoginScreenAndLandsOnTheMainTabBar)
{
    router->login();
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController());
    ASSERT_TRUE(nav);
    auto login = std::dynamic_pointer_cast<JTLoginVC>(nav->topViewController());
    ASSERT_TRUE(login);
    // Gives the login screen time to appear and lay itself out before its views are tapped.
    clock->runFor(0.5);
    window->layoutIfNeeded();
    // Asks for the bubble again after each removal, as another may follow, and stops when there is
    // none, so that no bubble lies over the fields.
    while (auto bubble = login->guideBubbleView())
        bubble->removeFromSuperview();
    // The tap gives the field the focus; `typeText` goes to the window, so without it the text
    // would not reach this field.
    ASSERT_TRUE(ui::drive::tap(*login->phoneTextField()));
    window->typeText(kZhangPhone);
    ASSERT_TRUE(ui::drive::tap(*login->pswTextField()));
    window->typeText(kZhangPassword);
    ASSERT_TRUE(ui::drive::tap(*login->loginbutton()));

    ASSERT_TRUE(wait([&] { return hasTransitionPage(*window); }));
    clock->runFor(JTTransitionalPageView::kCountdownSeconds + 0.5);
    EXPECT_EQ(router->route(), Route::Main);
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->selectedIndex(), kMessagesTab);  // the seed grants every tab
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getUID(), "10001");
}

TEST_F(AppRouterTest, LoginSuccessShowsTheCorpPageThenTheMainTabBar)
{
    ASSERT_TRUE(signIn());
    showLoginScreenAsRoot();
    // Leaves a loading view up as a login in progress would, so the later check shows that the
    // router takes it down.
    Alert::showLoadingView(window, "登录中...");
    foundation::NotificationCenter::defaultCenter().post(kZIDLoginSuccessNtf);
    // The conference status and the user's folder are checked without a wait: both must be done by
    // the time the post returns.
    EXPECT_EQ(JTProfile::shareInstance()->getTeleconferenceStatus(), AppRouter::kConferenceOutTag);
    auto folder = NSUtil::userDocumentsDir("10001", "1001");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(std::filesystem::is_directory(*folder));

    // 1001 has a logo: its page counts down over the login screen, then the tab bar comes.
    ASSERT_TRUE(wait([&] { return hasTransitionPage(*window); }));
    EXPECT_FALSE(Alert::isAlertViewShowing());
    // The root is still the login's navigation controller here, because the tab bar replaces it
    // when the countdown ends, not when the page appears.
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController()));
    clock->runFor(JTTransitionalPageView::kCountdownSeconds + 0.5);
    EXPECT_EQ(router->route(), Route::Main);
    EXPECT_TRUE(shownTabBar());
    EXPECT_FALSE(hasTransitionPage(*window));
}

TEST_F(AppRouterTest, ALoginWhoseCorpInformationFailsSaysWhyAndOffersARetry)
{
    ASSERT_TRUE(signIn());
    // The user is signed in but the stored corp is one whose information the server does not give,
    // so the failure comes after the login itself.
    JTProfile::shareInstance()->setCorpID(foundation::Value("999999"));
    showLoginScreenAsRoot();
    Alert::showLoadingView(window, "登录中...");
    foundation::NotificationCenter::defaultCenter().post(kZIDLoginSuccessNtf);
    ASSERT_TRUE(wait([] { return static_cast<bool>(ui::AlertView::current()); }));
    auto alert = ui::AlertView::current();
    EXPECT_FALSE(alert->title().empty());
    // Asserted, not just expected, because the lines below read the buttons at index 0 and 1.
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), AppRouter::kRetryButtonText);
    EXPECT_FALSE(Alert::isAlertViewShowing());
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController()));

    // The corp is corrected before the retry button is pressed, so the success below also shows
    // that the retry reads the profile afresh.
    JTProfile::shareInstance()->setCorpID(foundation::Value("1001"));
    alert->dismissWithClickedButtonIndex(1);
    ASSERT_TRUE(wait([&] { return hasTransitionPage(*window); }));
    clock->runFor(JTTransitionalPageView::kCountdownSeconds + 0.5);
    EXPECT_EQ(router->route(), Route::Main);
}

TEST_F(AppRouterTest, LogoutShowsTheLoginScreenAndTearsTheSignInDown)
{
    launchToMain();
    ASSERT_TRUE(imLogin());
    // Kept now because the check on the server needs the node after the sign-in that names it is
    // gone.
    std::string node = imNode();
    ASSERT_TRUE(JTIMSessionDataBaseNew::shareInstance());
    // A badge other than zero is set so that the zero after the logout proves it was cleared.
    ui::Application::shared().setIconBadgeNumber(5);

    foundation::NotificationCenter::defaultCenter().post(kJTTokenExpiredNotification);
    EXPECT_EQ(router->route(), Route::SignedOut);
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController());
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav->topViewController()->className(), "JTLoginVC");
    EXPECT_EQ(ui::Application::shared().iconBadgeNumber(), 0);
    EXPECT_FALSE(JTIMSessionDataBaseNew::currentInstance());
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getUID(), "");
    EXPECT_FALSE(JTCredentialStore::accessToken());
    // Written through at once: a process killed now comes back signed out.
    EXPECT_FALSE(storedDefault(JTUserInfoManager::kUserInfoKey));
    EXPECT_FALSE(storedDefault("uid"));
    // Waited for, unlike the checks above, since the server learns of the closed connection in its
    // own time.
    EXPECT_TRUE(wait([&] { return !imServer().isOnline(node); }));

    // With the login screen up, a second logout touches nothing.
    auto user = std::make_shared<JTUserInfo>();
    // Stores a user by hand while the login screen is up. If the second notice ran the teardown
    // again, this UID would be lost.
    user->userID = "10001";
    JTUserInfoManager::shareInstance()->setUserInfo(user);
    foundation::NotificationCenter::defaultCenter().post(kJTTokenExpiredNotification);
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getUID(), "10001");
    // Compares the same controller object, so a login screen built a second time would fail here.
    EXPECT_EQ(window->rootViewController(), nav);
}

// Every secret the user left in the keychain, and a chat a contact page asked for, go with him,
// whether he logs out or leaves through the kick-off alert: the next user of the machine finds
// none of them.
struct SignOutCase {
    const char* name;
    bool kickOff;  // "退出" on the conversation list's kick-off alert, else the logout notice
};

// Builds on `AppRouterTest` to share `launchToMain()`, and runs the same checks after either way
// out.
class AppRouterSignOutTest : public AppRouterTest,
                             public testing::WithParamInterface<SignOutCase> { };

TEST_P(AppRouterSignOutTest, LeavesNoSecretAndNoPendingChatOfTheUser)
{
    const SignOutCase& c = GetParam();
    launchToMain();
    // These secrets are planted by hand, so their absence later comes from the sign-out and not
    // from their having been unset from the start.
    JTCredentialStore::setSavedLoginPassword(kZhangPassword);
    JTCredentialStore::setSessionCookie("cookie-of-zhang");
    JTCredentialStore::setConferenceToken("conference-of-zhang");
    JTCredentialStore::setWorkCircleToken("work-circle-of-zhang");
    // Weak pointers let the test see the clients destroyed; a shared pointer held here would keep
    // them alive and `expired()` would stay false.
    std::weak_ptr<AFClient> accountClient = AFClient::sharedClient();
    std::weak_ptr<workCricleClient> feedClient = workCricleClient::shareWorkCrilcleClient();
    ASSERT_TRUE(JTCredentialStore::accessToken());
    ASSERT_TRUE(JTCredentialStore::refreshToken());
    foundation::UserDefaults::standard()->setObject(
        foundation::Value("13800000002"), "phoneForSendNews");

    if (c.kickOff) {
        auto tabs = shownTabBar();
        ASSERT_TRUE(tabs);
        auto list = std::dynamic_pointer_cast<JTSessionListVC>(
            tabs->sessionNavController()->viewControllers().front());
        // The list must have its engine, as the kick-off alert is raised through it.
        ASSERT_TRUE(list && list->engine());
        // What the IM server's kick answer makes the list show.
        list->engine()->kickOffAlert();
        ASSERT_TRUE(ui::AlertView::current());
        ASSERT_TRUE(ui::drive::tapButton(*window, "退出"));
        // Runs the work that the tap queued; the logout notice in the other branch takes effect
        // within the post and needs no such step.
        clock->runUntilIdle();
    } else {
        foundation::NotificationCenter::defaultCenter().post(kJTTokenExpiredNotification);
    }
    ASSERT_EQ(router->route(), Route::SignedOut);

    // Pairs a name with the getter of one secret, so a single loop checks them and the trace names
    // the one that survived. A new secret needs a planted value above and a row below.
    struct Secret {
        const char* name;
        std::optional<std::string> (*read)();
    };
    for (const Secret& secret : { Secret { "AccessToken", &JTCredentialStore::accessToken },
             Secret { "RefreshToken", &JTCredentialStore::refreshToken },
             Secret { "SavedLoginPassword", &JTCredentialStore::savedLoginPassword },
             Secret { "SessionCookie", &JTCredentialStore::sessionCookie },
             Secret { "ConferenceToken", &JTCredentialStore::conferenceToken },
             Secret { "WorkCircleToken", &JTCredentialStore::workCircleToken } }) {
        SCOPED_TRACE(secret.name);
        EXPECT_FALSE(secret.read());
    }
    // Both work-circle clients go: the next user's headers start from nothing.
    EXPECT_TRUE(accountClient.expired());
    EXPECT_TRUE(feedClient.expired());
    EXPECT_FALSE(foundation::UserDefaults::standard()->stringForKey("phoneForSendNews"));
    EXPECT_FALSE(storedDefault("phoneForSendNews")) << "written through at once";
    // The signed-out user's screens do not live on behind the login screen.
    EXPECT_FALSE(TYDrawerSliderVC::mainVC());
}

INSTANTIATE_TEST_SUITE_P(, AppRouterSignOutTest,
    testing::Values(SignOutCase { "Logout", false }, SignOutCase { "KickOff", true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppRouterTest, ACorpChangeReloadsTheNewCorpAndBuildsANewTabBar)
{
    launchToMain();
    ASSERT_TRUE(imLogin());
    std::string node = imNode();
    ASSERT_TRUE(JTIMSessionDataBaseNew::shareInstance());
    // Holding the old root keeps it alive, so a new controller cannot get the same address and be
    // taken for the old one.
    auto oldTabs = window->rootViewController();
    bool entered = false;
    // Enters the new corp on the server first. The router acts on the notification posted later,
    // which stands for a change already made.
    JTPlatformManager::loginCorpWithCorpID(
        "1002", "", [&] { entered = true; }, [](const JTError&) {});
    ASSERT_TRUE(wait([&] { return entered; }));
    // Clears the requests made while entering 1002, so those checked below belong to the router's
    // reload.
    server_->clearRecordedRequests();
    // The token and cookie are stored after the corp was entered, which leaves the notification as
    // the step that must remove them.
    JTCredentialStore::setWorkCircleToken("work-circle-of-1001");
    JTCredentialStore::setSessionCookie("cookie-of-1001");
    std::weak_ptr<AFClient> accountClient = AFClient::sharedClient();
    std::weak_ptr<workCricleClient> feedClient = workCricleClient::shareWorkCrilcleClient();

    foundation::NotificationCenter::defaultCenter().post(kZIDChangeCorpSuccessNtf);
    // The work circle's token and cookie belong to the corp left.
    EXPECT_FALSE(JTCredentialStore::workCircleToken());
    EXPECT_FALSE(JTCredentialStore::sessionCookie());
    EXPECT_TRUE(accountClient.expired());
    EXPECT_TRUE(feedClient.expired());
    ASSERT_TRUE(Alert::labelView());
    EXPECT_EQ(Alert::labelView()->text(), AppRouter::kLoadingCorpText);
    EXPECT_FALSE(JTIMSessionDataBaseNew::currentInstance());
    // Waits for both the new root and the end of the loading view, because either one alone could
    // come before the reload has finished.
    ASSERT_TRUE(wait(
        [&] { return window->rootViewController() != oldTabs && !Alert::isAlertViewShowing(); }));
    EXPECT_TRUE(shownTabBar());
    EXPECT_EQ(router->route(), Route::Main);
    EXPECT_FALSE(ui::AlertView::current());
    EXPECT_TRUE(received("GET /rizi_za/v1/users/permission"));
    EXPECT_TRUE(received("/1002"));
    auto folder = NSUtil::userDocumentsDir("10001", "1002");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
    EXPECT_TRUE(wait([&] { return !imServer().isOnline(node); }));
    // The profile and user holders stay across a corp change.
    EXPECT_EQ(JTUserInfoManager::shareInstance()->getUID(), "10001");
}

TEST_F(AppRouterTest, ACorpChangeThatFailsStillBuildsTheNewTabBarAndSaysWhy)
{
    launchToMain();
    auto oldTabs = window->rootViewController();
    bool entered = false;
    JTPlatformManager::loginCorpWithCorpID(
        "1002", "", [&] { entered = true; }, [](const JTError&) {});
    ASSERT_TRUE(wait([&] { return entered; }));
    // Makes one contact answer unreadable after the corp was entered, so the change stands but the
    // reload that follows it fails.
    server_->damageContactAnswers(1);

    foundation::NotificationCenter::defaultCenter().post(kZIDChangeCorpSuccessNtf);
    ASSERT_TRUE(wait([] { return static_cast<bool>(ui::AlertView::current()); }));
    auto alert = ui::AlertView::current();
    EXPECT_FALSE(alert->title().empty());
    // One button, so no retry is offered here, in contrast to the failed login with its two: the
    // user already has main screens to go on with.
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    EXPECT_FALSE(Alert::isAlertViewShowing());
    EXPECT_NE(window->rootViewController(), oldTabs);
    EXPECT_TRUE(shownTabBar());
    // The failure does not roll back the change: the profile stays on 1002, the corp the new tab
    // bar is built for.
    EXPECT_EQ(JTProfile::shareInstance()->getCorpID(), "1002");
}

}  // namespace
}  // namespace shelltest
