// The recommendation pages driven as a user would: a headless window on the TestClock in the
// UTC+8 zone, the signed-in state released on the way in and out, and a fresh stand-in platform
// server on loopback (on a database file, so a test can stop it and start it again on the same
// port with the same records). Server answers arrive on the main run loop; waits end on what
// the test expects and fail when it does not come.
#pragma once

#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/ApiClient.h"
#include "tests/support/LoopbackSocket.h"
#include "tests/support/Settle.h"
#include "tests/support/TempHome.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace recommendtest {

inline const char* kZhangPhone = "13800000001";  // 10001: corps 1001 (related 1002) and 1002
inline const char* kZhangPassword = "zhangwei-pass1";
inline const char* kLiPhone = "13800000002";  // 10002: corp 1001
inline const char* kLiPassword = "lina-pass2";

class RecommendUiTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(foundation::TimeZone::setCurrent("Asia/Shanghai"));
        foundation::UserDefaults::resetStandard();
        ASSERT_TRUE(startServer());
        servicetest::startSignedOut();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        device::Analytics::resetShared();
    }
    void TearDown() override
    {
        Alert::dismissLoadingView();
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        nav.reset();
        UiTest::TearDown();
        foundation::Reachability::setStatusOverride(std::nullopt);
        device::Analytics::resetShared();
        servicetest::endSignedOut();
        if (server_)
            server_->stop();
        foundation::UserDefaults::resetStandard();
        (void)foundation::TimeZone::setCurrent("");
    }

    // A stand-in on the test's database file; `port` 0 picks a free one, from outside the
    // range of outgoing connections' ports, so a restart on it finds it free.
    bool startServer(int port = 0)
    {
        if (port == 0)
            port = testsupport::freePort();
        platformserver::ServerOptions options;
        options.databasePath = (home_.path() / "platform.db").string();
        options.seedPath = ORBALT_SOURCE_DIR "/tests/fixtures/platform/seed.json";
        options.schemaPath = ORBALT_SOURCE_DIR "/resources/wire/models.json";
        options.idleTimeoutMs = 200;
        options.port = port;
        server_ = std::make_unique<platformserver::PlatformServer>(options);
        std::string error;
        if (!server_->start(&error)) {
            ADD_FAILURE() << error;
            return false;
        }
        apitest::pointRequestLayerAt(*server_);
        return true;
    }
    // The stand-in killed: what is on its way gets no answer.
    void killServer()
    {
        port_ = server_->port();
        server_->stop();
    }
    bool restartServer() { return startServer(port_); }

    // Runs the main loop until `done` (false, with a failure, after 30 s of real time).
    static bool wait(const std::function<bool()>& done)
    {
        bool ok = foundation::RunLoop::main().runUntil(done, 30);
        EXPECT_TRUE(ok) << "the awaited state did not come";
        return ok;
    }
    // Signs in through the service layer and enters `corp`, with its contacts in the store.
    void signIn(const std::string& phone = kZhangPhone,
        const std::string& password = kZhangPassword, const std::string& corp = "1001")
    {
        bool done = false;
        JTPlatformManager::loginWithUsername(
            phone, password, [&](const auto&) { done = true; },
            [&](const JTError& e) {
                ADD_FAILURE() << "login failed: " << e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
        done = false;
        JTPlatformManager::loginCorpWithCorpID(
            corp, "", [&] { done = true; },
            [&](const JTError& e) {
                ADD_FAILURE() << "corp login failed: " << e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
        done = false;
        JTPlatformManager::getCorpContactsOnlineWithCorpID(
            corp, [&] { done = true; },
            [&](const JTError& e) {
                ADD_FAILURE() << "sync failed: " << e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
    }
    [[nodiscard]] platformserver::test::ApiClient other(
        const std::string& phone, const std::string& password) const
    {
        return platformserver::test::signedInClient(server_->port(), phone, password);
    }

    void open(const std::shared_ptr<ui::ViewController>& screen)
    {
        nav = ui::NavigationController::create(screen);
        window->setRootViewController(nav);
        settle();
    }
    void settle(double seconds = 0.5)
    {
        clock->runFor(seconds);
        window->layoutIfNeeded();
    }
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
    [[nodiscard]] static std::string loadingText()
    {
        auto label = Alert::labelView();
        return label && Alert::animationView() ? label->text() : "";
    }
    [[nodiscard]] std::shared_ptr<ui::ViewController> top() const
    {
        return nav ? nav->topViewController() : nullptr;
    }
    // The requests whose path contains `fragment`; "METHOD path-fragment" also checks the
    // method.
    [[nodiscard]] std::vector<platformserver::RecordedRequest> requests(
        const std::string& fragment) const
    {
        std::string method, part = fragment;
        if (auto space = fragment.find(' '); space != std::string::npos) {
            method = fragment.substr(0, space);
            part = fragment.substr(space + 1);
        }
        std::vector<platformserver::RecordedRequest> out;
        for (const auto& r : server_->recordedRequests()) {
            if ((method.empty() || r.method == method) && r.path.find(part) != std::string::npos)
                out.push_back(r);
        }
        return out;
    }
    [[nodiscard]] int received(const std::string& fragment) const
    {
        return static_cast<int>(requests(fragment).size());
    }

    // Frames built from design units may differ from the test's product in the last bit.
    static void expectNear(const ui::Rect& a, const ui::Rect& b)
    {
        EXPECT_NEAR(a.origin.x, b.origin.x, 1e-9);
        EXPECT_NEAR(a.origin.y, b.origin.y, 1e-9);
        EXPECT_NEAR(a.size.width, b.size.width, 1e-9);
        EXPECT_NEAR(a.size.height, b.size.height, 1e-9);
    }

    testsupport::TempHome home_;
    std::unique_ptr<platformserver::PlatformServer> server_;
    int port_ = 0;
    std::shared_ptr<ui::NavigationController> nav;
};

}  // namespace recommendtest
