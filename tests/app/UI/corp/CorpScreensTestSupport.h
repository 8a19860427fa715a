// The corp screens driven as a user would: a headless window on the TestClock, a throw-away
// home, the signed-in state released on the way in and out, and a fresh stand-in platform
// server on loopback that the request layer points at. Server answers arrive on the main run
// loop; waits end on what the test expects and fail when it does not come.
#pragma once

#include "app/account/JTAccountNotifications.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformAPI.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/ApiClient.h"
#include "tests/support/Settle.h"
#include "tests/support/TempHome.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corpuitest {

inline const char* kZhangPhone = "13800000001";  // 10001, admin of 1001 (last used), member of 1002
inline const char* kZhangPassword = "zhangwei-pass1";
inline const char* kLiPhone = "13800000002";  // 10002, member of 1001
inline const char* kLiPassword = "lina-pass2";
inline const char* kZhaoPhone = "13800000006";  // 10006, in no corp
inline const char* kZhaoPassword = "zhaolei-pass6";

class CorpScreensTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        std::string error;
        server_ = servicetest::startStandInPlatform(error);
        ASSERT_TRUE(server_) << error;
        servicetest::startSignedOut();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        device::Analytics::resetShared();
        auto& center = foundation::NotificationCenter::defaultCenter();
        center.addObserver(this, kZIDChangeCorpSuccessNtf,
            [this](const foundation::Notification&) { ++changeCorpPosts; });
        center.addObserver(this, kJTTokenExpiredNotification,
            [this](const foundation::Notification&) { ++logoutPosts; });
    }
    void TearDown() override
    {
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        Alert::dismissLoadingView();
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        nav.reset();
        UiTest::TearDown();
        foundation::Reachability::setStatusOverride(std::nullopt);
        device::Analytics::resetShared();
        servicetest::endSignedOut();
        server_->stop();
    }

    // Runs the main loop until `done` (false, with a failure, after 30 s of real time).
    static bool wait(const std::function<bool()>& done)
    {
        bool ok = foundation::RunLoop::main().runUntil(done, 30);
        EXPECT_TRUE(ok) << "the awaited state did not come";
        return ok;
    }
    // Until no loading box is up any more and the main queue is drained.
    bool waitForLoading()
    {
        return wait([] { return !Alert::isAlertViewShowing() || toast() != ""; });
    }

    // Signs in through the service layer and enters `corp` ("" enters none). A failure is
    // fatal: call it under ASSERT_NO_FATAL_FAILURE, since a test that goes on with nobody
    // signed in reaches stores and records that are not there.
    void signIn(const std::string& phone, const std::string& password, const std::string& corp)
    {
        std::string failed;
        bool done = false;
        JTPlatformManager::loginWithUsername(
            phone, password, [&](const auto&) { done = true; },
            [&](const JTError& e) {
                failed = e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
        ASSERT_EQ(failed, "") << "login failed";
        if (corp.empty())
            return;
        done = false;
        JTPlatformManager::loginCorpWithCorpID(
            corp, "", [&] { done = true; },
            [&](const JTError& e) {
                failed = e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
        ASSERT_EQ(failed, "") << "corp login failed";
    }
    // Downloads the current corp's contacts into the store; fatal as signIn.
    void syncContacts()
    {
        std::string failed;
        bool done = false;
        JTPlatformManager::getCorpContactsOnlineWithCorpID(
            JTProfile::shareInstance()->getCorpID().value_or("0"), [&] { done = true; },
            [&](const JTError& e) {
                failed = e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
        ASSERT_EQ(failed, "") << "sync failed";
    }
    // Another user acting on the server directly.
    [[nodiscard]] platformserver::test::ApiClient other(
        const std::string& phone, const std::string& password) const
    {
        return platformserver::test::signedInClient(server_->port(), phone, password);
    }

    // Puts `screen` at the root of a navigation controller in the window and lets it settle.
    void open(const std::shared_ptr<ui::ViewController>& screen)
    {
        nav = ui::NavigationController::create(screen);
        window->setRootViewController(nav);
        clock->runFor(0.5);
        window->layoutIfNeeded();
    }
    void settle()
    {
        clock->runFor(0.5);
        window->layoutIfNeeded();
    }
    // Until every answer on its way has been handled (see testsupport::settleNetwork): a
    // count read afterwards no longer rises.
    [[nodiscard]] bool settleNetwork()
    {
        bool settled = testsupport::settleNetwork();
        window->layoutIfNeeded();
        return settled;
    }

    [[nodiscard]] static std::string toast()
    {
        auto label = Alert::labelView();
        return label && !Alert::animationView() ? label->text() : "";
    }
    [[nodiscard]] static std::string alertTitle()
    {
        auto alert = ui::AlertView::current();
        return alert ? alert->title() : "";
    }
    [[nodiscard]] std::shared_ptr<ui::ViewController> top() const
    {
        return nav ? nav->topViewController() : nullptr;
    }
    [[nodiscard]] static std::vector<std::string> events()
    {
        std::vector<std::string> names;
        for (const auto& e : device::Analytics::shared()->events())
            names.push_back(e.name);
        return names;
    }
    // How many requests the server received whose "METHOD path" contains `fragment`.
    [[nodiscard]] int received(const std::string& fragment) const
    {
        int n = 0;
        for (const auto& r : server_->recordedRequests()) {
            if ((r.method + " " + r.path).find(fragment) != std::string::npos)
                ++n;
        }
        return n;
    }
    [[nodiscard]] std::vector<platformserver::RecordedRequest> requests(
        const std::string& fragment) const
    {
        std::vector<platformserver::RecordedRequest> out;
        for (const auto& r : server_->recordedRequests()) {
            if ((r.method + " " + r.path).find(fragment) != std::string::npos)
                out.push_back(r);
        }
        return out;
    }
    [[nodiscard]] static std::string currentCorp()
    {
        return JTProfile::shareInstance()->getCorpID().value_or("0");
    }

    testsupport::TempHome home_;
    std::unique_ptr<platformserver::PlatformServer> server_;
    std::shared_ptr<ui::NavigationController> nav;
    int changeCorpPosts = 0;
    int logoutPosts = 0;
};

}  // namespace corpuitest
