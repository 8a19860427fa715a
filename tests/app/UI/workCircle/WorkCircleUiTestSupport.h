// Screens of the work circle on a headless window and the TestClock: 张伟 (10001, corp 1001)
// signed in, a network, and the fixture transport answering the requests; the client's toasts
// are kept, and the tests settle the main queue before they look.
#pragma once

#include "app/UI/workCircle/logic/FindingInterface.h"
#include "app/UI/workCircle/logic/WorkCircleTransport.h"
#include "app/UI/workCircle/logic/workCricleClient.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTCredentialStore.h"
#include "app/common/Alert.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include <memory>
#include <string>
#include <vector>

namespace wcui {

inline WorkCircleFixtureTransport::Answer body(std::string text, long status = 200)
{
    return WorkCircleFixtureTransport::Answer { status, std::move(text), std::nullopt };
}

// The value of `name` in a form-encoded body or query ("(missing)" when absent).
inline std::string formField(const std::string& encoded, const std::string& name)
{
    std::size_t start = encoded.find('?');
    start = start == std::string::npos ? 0 : start + 1;
    while (start <= encoded.size()) {
        std::size_t end = encoded.find('&', start);
        if (end == std::string::npos)
            end = encoded.size();
        std::string pair = encoded.substr(start, end - start);
        std::size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name) {
            std::string raw = eq == std::string::npos ? "" : pair.substr(eq + 1), out;
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '+')
                    out += ' ';
                else if (raw[i] == '%' && i + 2 < raw.size()) {
                    out += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else
                    out += raw[i];
            }
            return out;
        }
        start = end + 1;
    }
    return "(missing)";
}

// A picture of `w` × `h` pixels in one colour.
inline std::shared_ptr<ui::Image> picture(int w, int h)
{
    auto image = std::make_shared<ui::Image>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                image->pixels()[y * image->stride() + x * 4 + c] = c == 3 ? 255 : 120;
    return image;
}

class WorkCircleUiTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        transport_ = std::make_shared<WorkCircleFixtureTransport>();
        workCricleClient::setTransport(transport_);
        workcircle::setToastPresenter([this](const std::string& text) { toasts_.push_back(text); });
        auto defaults = foundation::UserDefaults::standard();
        defaults->setObject(foundation::Value("http://feed.test/"), "domainUrl");
        JTProfile::shareInstance()->setCorpID(foundation::Value(1001));
        auto user = JTUserInfoManager::shareInstance();
        user->setUID("10001");
        user->setName("张伟");
        user->setPhone("13800000001");
        JTCredentialStore::setWorkCircleToken(std::string("token-zhangwei"));
        transport_->setStandingAnswer(
            "get_unread_num.json", body(R"({"result":1,"comment_unread":0,"like_unread":0})"));
    }
    void TearDown() override
    {
        settle();
        Alert::dismissLoadingView();
        workcircle::setToastPresenter(nullptr);
        workCricleClient::setTransport(nullptr);
        foundation::Reachability::setStatusOverride(std::nullopt);
        JTUserInfoManager::releaseShareInstance();
        JTProfile::releaseShareInstance();
        UiTest::TearDown();
    }
    // Every fixture answer has arrived and what it set off has run; animations (0.3 s) are
    // over, a toast (1 s) still shows.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            foundation::RunLoop::main().drain();
            clock->runFor(0.1);
        }
        foundation::RunLoop::main().drain();
    }
    // The text of the toast shown now, if any.
    static std::string toastText()
    {
        auto label = Alert::labelView();
        return label ? label->text() : std::string();
    }

    testsupport::TempHome home_;
    std::shared_ptr<WorkCircleFixtureTransport> transport_;
    std::vector<std::string> toasts_;
};

}  // namespace wcui
