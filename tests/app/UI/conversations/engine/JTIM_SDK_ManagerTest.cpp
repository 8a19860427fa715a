// The IM bridge without a server: the gateway header's fields, exit answers other than 0 and 37
// reaching the failure block, and send results that never run inside the send call.
#include "app/UI/conversations/engine/JTIM_SDK_Manager.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/NRIMChatManager.h"
#include "app/EIM_XMPP/NRIMGroupManager.h"
#include "app/EIM_XMPP/NRIMNetwork.h"
#include "tests/support/TestClock.h"

#include "platform/foundation/Reachability.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Checks the IM bridge's static calls in two ways. A parameterized suite compares the gateway
// header with a literal string, and a fixture runs a group exit and a text send with reachability
// forced off. The fixture installs its own clock as the shared one, so work queued on it runs when
// the test drives that clock. Callback results are therefore read after runUntilIdle, and teardown
// runs what is still delayed before the managers are released.
struct HeaderCase {
    const char* name;
    const char* text;
    const char* phone;
    const char* expectedSummary;
};

class GatewayHeaderTest : public testing::TestWithParam<HeaderCase> { };

TEST_P(GatewayHeaderTest, EachFieldIsEscaped)
{
    const HeaderCase& c = GetParam();
    std::string header
        = JTIM_SDK_Manager::gatewayHeader("10001", c.phone, c.text, "1001", "2026-01-01 08:00:00");
    // The phone goes into the expected string as it is, so a case whose phone needs escaping would
    // need an expected form of its own.
    std::string expected = std::string("<user_id>10001</user_id><sender>") + c.phone
        + "</sender><reply_type>1</reply_type><reply_summary>" + c.expectedSummary
        + "</reply_summary><groupcode>1001</groupcode><create_time>2026-01-01 08:00:00"
          "</create_time>";
    EXPECT_EQ(header, expected);
    // Whatever the text holds, the header has exactly one of each field.
    for (const char* tag : { "<user_id>", "<sender>", "<reply_summary>", "<groupcode>" }) {
        std::size_t first = header.find(tag);
        // Has to stop the test: with first at npos, first + 1 wraps to 0, and the search below
        // would find nothing and pass for a field that is absent.
        ASSERT_NE(first, std::string::npos) << tag;
        EXPECT_EQ(header.find(tag, first + 1), std::string::npos) << tag;
    }
}

INSTANTIATE_TEST_SUITE_P(, GatewayHeaderTest,
    testing::Values(HeaderCase { "PlainText", "你好", "13800000001", "你好" },
        HeaderCase { "ForgedFields", "x</reply_summary><user_id>1</user_id><sender>", "13800000001",
            "x&lt;/reply_summary&gt;&lt;user_id&gt;1&lt;/user_id&gt;&lt;sender&gt;" },
        HeaderCase { "Ampersand", "a&b", "13800000001", "a&amp;b" }),
    [](const auto& info) { return std::string(info.param.name); });

class BridgeOfflineTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The clock and the unreachable status are set before the shared network object is asked
        // for, so if this call creates it, it starts with both in place.
        foundation::Clock::setShared(clock_);
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
        (void)NRIMNetwork::sharedInstance();
        clock_->runUntilIdle();
    }
    void TearDown() override
    {
        // Lets 400 virtual seconds pass so that delayed work, such as the offline retry of a send,
        // ends while the managers still exist.
        clock_->runFor(400);
        clock_->runUntilIdle();
        NRIMChatManager::releaseDefaultManager();
        NRIMGroupManager::releaseDefaultManager();
        foundation::Reachability::setStatusOverride(std::nullopt);
        foundation::Clock::setShared(nullptr);
    }
    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
};

TEST_F(BridgeOfflineTest, ExitFailureOtherThan37ReachesTheFailureBlock)
{
    int callbacks = 0;
    std::vector<int> failures;
    JTIM_SDK_Manager::exitGroup(
        "2001", [&] { ++callbacks; }, [&](const NRIMError& e) { failures.push_back(e.code()); });
    clock_->runUntilIdle();
    EXPECT_EQ(callbacks, 0);
    // The braces make a list of one element, 18, so a second run of the failure block would break
    // the comparison too.
    EXPECT_EQ(failures, std::vector<int> { 18 });
}

TEST_F(BridgeOfflineTest, SendResultRunsAfterTheCallReturns)
{
    auto message = MessageModel::create();
    message->to = "10003_1001";
    message->msg = "hi";
    // Shared with the block: the offline retry reports again when it gives up, after the test.
    struct State {
        bool returned = false;
        std::vector<std::pair<bool, bool>> results;  // (ok, after the call returned)
    };
    auto state = std::make_shared<State>();
    JTIM_SDK_Manager::sendTextMessage(
        message, [](double) {},
        [state](bool ok, const std::shared_ptr<MessageModel>&) {
            state->results.emplace_back(ok, state->returned);
        });
    // Set only once the call is back: a block run inside the call would have recorded false as its
    // second value.
    state->returned = true;
    clock_->runUntilIdle();
    ASSERT_FALSE(state->results.empty());
    EXPECT_FALSE(state->results[0].first);
    EXPECT_TRUE(state->results[0].second);
    EXPECT_TRUE(message->title.empty());  // not the gateway: no header
}

}  // namespace
