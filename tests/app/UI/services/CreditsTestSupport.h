// The credits pages driven as a user would: a headless window on the TestClock, the signed-in
// user 10001 of corp 1001 against a fresh stand-in platform server on loopback, device time
// zone UTC+8. Waits end on what the test expects and fail when it does not come.
#pragma once

#include "app/UI/services/JTCreditsSource.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformAPI.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/Settle.h"
#include "tests/support/TempHome.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace creditsuitest {

inline const char* kZhangPhone = "13800000001";  // 10001, in corp 1001, 20 credits in the seed
inline const char* kZhangPassword = "zhangwei-pass1";

class CreditsScreensTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        zoneBefore_ = foundation::TimeZone::current();
        ASSERT_TRUE(foundation::TimeZone::setCurrent("Asia/Shanghai"));
        std::string error;
        server_ = servicetest::startStandInPlatform(error);
        ASSERT_TRUE(server_) << error;
        servicetest::startSignedOut();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        device::Analytics::resetShared();
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, kUpdateSignRecordNtf, [this](const foundation::Notification& note) {
                if (auto record = signRecordOf(note))
                    posted.push_back(*record);
            });
        signIn();
    }
    void TearDown() override
    {
        // Answers still on their way belong to this test, not to the next one's observers.
        (void)testsupport::settleNetwork(10);
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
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
        (void)foundation::TimeZone::setCurrent(zoneBefore_);
    }

    // Runs the main loop until `done` (false, with a failure, after 30 s of real time).
    static bool wait(const std::function<bool()>& done)
    {
        bool ok = foundation::RunLoop::main().runUntil(done, 30);
        EXPECT_TRUE(ok) << "the awaited state did not come";
        return ok;
    }
    void signIn()
    {
        bool done = false;
        JTPlatformManager::loginWithUsername(
            kZhangPhone, kZhangPassword, [&](const auto&) { done = true; },
            [&](const JTError& e) {
                ADD_FAILURE() << "login failed: " << e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
        done = false;
        JTPlatformManager::loginCorpWithCorpID(
            "1001", "", [&] { done = true; },
            [&](const JTError& e) {
                ADD_FAILURE() << "corp login failed: " << e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
        server_->clearRecordedRequests();
    }

    // Puts `screen` at the root of a navigation controller in the window and lets it settle.
    void open(const std::shared_ptr<ui::ViewController>& screen)
    {
        nav = ui::NavigationController::create(screen);
        window->setRootViewController(nav);
        settle();
    }
    void settle()
    {
        clock->runFor(0.5);
        window->layoutIfNeeded();
    }
    // Until every answer on its way has been handled: a count read afterwards no longer rises.
    bool settleNetwork()
    {
        bool settled = testsupport::settleNetwork();
        window->layoutIfNeeded();
        return settled;
    }
    // Waits for `fragment`'s requests to reach `count`, then for the answers to be handled.
    bool awaitRequests(const std::string& fragment, int count)
    {
        bool ok = wait([&] { return received(fragment) >= count; });
        return settleNetwork() && ok;
    }
    void tap(ui::View& view)
    {
        ASSERT_TRUE(ui::drive::tap(view));
        window->layoutIfNeeded();
    }

    void tapRow(ui::TableView& table, long row)
    {
        auto cell = table.cellForRowAtIndexPath({ 0, row });
        ASSERT_TRUE(cell) << "row " << row << " is not on screen";
        ASSERT_TRUE(ui::drive::tap(*cell));
        window->layoutIfNeeded();
    }

    [[nodiscard]] static std::string toast()
    {
        auto label = Alert::labelView();
        return label && !Alert::animationView() ? label->text() : "";
    }
    // Waits for a toast, reads it and lets it go.
    std::string awaitToast()
    {
        wait([] { return toast() != ""; });
        std::string shown = toast();
        clock->runFor(1.5);
        window->layoutIfNeeded();
        return shown;
    }
    [[nodiscard]] static std::string alertMessage()
    {
        auto alert = ui::AlertView::current();
        return alert ? alert->message() : "";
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
        return static_cast<int>(requests(fragment).size());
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

    testsupport::TempHome home_;
    std::unique_ptr<platformserver::PlatformServer> server_;
    std::shared_ptr<ui::NavigationController> nav;
    std::vector<PXSignRecordModel> posted;  // every updateSignRecordNtf's record
    std::string zoneBefore_;
};

}  // namespace creditsuitest
