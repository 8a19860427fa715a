// The stand-in's credit controls: a balance set directly is what the sign record and the
// exchange then see, and canned answers replace a call's answer a set number of times.
#include "tests/testservers/platform/ServerFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace platformserver::test {
namespace {

using PlatformServerCreditsTest = ServerTest;

TEST_F(PlatformServerCreditsTest, SetCreditsIsWhatTheRecordAndTheExchangeSee)
{
    ASSERT_TRUE(server_->setCredits(10001, 250, 400));
    EXPECT_FALSE(server_->setCredits(99999, 1, 1));
    ApiClient zhang = this->zhang();
    Json record = zhang.get("activity/10001/signin").json()["signin"];
    EXPECT_EQ(record["leftCredit"].asInt(), 250);
    EXPECT_EQ(record["totalCredit"].asInt(), 400);

    EXPECT_EQ(zhang
                  .post("activity/10001/signin/exchange",
                      { { "credit", "300" }, { "phone", "13800000001" } })
                  .status,
        400);
    Answer taken = zhang.post(
        "activity/10001/signin/exchange", { { "credit", "200" }, { "phone", "13800000001" } });
    ASSERT_EQ(taken.status, 200) << taken.body;
    EXPECT_EQ(taken.json()["leftCredit"].asInt(), 50);
    EXPECT_EQ(zhang.get("activity/10001/signin").json()["signin"]["creditForFee"].asInt(), 200);
}

TEST_F(PlatformServerCreditsTest, CannedAnswersComeTheSetNumberOfTimesThenTheRealOne)
{
    ApiClient zhang = this->zhang();
    server_->answerNextRequests("GET", "activity/10001/signin/exchange", 200, "not json", 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Answer canned = zhang.get("activity/10001/signin/exchange");
        EXPECT_EQ(canned.status, 200);
        EXPECT_EQ(canned.body, "not json");
    }
    Answer real = zhang.get("activity/10001/signin/exchange");
    EXPECT_EQ(real.status, 200);
    EXPECT_TRUE(real.json()["exchange_list"].isArray()) << real.body;

    // A canned answer changes nothing: the exchange it stood for never happened.
    ASSERT_TRUE(server_->setCredits(10001, 100, 100));
    server_->answerNextRequests("POST", "activity/10001/signin/exchange", 500, "{}");
    EXPECT_EQ(zhang
                  .post("activity/10001/signin/exchange",
                      { { "credit", "100" }, { "phone", "13800000001" } })
                  .status,
        500);
    EXPECT_EQ(zhang.get("activity/10001/signin").json()["signin"]["leftCredit"].asInt(), 100);
}

}  // namespace
}  // namespace platformserver::test
