// The routing driven as the app runs it: a headless window on the TestClock, a throw-away home,
// the stand-in platform server (fresh per test) and the stand-in IM server (one per binary,
// seeded with the demo IM users that match the platform seed) on loopback, and a router over
// the window. Waits run the main loop until what the test expects has come, and fail after 30 s
// of real time when it does not.
#pragma once

#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMNetwork.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/NRIMPushNotification.h"
#include "app/EIM_XMPP/NRIMRoster.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "app/UI/account/JTCorpChooser.h"
#include "app/UI/account/JTGuideBubbleView.h"
#include "app/UI/account/JTLoginVC.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/account/JTAccountNotifications.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTCredentialStore.h"
#include "app/common/Alert.h"
#include "app/common/JTButton.h"
#include "app/common/JTTextField.h"
#include "app/service/JTPlatformManager.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppRouter.h"
#include "app/shell/JTTransitionalPageView.h"
#include "app/shell/MainNavigationController.h"
#include "app/shell/MainTabRoots.h"
#include "app/shell/RXMainTabBarVC.h"
#include "app/shell/TYDrawerSliderVC.h"
#include "platform/xmpp/Stream.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/EndOfTests.h"
#include "tests/support/RawXmppClient.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Settle.h"
#include "tests/support/TempHome.h"
#include "testservers/im/ImServer.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace shelltest {

inline const char* kZhangPhone = "13800000001";  // 10001: admin of 1001, member of 1002
inline const char* kZhangPassword = "zhangwei-pass1";
inline const char* kLiPhone = "13800000002";  // 10002: member of 1001 only
inline const char* kLiPassword = "lina-pass2";
inline const char* kImKey = "580426vk";
inline const char* kImPassword = "907531";

// The IM stand-in, plain streams, seeded with the demo users.
inline imserver::ImServer& imServer()
{
    static std::unique_ptr<imserver::ImServer> instance = [] {
        imserver::Options o;
        o.domain = "orbalt.test";
        o.requireTls = false;
        o.seedFile = ORBALT_SOURCE_DIR "/tests/support/demo-im-seed.json";
        auto s = std::make_unique<imserver::ImServer>(o);
        std::string error;
        EXPECT_TRUE(s->start(&error)) << error;
        // Its threads end before main returns, not in the exit handlers.
        testsupport::atEndOfTests([server = s.get()] { server->stop(); });
        return s;
    }();
    return *instance;
}

// Plain titled screens in place of the home, task list, mail and more pages.
inline void stubPageRoots()
{
    for (auto [tab, title] : { std::pair { kHomeTab, "首页" }, std::pair { kTasksTab, "事儿" },
             std::pair { kMailTab, "邮箱" }, std::pair { kMoreTab, "更多" } }) {
        setMainTabRootMaker(tab, [title = std::string(title)] {
            auto screen = std::make_shared<ui::ViewController>();
            screen->setTitle(title);
            return screen;
        });
    }
}

// The built-in roots again.
inline void restorePageRoots()
{
    for (MainTabIndex tab : { kHomeTab, kTasksTab, kMailTab, kMoreTab })
        setMainTabRootMaker(tab, nullptr);
}

class ShellRoutingTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        std::string error;
        server_ = servicetest::startStandInPlatform(error);
        ASSERT_TRUE(server_) << error;
        servicetest::startSignedOut();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        (void)NRIMNetwork::sharedInstance();
        auto& im = ImServiceSettings::current();
        im.configServiceUrl = "http://127.0.0.1:" + std::to_string(imServer().httpPort());
        // The server outlives each test: notices an earlier test sent a user who was away
        // would otherwise reach this test's login (a conference's, say, over the screen).
        imServer().forgetStored();
        im.allowPlaintextStream = true;
        // The routing is under test, not the pages: plain roots stand in for home and more.
        stubPageRoots();
        router = AppRouter::create(window);
        router->observeAccountEvents();
        router->setRecommendPresenter(
            [this](const std::vector<PXInvitorModel>& inviters, auto) { offered = inviters; });
    }

    void TearDown() override
    {
        router.reset();
        Alert::dismissLoadingView();
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        window->setRootViewController(nullptr);
        NRIMCommon::defaultManager()->goOffLine();
        clock->runFor(5);
        NRIMCommon::releaseDefaultManager();
        NRIMRoster::releaseDefaultManager();
        NRIMPushNotification::releaseDefaultManager();
        XMPPManager::releaseDefaultManager();
        NRIMPersonal::releaseShareInstance();
        ImAddress::setDomain({});
        ImServiceSettings::current() = ImServiceSettings {};
        TYDrawerSliderVCTestApi::reset();
        restorePageRoots();
        JTCorpChooser::install(nullptr);
        foundation::Reachability::setStatusOverride(std::nullopt);
        servicetest::endSignedOut();
        server_->stop();
        UiTest::TearDown();
        standInHosts_.clear();
    }

    // Runs the main loop until `done`; false after 30 s of real time.
    static bool wait(const std::function<bool()>& done)
    {
        return foundation::RunLoop::main().runUntil(done, 30);
    }

    // The app launched from nothing (a version whose guide was seen) to its login screen, shown
    // and settled with its guide bubble gone. `afterLaunch` runs right after the launch.
    void launchToLogin(std::shared_ptr<AppDelegate>& app, std::shared_ptr<JTLoginVC>& login,
        const std::string& serverSet = {},
        const std::function<void(AppDelegate&)>& afterLaunch = {})
    {
        JTProfile::shareInstance()->setGuideVersion(foundation::AppInfo::shortVersion());
        app = AppDelegate::create(serverSet);
        ASSERT_TRUE(app->didFinishLaunching(window));
        if (afterLaunch)
            afterLaunch(*app);
        auto nav
            = std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController());
        ASSERT_TRUE(nav);
        login = std::dynamic_pointer_cast<JTLoginVC>(nav->topViewController());
        ASSERT_TRUE(login);
        clock->runFor(0.5);
        window->layoutIfNeeded();
        while (auto bubble = login->guideBubbleView())
            bubble->removeFromSuperview();
    }

    // From a login just sent, through the corp's transition page, to the main screens.
    void passTheTransition(AppDelegate& app)
    {
        ASSERT_TRUE(wait(
            [&] { return static_cast<bool>(ui::drive::find(*window, "JTTransitionalPageView")); }));
        clock->runFor(JTTransitionalPageView::kCountdownSeconds + 0.5);
        ASSERT_EQ(app.router()->route(), AppRouter::Route::Main);
        window->layoutIfNeeded();
    }

    // launchToLogin(), then the login screen filled and sent as a user does, as 张伟 unless
    // `phone` and `password` name someone else, through the transition to the main screens.
    void launchAndLogIn(std::shared_ptr<AppDelegate>& app, const std::string& serverSet = {},
        const std::function<void(AppDelegate&)>& afterLaunch = {},
        const std::string& phone = kZhangPhone, const std::string& password = kZhangPassword)
    {
        std::shared_ptr<JTLoginVC> login;
        ASSERT_NO_FATAL_FAILURE(launchToLogin(app, login, serverSet, afterLaunch));
        ASSERT_TRUE(ui::drive::tap(*login->phoneTextField()));
        window->typeText(phone);
        ASSERT_TRUE(ui::drive::tap(*login->pswTextField()));
        window->typeText(password);
        ASSERT_TRUE(ui::drive::tap(*login->loginbutton()));
        ASSERT_NO_FATAL_FAILURE(passTheTransition(*app));
    }

    // signIn() as 张伟, then the fixture's router sent to the main screens, past the corp's
    // transition page.
    void signInAndRoute()
    {
        ASSERT_TRUE(signIn());
        router->login();
        ASSERT_TRUE(wait([&] { return router->route() == AppRouter::Route::Main; }));
        // The corp's transition page covers the screens until its countdown ends.
        clock->runFor(JTTransitionalPageView::kCountdownSeconds + 1);
    }

    // The messages tab of the shown main screens selected, its conversation list laid out and
    // logged in to IM, as it does when it loads.
    void showMessagesList(
        std::shared_ptr<RXMainTabBarVC>& tabs, std::shared_ptr<JTSessionListVC>& list)
    {
        tabs = shownTabBar();
        ASSERT_TRUE(tabs);
        tabs->setSelectedIndex(kMessagesTab);
        clock->runFor(0.5);
        list = std::dynamic_pointer_cast<JTSessionListVC>(
            tabs->sessionNavController()->viewControllers().front());
        ASSERT_TRUE(list);
        window->layoutIfNeeded();
        ASSERT_TRUE(settle([&] { return imServer().isOnline(imNode()); }));
    }

    // A finger's tap on the item of `tab` in the bar of `tabs`.
    void tapTab(RXMainTabBarVC& tabs, MainTabIndex tab)
    {
        auto bar = tabs.tabBar();
        const ui::Rect item = bar->itemFrame(tab);
        ui::drive::tapAt(*window, bar->convertPointTo({ item.midX(), item.midY() }, nullptr));
    }

    // The messages tab of the shown main screens, chosen as a user does, once the conversation
    // list has logged in to IM as it loads.
    void openMessagesTab()
    {
        auto tabs = shownTabBar();
        ASSERT_TRUE(tabs);
        tapTab(*tabs, kMessagesTab);
        clock->runUntilIdle();
        ASSERT_EQ(tabs->selectedIndex(), kMessagesTab);
        ASSERT_TRUE(settle([&] { return imServer().isOnline(imNode()); }));
    }

    // `peer`, a raw XMPP client of the IM stand-in, signed in as `node` and present.
    static void connectImPeer(
        std::shared_ptr<testsupport::RawXmppClient>& peer, const std::string& node)
    {
        peer = std::make_shared<testsupport::RawXmppClient>("");
        ASSERT_TRUE(peer->connect(imServer().xmppPort()));
        ASSERT_TRUE(peer->login(node, kImPassword));
        peer->presence();
        ASSERT_TRUE(peer->roundTrip());
    }

    // Runs the loop and the virtual clock, 0.2 s a turn, until `done` holds; false after 30 s of
    // real time. The clock stands while a request is on its way or an IM stream is opening:
    // turned faster than real time, it would end their time-outs before a busy server answers. With
    // layOutWhileSettling the window is laid out each turn before `done` is asked.
    bool settle(const std::function<bool()>& done)
    {
        return wait([&] {
            clock->runUntilIdle();
            if (layOutWhileSettling)
                window->layoutIfNeeded();
            if (done())
                return true;
            if (foundation::HttpClient::shared().inFlightCount() == 0
                && foundation::DownloadTask::inFlightCount() == 0
                && xmpp::Stream::openingCount() == 0)
                clock->runFor(0.2);
            return false;
        });
    }
    // The answers on their way handled, then half a second of the clock and a layout.
    void settle()
    {
        (void)settleNetwork();
        clock->runFor(0.5);
        window->layoutIfNeeded();
    }

    // host:port of the stand-in platform server, as the ORBALT_*HOST settings take it.
    [[nodiscard]] std::string standInHost() const
    {
        const std::string base = server_->baseUrl();  // http://127.0.0.1:<port>/
        return base.substr(7, base.size() - 8);
    }
    // Each of the host settings `names` (ORBALT_PLATFORMTESTAPIHOST, ...) points at the stand-in
    // until the test ends, for an app launched with the server set "test".
    void useStandInHosts(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            standInHosts_.push_back(std::make_unique<testsupport::ScopedEnv>(name, standInHost()));
    }

    // Until every answer on its way has been handled (see testsupport::settleNetwork): a
    // count read afterwards no longer rises.
    [[nodiscard]] bool settleNetwork() { return testsupport::settleNetwork(); }

    // Signs 张伟 in against the stand-in and enters `corp`, as the login screens do, without
    // fetching the flags (the roads under test do).
    bool signIn(const std::string& corp = "1001", const std::string& phone = kZhangPhone,
        const std::string& password = kZhangPassword)
    {
        bool done = false, ok = false;
        JTPlatformManager::loginWithUsername(
            phone, password,
            [&](const std::vector<std::shared_ptr<JTCorpInfo>>&) {
                JTPlatformManager::loginCorpWithCorpID(
                    corp, "",
                    [&] {
                        ok = true;
                        done = true;
                    },
                    [&](const JTError&) { done = true; });
            },
            [&](const JTError&) { done = true; });
        return wait([&] { return done; }) && ok;
    }

    // Logs the IM library in as the signed-in user in his corp, as the conversation list does.
    bool imLogin()
    {
        bool done = false, ok = false;
        auto common = NRIMCommon::defaultManager();
        common->onCreateAppkey(kImKey);
        std::string user = JTUserInfoManager::shareInstance()->getUID() + "_"
            + JTProfile::shareInstance()->getCorpID().value_or("");
        common->loginWithUserName(
            user, kImPassword,
            [&] {
                ok = true;
                done = true;
            },
            [&](NRIMError) { done = true; });
        // The client may finish its login a moment before the server counts the stream.
        return wait([&] { return done; }) && ok
            && wait([&] { return imServer().isOnline(imNode()); });
    }

    [[nodiscard]] static std::string imNode()
    {
        return JTUserInfoManager::shareInstance()->getUID() + "_"
            + JTProfile::shareInstance()->getCorpID().value_or("") + "#" + kImKey;
    }

    // The main tab bar the window shows: the main screens of the drawer at the root.
    [[nodiscard]] std::shared_ptr<RXMainTabBarVC> shownTabBar() const
    {
        if (!std::dynamic_pointer_cast<TYDrawerSliderVC>(window->rootViewController()))
            return nullptr;
        return std::dynamic_pointer_cast<RXMainTabBarVC>(TYDrawerSliderVC::mainVC());
    }

    // The navigation controller of the tab the shown main screens have selected, and its top.
    [[nodiscard]] std::shared_ptr<ui::NavigationController> selectedNav() const
    {
        auto tabs = shownTabBar();
        return tabs
            ? std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController())
            : nullptr;
    }
    template <class T = ui::ViewController> [[nodiscard]] std::shared_ptr<T> top() const
    {
        auto nav = selectedNav();
        return nav ? std::dynamic_pointer_cast<T>(nav->topViewController()) : nullptr;
    }

    [[nodiscard]] bool received(const std::string& fragment) const
    {
        for (const auto& r : server_->recordedRequests()) {
            if ((r.method + " " + r.path).find(fragment) != std::string::npos)
                return true;
        }
        return false;
    }

    [[nodiscard]] static std::string toast()
    {
        auto label = Alert::labelView();
        return label && !Alert::animationView() ? label->text() : "";
    }

    testsupport::TempHome home_;
    std::unique_ptr<platformserver::PlatformServer> server_;
    std::shared_ptr<AppRouter> router;
    std::vector<PXInvitorModel> offered;
    bool layOutWhileSettling = false;

private:
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> standInHosts_;
};

}  // namespace shelltest
