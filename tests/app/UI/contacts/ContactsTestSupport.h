// The contacts screens driven as a user would: a headless window on the TestClock, a throw-away
// home, and the stand-in platform server on loopback, signed in as 10001 in corp 1001 with the
// corp's contacts and the related corp 1002 downloaded through the service layer. Waits end on
// what the test expects and fail when it does not come.
#pragma once

#include "app/UI/contacts/PXContactManager.h"
#include "app/UI/contacts/PXContactsScreens.h"
#include "app/UI/contacts/PXLocalContactStore.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/service/JTPlatformManager.h"
#include "app/common/Alert.h"
#include "app/contacts/JTContactsDatabase.h"
#include "tests/app/api/service/StandInPlatform.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/Settle.h"
#include "tests/support/TempHome.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/device/AddressBook.h"
#include "platform/device/Analytics.h"
#include "platform/device/UrlOpener.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace contactsuitest {

inline const char* kZhangPhone = "13800000001";  // 10001: 1001 (root department), 1002 member
inline const char* kZhangPassword = "zhangwei-pass1";

// Every flag the contacts tab reads, on unless listed in `off`.
inline void setFlags(const std::vector<std::string>& off = {}, bool stored = true)
{
    auto profile = JTProfile::shareInstance();
    // With stored false the saved set is empty and `off` is ignored. That differs from switching
    // flags off, where each name is present with the value false.
    if (!stored) {
        profile->setFunctionsPermission({});
        return;
    }
    foundation::Dictionary flags;
    for (const char* flag : { "message", "corp_contact", "personal_contact", "card" }) {
        // setFlags({"card"}) stores false for card and true for the other three.
        bool on = std::find(off.begin(), off.end(), flag) == off.end();
        flags.set(flag, foundation::Value(on));
    }
    profile->setFunctionsPermission(flags);
}

