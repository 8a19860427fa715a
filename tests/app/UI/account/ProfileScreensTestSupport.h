// The profile screens driven as a user would, on the login screens' fixture (stand-in server on
// loopback, TestClock, throw-away home), with a sign-in helper and the requests' form fields.
#pragma once

#include "app/common/RXBaseViewController.h"
#include "tests/app/UI/account/LoginScreensTestSupport.h"

#include "platform/foundation/UserDefaults.h"

#include <optional>
#include <string>

namespace accountuitest {

class ProfileScreensTest : public LoginScreensTest {
protected:
    // Signs 张伟 in through the service layer and enters corp 1001 with its contacts.
    void signInZhang()
    {
        bool done = false;
        JTPlatformManager::loginWithUsername(
            kZhangPhone, kZhangPassword,
            [&](const std::vector<std::shared_ptr<JTCorpInfo>>&) {
                JTPlatformManager::loginCorpWithCorpID(
                    "1001", "",
                    [&] {
                        JTPlatformManager::getCorpContactsOnlineWithCorpID(
                            "1001", [&] { done = true; },
                            [&](const JTError& e) {
                                ADD_FAILURE() << e.displayText();
                                done = true;
                            });
                    },
                    [&](const JTError& e) {
                        ADD_FAILURE() << e.displayText();
                        done = true;
                    });
            },
            [&](const JTError& e) {
                ADD_FAILURE() << e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
        server_->clearRecordedRequests();
    }

    // True when the server grants a sign-in with these credentials now.
    bool passwordWorks(const std::string& phone, const std::string& password)
    {
        bool done = false;
        bool granted = false;
        JTPlatformManager::OAuthWithUsername(
            phone, password,
            [&](const auto&) {
                granted = true;
                done = true;
            },
            [&](const JTError&) { done = true; });
        EXPECT_TRUE(wait([&] { return done; }));
        return granted;
    }

    // Pushes `screen` over a plain root, as the screens are reached in the app.
    void push(const std::shared_ptr<ui::ViewController>& screen)
    {
        open(std::make_shared<RXBaseViewController>());
        nav->pushViewController(screen, false);
        clock->runFor(0.5);
        window->layoutIfNeeded();
    }

    // Requests the server received whose path ends with `suffix`.
    [[nodiscard]] std::vector<platformserver::RecordedRequest> requests(
        const std::string& method, const std::string& suffix) const
    {
        std::vector<platformserver::RecordedRequest> out;
        for (const auto& r : server_->recordedRequests()) {
            if (r.method == method && r.path.size() >= suffix.size()
                && r.path.compare(r.path.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(r);
        }
        return out;
    }

    [[nodiscard]] static std::optional<std::string> savedPhone()
    {
        return foundation::UserDefaults::standard()->stringForKey(kJTSaveLoginPhoneKey);
    }
};

}  // namespace accountuitest
