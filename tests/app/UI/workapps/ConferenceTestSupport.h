// The conference screens driven as a user would: a headless window on the TestClock, a
// throw-away home, and the stand-in platform server on loopback, signed in as 10001 (张伟,
// 13800000001) in corp 1001 with the corp's contacts. Helpers find the presented picker and
// answer it, read the toast, press alert buttons and pick recorded requests.
#pragma once

#include "app/UI/contacts/PXContactPickState.h"
#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/contacts/PXContactUIModel.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTCredentialStore.h"
#include "app/api/models/JTModels.h"
#include "app/common/Alert.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/Settle.h"
#include "tests/support/TempHome.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace conferencetest {

// Gives conference tests a fixture that owns the server, the temporary home and the navigation
// controller. A test normally calls signIn first, then open with its screen, then acts through
// press or answerPicker and checks toast or requests. Two kinds of waiting are kept apart: settle
// moves the test clock for animations and timers, while wait and settleNetwork let real answers
// arrive. Callbacks from the server run on the main run loop, so a test that does not wait will
// not see their results.
inline const char* kZhangPhone = "13800000001";

// The test's picks come with their records made.
class MadeRecords : public PXContactPickState::RecordMaker {
public:
    // Nothing to make: answerPicker fills in both the person and the entry of a pick before adding
    // it.
    void makeRecords(std::span<PXContactPickState::Pick* const>) const override { }
};

class ConferenceUiTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        std::string error;
        server_ = servicetest::startStandInPlatform(error);
        // A fatal failure here leaves server_ null and skips the rest of SetUp, which is why
        // TearDown checks the pointer before stopping it.
        ASSERT_TRUE(server_) << error;
        servicetest::startSignedOut();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
    }
    void TearDown() override
    {
        Alert::dismissLoadingView();
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        // The fixture's hold on the screens is dropped before the base class tears down its
        // window.
        nav.reset();
        UiTest::TearDown();
        (void)foundation::DispatchQueue::waitForBackgroundIdle(10);
        foundation::Reachability::setStatusOverride(std::nullopt);
        servicetest::endSignedOut();
        // The server stops last, after background work has had its chance to finish, so requests
        // still under way have something to talk to.
        if (server_)
            server_->stop();
    }

    // 10001 into 1001 with its contacts; no conference counts as running.
    void signIn()
    {
        bool done = false;
        auto fail = [&](const JTError& e) {
            ADD_FAILURE() << e.displayText();
            done = true;
        };
        // Three requests run in a chain, each started from the success callback of the one before:
        // user login, corp login, contacts. Only the last success or any failure sets done, so the
        // wait below covers the whole chain.
        JTPlatformManager::loginWithUsername(
            kZhangPhone, "zhangwei-pass1",
            [&](const std::vector<std::shared_ptr<JTCorpInfo>>&) {
                JTPlatformManager::loginCorpWithCorpID(
                    "1001", "",
                    [&] {
                        JTPlatformManager::getCorpContactsOnlineWithCorpID(
                            "1001", [&] { done = true; }, fail);
                    },
                    fail);
            },
            fail);
        ASSERT_TRUE(wait([&] { return done; }));
        JTProfile::shareInstance()->setTeleconferenceStatus(std::string("conferenceOutTag"));
        // Forgets the login traffic, so requests() in a test returns only what came after signing
        // in.
        server_->clearRecordedRequests();
    }

    void open(const std::shared_ptr<ui::ViewController>& screen)
    {
        nav = ui::NavigationController::create(screen);
        window->setRootViewController(nav);
        settle();
    }
    void settle(double seconds = 0.5)
    {
        // Layout comes after the clock has run, so frames reflect whatever the timers and
        // animations changed.
        clock->runFor(seconds);
        window->layoutIfNeeded();
    }
    // Every answer on its way handled, with the virtual clock standing still.
    void settleNetwork()
    {
        ASSERT_TRUE(testsupport::settleNetwork());
        window->layoutIfNeeded();
    }
    static bool wait(const std::function<bool()>& done)
    {
        return foundation::RunLoop::main().runUntil(done, 30);
    }
    [[nodiscard]] static std::string toast()
    {
        auto label = Alert::labelView();
        // The label counts as a toast only while no animation view is up; with one showing, the
        // loading view is on screen and the result is "".
        return label && !Alert::animationView() ? label->text() : "";
    }
    [[nodiscard]] static bool loadingShown() { return Alert::animationView() != nullptr; }
    // Presses the button titled `title` on the alert on top; false when there is none.
    static bool press(const std::string& title)
    {
        auto alert = ui::AlertView::current();
        if (!alert)
            return false;
        for (long i = 0; i < alert->numberOfButtons(); ++i) {
            // The first button with an exactly equal title wins. An alert without such a button
            // stays up and gives false as well.
            if (alert->buttonTitleAtIndex(i) == title) {
                alert->dismissWithClickedButtonIndex(i);
                return true;
            }
        }
        return false;
    }
    [[nodiscard]] std::vector<platformserver::RecordedRequest> requests(
        const std::string& method, const std::string& pathPart) const
    {
        std::vector<platformserver::RecordedRequest> out;
        for (const auto& r : server_->recordedRequests()) {
            // The path is matched by substring, so a short pathPart can pick up several endpoints;
            // the method must be equal. Results keep the recorded order.
            if (r.method == method && r.path.find(pathPart) != std::string::npos)
                out.push_back(r);
        }
        return out;
    }
    static std::string field(const platformserver::RecordedRequest& r, const std::string& key)
    {
        // Form fields are searched before query fields, so a key in both yields the form value. A
        // missing key gives "<absent>", which keeps it apart from a field sent empty.
        for (const auto& [k, v] : r.formFields)
            if (k == key)
                return v;
        for (const auto& [k, v] : r.queryFields)
            if (k == key)
                return v;
        return "<absent>";
    }

    // The picker presented over `presenter`, answered with the colleagues of `phones`; false
    // when no picker is up or it refused to finish.
    bool answerPicker(ui::ViewController& presenter, const std::vector<std::string>& phones)
    {
        auto pickerNav = std::dynamic_pointer_cast<ui::NavigationController>(
            presenter.presentedViewController());
        // The picker's root is the first controller of its stack, so it is found even when the
        // user has gone deeper into a list.
        auto root = pickerNav
            ? std::dynamic_pointer_cast<PXContactRootVC>(pickerNav->viewControllers().front())
            : nullptr;
        if (!root || !root->pickState())
            return false;
        auto store = JTContactsDatabase::create();
        for (const auto& phone : phones) {
            auto contact = store ? store->getLocalContacterWithPhoneNum(phone) : nullptr;
            if (!contact) {
                // Someone from another list (a related corp, the phone book).
                contact = std::make_shared<JTContacter>();
                // For example, 13800000009 becomes id "p13800000009" with the name "访客09". The
                // phone must have at least two characters, or substr throws.
                contact->contacterID = "p" + phone;
                contact->name = "访客" + phone.substr(phone.size() - 2);
                contact->phone = phone;
            }
            PXContactPickState::Pick pick;
            pick.contacterID = contact->contacterID;
            pick.name = contact->name;
            pick.phone = contact->phone;
            pick.visible = true;
            pick.person = PXContactUIModel::modelWithJTContacter(*contact);
            // The pick shares the contact object itself, next to the UI model built from it.
            pick.entry = contact;
            root->pickState()->add(std::move(pick), std::make_shared<MadeRecords>());
        }
        return root->pickState()->finish();
    }
    [[nodiscard]] std::shared_ptr<ui::ViewController> top() const
    {
        return nav ? nav->topViewController() : nullptr;
    }
    // Creates an instant conference of 10001 with 10002 and 10003 on the server; its id.
    std::string serverConference(const std::string& type = "0", const std::string& start = "")
    {
        foundation::Dictionary p;
        // The members travel as one string holding a JSON array, not as a nested array value.
        p.set("members",
            foundation::Value(
                std::string(R"([{"name":"张伟","phone":"13800000001","email":"","sms":""},)")
                + R"({"name":"李娜","phone":"13800000002","email":"","sms":""},)"
                + R"({"name":"王强","phone":"13800000003","email":"","sms":""}])"));
        p.set("name", foundation::Value("周会"));
        p.set("type", foundation::Value(type));
        p.set("length", foundation::Value("3600000"));
        p.set("start_time", foundation::Value(start.empty() ? "1800000000000" : start));
        std::string id;
        bool done = false;
        JTPlatformManager::createTeleconference(
            p,
            [&](const std::string& body) {
                id = foundation::Json::parse(body)["conf_id"].string();
                done = true;
            },
            [&](const JTError& e) {
                ADD_FAILURE() << e.displayText();
                done = true;
            });
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. After a failure the id comes back empty, so callers should not take it for
        // granted.
        EXPECT_TRUE(wait([&] { return done; }));
        return id;
    }

    testsupport::TempHome home_;
    std::unique_ptr<platformserver::PlatformServer> server_;
    std::shared_ptr<ui::NavigationController> nav;
};

}  // namespace conferencetest
