// The recommend prompt's answers to its presenter: a confirmation reported to the presenter's
// completion, an inviter id that is no number refused without a request, and "不再提示" stored
// for the signed-in user only, so the next prompt asks nothing of the server.
#include "tests/app/shell/ShellRoutingTestSupport.h"

#include "app/shell/AppRouter.h"
#include "tests/support/ApiClient.h"

#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace shelltest {
namespace {

class AppRouterRecommendTipTest : public ShellRoutingTest {
protected:
    void SetUp() override
    {
        ShellRoutingTest::SetUp();
        foundation::UserDefaults::resetStandard();
        // 张伟 recommends 李娜, who then enters her first corp.
        auto zhang
            = platformserver::test::signedInClient(server_->port(), kZhangPhone, kZhangPassword);
        ASSERT_EQ(
            zhang.post("invite/1001/10001/invite_users", { { "invite_users", "10002" } }).status,
            200);
        ASSERT_TRUE(signIn("1001", kLiPhone, kLiPassword));
        JTProfile::shareInstance()->setLastLoginCorpID(foundation::Value("-1"));
        router->setRecommendPresenter(
            [this](const std::vector<PXInvitorModel>& inviters, AppRouter::RecommendChoice choice) {
                ++offers;
                offered = inviters;
                this->choice = std::move(choice);
            });
    }
    void TearDown() override
    {
        foundation::UserDefaults::resetStandard();
        ShellRoutingTest::TearDown();
    }
    [[nodiscard]] std::size_t requests(const std::string& method, const std::string& part) const
    {
        std::size_t n = 0;
        for (const auto& r : server_->recordedRequests())
            n += r.method == method && r.path.find(part) != std::string::npos;
        return n;
    }
    // Runs the prompt and waits for its request to be answered.
    void prompt()
    {
        const std::size_t before = requests("GET", "invite/10002/invited");
        router->showRecommendTip();
        ASSERT_TRUE(wait([&] { return requests("GET", "invite/10002/invited") > before; }));
        ASSERT_TRUE(settleNetwork());
    }

    int offers = 0;
    AppRouter::RecommendChoice choice;
};

TEST_F(AppRouterRecommendTipTest, ConfirmationEndsInThePresentersCompletion)
{
    prompt();
    ASSERT_EQ(offers, 1);
    ASSERT_EQ(offered.size(), 1u);
    std::optional<bool> outcome;
    choice.confirm(offered[0], [&](bool ok) { outcome = ok; });
    ASSERT_TRUE(wait([&] { return outcome.has_value(); }));
    EXPECT_TRUE(*outcome);
    EXPECT_EQ(requests("POST", "invite/10001/10002/confirm"), 1u);
    EXPECT_EQ(toast(), AppRouter::kRecommendConfirmedText);

    // Confirmed already: the server refuses a second one, and the presenter hears it.
    clock->runFor(2);
    outcome.reset();
    choice.confirm(offered[0], [&](bool ok) { outcome = ok; });
    ASSERT_TRUE(wait([&] { return outcome.has_value(); }));
    EXPECT_FALSE(*outcome);
    EXPECT_EQ(toast(), "") << "the presenter shows the failure";
}

TEST_F(AppRouterRecommendTipTest, InviterIdsThatAreNoNumbersAreNotSent)
{
    prompt();
    ASSERT_EQ(offers, 1);
    for (const char* id : { "", "10001/../10003", "-1", "10 001", "abc" }) {
        SCOPED_TRACE(id);
        PXInvitorModel inviter = offered[0];
        inviter.user_id = id;
        std::optional<bool> outcome;
        choice.confirm(inviter, [&](bool ok) { outcome = ok; });
        ASSERT_TRUE(outcome.has_value()) << "refused at once";
        EXPECT_FALSE(*outcome);
        // Without a completion, the prompt's own toast.
        choice(inviter);
        EXPECT_EQ(toast(), AppRouter::kRecommendFailedText);
        clock->runFor(2);
    }
    ASSERT_TRUE(settleNetwork());
    EXPECT_EQ(requests("POST", "confirm"), 0u);
}

TEST_F(AppRouterRecommendTipTest, OnlyAFirstEntryAsks)
{
    for (const char* last : { "0", "", "1001", "-2" }) {
        SCOPED_TRACE(std::string("\"") + last + "\"");
        JTProfile::shareInstance()->setLastLoginCorpID(foundation::Value(last));
        router->showRecommendTip();
        ASSERT_TRUE(settleNetwork());
        clock->runUntilIdle();
    }
    EXPECT_EQ(requests("GET", "invite/10002/invited"), 0u);
    EXPECT_EQ(offers, 0);
    JTProfile::shareInstance()->setLastLoginCorpID(foundation::Value("-1"));
    prompt();
    EXPECT_EQ(offers, 1);
}

TEST_F(AppRouterRecommendTipTest, NeverAgainHoldsForThisUserOnly)
{
    prompt();
    ASSERT_EQ(offers, 1);
    ASSERT_TRUE(choice.neverAgain);
    choice.neverAgain();
    EXPECT_TRUE(
        foundation::UserDefaults::standard()->boolForKey(AppRouter::recommendTipOffKey("10002")));
    // Kept on disk: a new process reads it.
    foundation::UserDefaults::resetStandard();
    EXPECT_TRUE(
        foundation::UserDefaults::standard()->boolForKey(AppRouter::recommendTipOffKey("10002")));

    const std::size_t asked = requests("GET", "invite/10002/invited");
    router->showRecommendTip();
    ASSERT_TRUE(settleNetwork());
    clock->runUntilIdle();
    EXPECT_EQ(requests("GET", "invite/10002/invited"), asked);
    EXPECT_EQ(offers, 1);

    // Another user on the same device is still asked.
    EXPECT_FALSE(
        foundation::UserDefaults::standard()->boolForKey(AppRouter::recommendTipOffKey("10001")));
}

}  // namespace
}  // namespace shelltest