// Base fixture for the contacts screens. SetUp leaves the app signed out with the server running;
// a test then usually calls signIn() and open(). Two kinds of time are in play: settle() moves the
// test clock for animations and timers, while wait() runs the main loop until real answers from
// the server come in.
class ContactsUiTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        std::string error;
        // On failure the pointer is null and the reason is in `error`. The assertion then leaves
        // SetUp, but TearDown still runs, which is why it tests the pointer before stopping the
        // server.
        server_ = servicetest::startStandInPlatform(error);
        ASSERT_TRUE(server_) << error;
        servicetest::startSignedOut();
        // Fixes the network state so that results don't depend on the machine running the tests.
        // TearDown lifts the override with nullopt.
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        // These objects live as long as the process. Dropping them here keeps the opened addresses
        // and cached contacts of one test out of the next.
        device::UrlOpener::resetShared();
        device::Analytics::resetShared();
        PXContactManager::releaseShareManager();
        PXLocalContactStore::releaseShareStore();
        // An empty set removes factories installed earlier. TearDown does the same, because a
        // test's factories may refer to its local variables, such as a page counter.
        PXContactsScreens::install({});
    }
    void TearDown() override
    {
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        Alert::dismissLoadingView();
        // Closing one alert can bring up another, so this repeats until none is current.
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        // Gives up the fixture's hold on the screens before the base class takes the window down.
        nav.reset();
        UiTest::TearDown();
        (void)foundation::DispatchQueue::waitForBackgroundIdle(10);
        // Shared objects are released only after the wait above, which gives background work up to
        // ten seconds to finish with them.
        PXContactsScreens::install({});
        PXContactManager::releaseShareManager();
        PXLocalContactStore::releaseShareStore();
        foundation::Reachability::setStatusOverride(std::nullopt);
        servicetest::endSignedOut();
        if (server_)
            server_->stop();
    }

    // Signs 10001 in to 1001 with its contacts, downloads the related corp 1002 and records it
    // as downloaded, and grants every flag.
    void signIn()
    {
        bool done = false;
        // A failure at any step is reported and also sets `done`, so the wait below ends straight
        // away and the cause is in the test output.
        auto fail = [&](const JTError& e) {
            ADD_FAILURE() << e.displayText();
            done = true;
        };
        // Each call starts in the success callback of the one before: log in, enter corp 1001,
        // fetch its contacts, then fetch those of 1002. The later steps rely on the session made
        // by the earlier ones, so they can't be started side by side.
        JTPlatformManager::loginWithUsername(
            kZhangPhone, kZhangPassword,
            [&](const std::vector<std::shared_ptr<JTCorpInfo>>&) {
                JTPlatformManager::loginCorpWithCorpID(
                    "1001", "",
                    [&] {
                        JTPlatformManager::getCorpContactsOnlineWithCorpID(
                            "1001",
                            [&] {
                                JTPlatformManager::getRelateCorpContactsWithCorpID(
                                    "1001", "1002", false, [&] { done = true; }, fail);
                            },
                            fail);
                    },
                    fail);
            },
            fail);
        ASSERT_TRUE(wait([&] { return done; }));
        auto store = JTContactsDatabase::create();
        ASSERT_TRUE(store);
        // The chain fetched the people of 1002; this adds the corp's own row under 1001 and then
        // marks it as downloaded. The id must match the one fetched above.
        PXRelateCorpInfoModel related;
        related.id = 1002;
        related.name = "蓝海贸易有限公司";
        ASSERT_TRUE(store->insertRelateCorpListsWithCorpArr({ related }, "1001"));
        ASSERT_TRUE(store->setRelateCorpIsDownloadStateWithRelateCorpID(1002, true));
        setFlags();
        // Comes last, so that requests() reports only what the test itself causes.
        server_->clearRecordedRequests();
    }

    // Puts `screen` at the root of a navigation controller in the window and lets it settle.
    void open(const std::shared_ptr<ui::ViewController>& screen)
    {
        nav = ui::NavigationController::create(screen);
        window->setRootViewController(nav);
        // Half a second on the test clock lets the opening animations run, and the layout pass
        // then brings the frames up to date for the test to read.
        clock->runFor(0.5);
        window->layoutIfNeeded();
    }
    void settle(double seconds = 0.5)
    {
        // Moves the test clock only. It gives no promise that a server answer has arrived; use
        // wait() or settleNetwork() for that.
        clock->runFor(seconds);
        window->layoutIfNeeded();
    }
    // Until every answer on its way has been handled (see testsupport::settleNetwork).
    [[nodiscard]] bool settleNetwork()
    {
        bool settled = testsupport::settleNetwork();
        // Layout runs even when the network didn't settle. The caller must look at the result.
        window->layoutIfNeeded();
        return settled;
    }

    static bool wait(const std::function<bool()>& done)
    {
        // Runs the main loop instead of sleeping, so callbacks sent to the main thread can be
        // delivered meanwhile. It gives up after 30 seconds and returns false.
        return foundation::RunLoop::main().runUntil(done, 30);
    }
    [[nodiscard]] static std::string toast()
    {
        auto label = Alert::labelView();
        // A label shown together with an animation view belongs to the loading view, so it isn't
        // reported as a toast. No toast gives an empty string.
        return label && !Alert::animationView() ? label->text() : "";
    }
    [[nodiscard]] static std::shared_ptr<ui::AlertView> alert() { return ui::AlertView::current(); }
    [[nodiscard]] std::vector<platformserver::RecordedRequest> requests(
        const std::string& method, const std::string& suffix) const
    {
        std::vector<platformserver::RecordedRequest> out;
        for (const auto& r : server_->recordedRequests()) {
            // Matches the end of the path, so "/10001/all" finds "/rizi_za/v1/bizCard/10001/all".
            // The length test comes first because the sizes are unsigned: a path shorter than the
            // suffix would wrap the subtraction and make compare() throw.
            if (r.method == method && r.path.size() >= suffix.size()
                && r.path.compare(r.path.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(r);
        }
        return out;
    }
    [[nodiscard]] static std::vector<std::string> openedURLs()
    {
        return device::UrlOpener::shared()->openedURLs();
    }

    // Declared before the server and therefore destroyed after it, so the temporary home outlasts
    // the server object.
    testsupport::TempHome home_;
    std::unique_ptr<platformserver::PlatformServer> server_;
    std::shared_ptr<ui::NavigationController> nav;
};

}  // namespace contactsuitest
