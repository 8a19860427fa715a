// The login screens driven as a user would: a headless window on the TestClock, a throw-away
// home, the signed-in state released on the way in and out, and a fresh stand-in platform
// server on loopback that the request layer points at. Server answers arrive on the main run
// loop; waits end on what the test expects and fail when it does not come.
#pragma once

#include "app/UI/account/JTCorpChooser.h"
#include "app/account/JTAccountNotifications.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTCredentialStore.h"
#include "app/api/JTPlatformAPI.h"
#include "app/common/Alert.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/Settle.h"
#include "tests/support/TempHome.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/device/AddressBook.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace accountuitest {

inline const char* kZhangPhone = "13800000001";  // 10001, admin of 1001 (last used), member of 1002
inline const char* kZhangPassword = "zhangwei-pass1";
inline const char* kZhaoPhone = "13800000006";  // 10006, in no corp
inline const char* kZhaoPassword = "zhaolei-pass6";

// Records the corps it is handed and enters the default choice through the real service, or
// fails with a set error; a hook runs between the entry and the callback.
class RecordingChooser : public JTCorpChooser {
public:
    void processWithCorpArray(const std::vector<std::shared_ptr<JTCorpInfo>>& corps,
        Entered entered, Failed failed) override
    {
        offered.push_back(corps);
        if (failWith) {
            failed(*failWith);
            return;
        }
        JTCorpChooser::processWithCorpArray(
            corps,
            [this, entered] {
                if (afterEntry)
                    afterEntry();
                entered();
            },
            failed);
    }
    std::shared_ptr<ui::ViewController> makeJoinCorpScreen(const RecommendList& matches) override
    {
        joinOffers.push_back(matches);
        auto screen = std::make_shared<ui::ViewController>();
        screen->setTitle("join");
        return screen;
    }
    std::shared_ptr<ui::ViewController> makeCreateCorpScreen() override
    {
        auto screen = std::make_shared<ui::ViewController>();
        screen->setTitle("create");
        return screen;
    }

    std::vector<std::vector<std::shared_ptr<JTCorpInfo>>> offered;
    std::vector<RecommendList> joinOffers;
    std::optional<JTError> failWith;
    std::function<void()> afterEntry;
};

class LoginScreensTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        std::string error;
        server_ = servicetest::startStandInPlatform(error);
        ASSERT_TRUE(server_) << error;
        servicetest::startSignedOut();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        chooser = std::make_shared<RecordingChooser>();
        JTCorpChooser::install(chooser);
        loginPosts = 0;
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, kZIDLoginSuccessNtf, [this](const foundation::Notification&) { ++loginPosts; });
    }
    void TearDown() override
    {
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        Alert::dismissLoadingView();
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        nav.reset();
        UiTest::TearDown();
        JTCorpChooser::install(nullptr);
        foundation::Reachability::setStatusOverride(std::nullopt);
        servicetest::endSignedOut();
        server_->stop();
    }

    // Puts `screen` at the root of a navigation controller in the window and lets it settle.
    void open(const std::shared_ptr<ui::ViewController>& screen)
    {
        nav = ui::NavigationController::create(screen);
        window->setRootViewController(nav);
        clock->runFor(0.5);
        window->layoutIfNeeded();
    }

    // Runs the main loop until `done` (false, with a failure, after 30 s of real time).
    static bool wait(const std::function<bool()>& done)
    {
        return foundation::RunLoop::main().runUntil(done, 30);
    }
    // Until every answer on its way has been handled (see testsupport::settleNetwork): a
    // count read afterwards no longer rises.
    [[nodiscard]] bool settleNetwork()
    {
        bool settled = testsupport::settleNetwork();
        window->layoutIfNeeded();
        return settled;
    }
    // Until the login posts its success or a box, toast or alert answers, and the answers on
    // their way have been handled.
    bool waitForOutcome()
    {
        return wait([this] {
            return loginPosts > 0 || ui::AlertView::current() || toast() != ""
                || !Alert::isAlertViewShowing();
        }) && settleNetwork();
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

    // The paths the server received, in order, without the leading API prefix.
    [[nodiscard]] std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (const auto& r : server_->recordedRequests())
            out.push_back(r.method + " " + r.path);
        return out;
    }
    [[nodiscard]] bool received(const std::string& fragment) const
    {
        for (const auto& p : paths()) {
            if (p.find(fragment) != std::string::npos)
                return true;
        }
        return false;
    }

    testsupport::TempHome home_;
    std::unique_ptr<platformserver::PlatformServer> server_;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<RecordingChooser> chooser;
    int loginPosts = 0;
};

}  // namespace accountuitest
