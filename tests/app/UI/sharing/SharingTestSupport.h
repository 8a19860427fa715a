// The share pages driven as a user would: a headless window on the TestClock, a throw-away home,
// a fresh stand-in platform server on loopback that the request layer and every sharing host
// point at (dummy chat-app secret), and fresh device stand-ins. 张伟 (10001) signs in to corp
// 1001. Waits end on what the test expects and fail when it does not come.
#pragma once

#include "app/UI/sharing/CardAddress.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/Alert.h"
#include "app/service/JTPlatformManager.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Settle.h"
#include "tests/support/TempHome.h"
#include "testservers/common/QrDecoder.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/device/Analytics.h"
#include "platform/device/Pasteboard.h"
#include "platform/device/ShareSdk.h"
#include "platform/device/SmsComposer.h"
#include "platform/device/WeChatSdk.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sharingtest {

inline const char* kZhangPhone = "13800000001";
inline const char* kZhangPassword = "zhangwei-pass1";
inline const char* kSecret = "0123456789abcdef0123456789abcdef";

class SharingTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        std::string error;
        server_ = servicetest::startStandInPlatform(error);
        ASSERT_TRUE(server_) << error;
        servicetest::startSignedOut();
        const std::string host = "127.0.0.1:" + std::to_string(server_->port());
        for (const char* name : { "ORBALT_PRODUCTSITEHOST", "ORBALT_CARDPAGEHOST",
                 "ORBALT_DOWNLOADSITEHOST", "ORBALT_IMAGESERVERHOST", "ORBALT_SHORTLINKHOST" })
            env_.push_back(std::make_unique<testsupport::ScopedEnv>(name, host));
        env_.push_back(std::make_unique<testsupport::ScopedEnv>("ORBALT_WECHATAPPSECRET", kSecret));
        site = "http://" + host;
        // Makes the tests independent of the machine's real network; a test that goes offline sets
        // its own status, and TearDown lifts the override.
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        device::Analytics::resetShared();
        device::WeChatSdk::resetShared();
        device::ShareSdk::resetShared();
        device::SmsComposer::resetShared();
        device::Pasteboard::resetGeneral();
    }
    // The order matters: the screens go first, then requests still under way are settled while the
    // server can answer them, and only after that does it stop. The variables are restored last,
    // so nothing can turn to the real hosts in between.
    void TearDown() override
    {
        Alert::dismissLoadingView();
        // Repeats because another alert may become current when one is dismissed.
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        nav.reset();
        (void)testsupport::settleNetwork();
        UiTest::TearDown();
        foundation::Reachability::setStatusOverride(std::nullopt);
        device::Analytics::resetShared();
        device::ShareSdk::resetShared();
        device::WeChatSdk::resetShared();
        device::SmsComposer::resetShared();
        device::Pasteboard::resetGeneral();
        servicetest::endSignedOut();
        server_->stop();
        env_.clear();
    }

    // Runs the main loop until the condition holds or the limit of 30 is reached. It records the
    // failure itself and also returns false, so callers wrap it in ASSERT_TRUE when going on would
    // make no sense.
    static bool wait(const std::function<bool()>& done)
    {
        bool ok = foundation::RunLoop::main().runUntil(done, 30);
        EXPECT_TRUE(ok) << "the awaited state did not come";
        return ok;
    }

    // Two steps that depend on each other: the user logs in, then enters the corp. The failure
    // callbacks set `done` too, so a refused login ends the wait at once with its own message and
    // doesn't run into the limit.
    void signIn(const std::string& corp = "1001")
    {
        bool done = false;
        JTPlatformManager::loginWithUsername(
            kZhangPhone, kZhangPassword, [&](const auto&) { done = true; },
            [&](const JTError& e) {
                ADD_FAILURE() << "login failed: " << e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
        // Cleared for the second step; left true, the next wait would end before the corp login
        // had answered.
        done = false;
        JTPlatformManager::loginCorpWithCorpID(
            corp, "", [&] { done = true; },
            [&](const JTError& e) {
                ADD_FAILURE() << "corp login failed: " << e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
    }
    // Call it after `signIn`, because the corp is taken from the profile; without one the ID "0"
    // is sent.
    void syncContacts()
    {
        bool done = false;
        JTPlatformManager::getCorpContactsOnlineWithCorpID(
            JTProfile::shareInstance()->getCorpID().value_or("0"), [&] { done = true; },
            [&](const JTError& e) {
                ADD_FAILURE() << "sync failed: " << e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
    }

    // Puts the screen in a new navigation controller, so each call replaces the page shown before.
    // Time passes for the screen to appear, and the layout is forced so that frames can be read
    // straight away.
    void open(const std::shared_ptr<ui::ViewController>& screen)
    {
        nav = ui::NavigationController::create(screen);
        window->setRootViewController(nav);
        clock->runFor(0.5);
        window->layoutIfNeeded();
    }
    // Until every answer on its way has been handled.
    void settleNetwork()
    {
        // Answers come first, then the work they scheduled, then the layout that work may have
        // changed; in another order a check could see a half-updated page.
        EXPECT_TRUE(testsupport::settleNetwork());
        clock->runUntilIdle();
        window->layoutIfNeeded();
    }

    // The label counts as a toast only while no animation is shown beside it, which keeps the
    // loading view's text from being taken for one. An empty string means there is no toast.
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
    [[nodiscard]] static std::string alertMessage()
    {
        auto alert = ui::AlertView::current();
        return alert ? alert->message() : "";
    }
    static void closeAlerts()
    {
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
    }
    // Finds the fragment anywhere in "METHOD path", in the order recorded. A longer fragment
    // narrows the match: "GET /rizi_za/v1/users/" takes in every user, while adding "10001/avatar"
    // leaves a single one.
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
    // Fetches `url` with a plain GET (no redirects followed); the status, 0 for none.
    long fetchStatus(const std::string& url, std::string* location = nullptr)
    {
        foundation::HttpRequest request;
        request.url = url;
        request.followRedirects = false;
        std::optional<foundation::HttpResult> result;
        foundation::HttpClient::shared().send(
            request, [&](foundation::HttpResult r) { result = std::move(r); });
        // A result may come without a response, for instance when the connection fails; that and a
        // wait that ran out both give 0.
        if (!wait([&] { return result.has_value(); }) || !result->response)
            return 0;
        if (location)
            *location = result->response->header("Location").value_or("");
        return result->response->status;
    }

    testsupport::TempHome home_;
    std::unique_ptr<platformserver::PlatformServer> server_;
    // Tests may add overrides of their own; they last until TearDown clears the list.
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> env_;
    std::shared_ptr<ui::NavigationController> nav;
    std::string site;  // "http://127.0.0.1:<port>"
};

// What a QR image reads back as: the texts zbar finds, dark modules on white.
inline std::vector<std::string> readQr(const ui::Image& image)
{
    // One byte per pixel with no padding between rows, which is why the width is also passed as
    // the row length at the end.
    std::vector<std::uint8_t> grey(
        static_cast<std::size_t>(image.pixelWidth()) * image.pixelHeight());
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) {
            std::uint32_t p;
            // Rows are found through the stride, as they may be longer than their pixels; copying
            // the four bytes avoids reading them through a pointer of another type.
            std::memcpy(&p, image.pixels() + y * image.stride() + x * 4, 4);
            // Only the top byte, the opacity, decides: 0xFF000000 becomes 0 (dark) and 0x00000000
            // becomes 255 (white). The light modules must therefore be transparent, because an
            // opaque white pixel would count as dark.
            grey[static_cast<std::size_t>(y) * image.pixelWidth() + x] = (p >> 24) ? 0 : 255;
        }
    return testservers::decodeQrGray(
        grey.data(), image.pixelWidth(), image.pixelHeight(), image.pixelWidth());
}

}  // namespace sharingtest
