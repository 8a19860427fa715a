// A signed-in user (张伟, 10001 in corp 1001), a network, and the work circle's test transport
// answering from fixtures; toasts are kept for the test to read.
#pragma once

#include "app/UI/workCircle/logic/FindingInterface.h"
#include "app/UI/workCircle/logic/WorkCircleTransport.h"
#include "app/UI/workCircle/logic/workCricleClient.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTCredentialStore.h"
#include "tests/support/TempHome.h"

#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace wctest {

// Collects what a request reports.
class Recorder final : public ecricleServiceDelegate {
public:
    // Each report adds one entry to types, whether it succeeded or failed, so types keeps the
    // order of arrival that the two separate lists lose.
    void didFinishedLoadSuccess(
        const workcircle::Result& result, int type, const workcircle::Request&) override
    {
        successes.push_back(result);
        types.push_back(type);
    }
    void didFailedLoadRequestMessage(
        const std::string& message, int type, const workcircle::Request&) override
    {
        failures.push_back(message);
        types.push_back(type);
    }
    // Successes and failures together, so a test can tell that a request reported once and not
    // twice.
    [[nodiscard]] std::size_t reports() const { return successes.size() + failures.size(); }

    std::vector<workcircle::Result> successes;
    std::vector<std::string> failures;
    std::vector<int> types;
};

// An answer that did arrive, whatever its status: body("oops", 500) is a server error with text,
// not a failed connection.
inline WorkCircleFixtureTransport::Answer body(std::string text, long status = 200)
{
    return WorkCircleFixtureTransport::Answer { status, std::move(text), std::nullopt };
}

// No HTTP answer at all: status 0, no text, only the error.
inline WorkCircleFixtureTransport::Answer failure(foundation::URLError error)
{
    return WorkCircleFixtureTransport::Answer { 0, "", error };
}

class WorkCircleLogicTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The network state, the transport and the account are all in place before a derived SetUp
        // creates its model, so derived classes call this one first.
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
        // The token is stored directly, so tests need not queue an answer for fetching one.
        JTCredentialStore::setWorkCircleToken(std::string("token-zhangwei"));
    }
    void TearDown() override
    {
        // Queued answers run while the transport and the toast presenter are still installed; the
        // presenter captures this fixture and must be gone before it is destroyed.
        settle();
        workcircle::setToastPresenter(nullptr);
        workCricleClient::setTransport(nullptr);
        foundation::Reachability::setStatusOverride(std::nullopt);
        JTUserInfoManager::releaseShareInstance();
        JTProfile::releaseShareInstance();
    }

    // Runs the main queue until nothing more is queued: every fixture answer has arrived and
    // what it set off has run.
    static void settle() { foundation::RunLoop::main().drain(); }

    // Declared first, so it is in place before SetUp writes user defaults and goes last.
    testsupport::TempHome home_;
    std::shared_ptr<WorkCircleFixtureTransport> transport_;
    std::vector<std::string> toasts_;
};

}  // namespace wctest
