// The stand-in's urgent-letter read side: a recipient's first "read" reports him to the
// creator, repeats and "read_later" report nothing and never undo a read, and the 180-second
// deadline reaches the rest once, on its own clock.
#include "tests/testservers/platform/ServerFixture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platformserver::test {
namespace {

// Drives the server over HTTP as sender and recipients, and checks three views of a letter: the
// notices it emits, the member lists it keeps, and the JSON its control endpoint returns. A sink
// installed in SetUp turns each notice into one line of text and collects it under a mutex. Tests
// drain that list before and after a step, so each comparison covers only what the step caused.
// Time moves through explicit clock advances, so no test sleeps to reach the deadline.
class PlatformServerLettersTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        server_->setNoticeSink([this](const Notice& n) {
            std::lock_guard lock(mutex_);
            notices_.push_back(std::to_string(n.userId) + " " + n.content);
        });
    }
    // Copies out and empties the list under one lock, so a notice is returned by exactly one call.
    // Calling it and ignoring the result discards whatever earlier steps produced.
    std::vector<std::string> takeNotices()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(notices_, {});
    }
    // A letter from 张伟 to 李娜 (10002) and 王强 (10003); its jid as text.
    std::string send(ApiClient& api)
    {
        Answer a = api.post("corps/1001/msgs/jimao",
            { { "members", R"(["10002","10003"])" },
                { "content", R"({"content":"今晚八点前提交材料","type":"text"})" },
                { "module", "im_jimao" } });
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(a.status, 200) << a.body;
        Json jid = a.json()["jid"];
        // Accepts the jid as JSON string or number, since callers paste it into URLs and expected
        // notices as text.
        return jid.isString() ? jid.asString() : std::to_string(jid.asInt());
    }
    ApiClient wang() { return as("13800000003", "wangqiang-pass3"); }
    static std::string report(const std::string& from, const std::string& jid)
    {
        // Must match the sink's "userId content" format byte for byte, key order included. With
        // from "10002" and jid "7" it gives 10001
        // {"module":"im_jimao","from":"10002","res_id":"7","action":"read"}.
        return R"(10001 {"module":"im_jimao","from":")" + from + R"(","res_id":")" + jid
            + R"(","action":"read"})";
    }

    std::mutex mutex_;
    std::vector<std::string> notices_;
};

TEST_F(PlatformServerLettersTest, OnlyTheFirstReadReachesTheCreator)
{
    ApiClient zhangApi = zhang(), liApi = li(), wangApi = wang();
    std::string jid = send(zhangApi);
    // Drops anything sending itself produced, so the exact comparison below sees only the read.
    takeNotices();

    EXPECT_EQ(liApi.get("msgs/jimao/" + jid + "?action=read").status, 200);
    EXPECT_EQ(takeNotices(), std::vector<std::string> { report("10002", jid) });
    EXPECT_EQ(liApi.get("msgs/jimao/" + jid + "?action=read").status, 200);
    EXPECT_EQ(liApi.get("msgs/jimao/" + jid + "?action=read_later").status, 200);
    EXPECT_TRUE(takeNotices().empty()) << "a repeat or a later read_later reports nothing";
    EXPECT_EQ(wangApi.get("msgs/jimao/" + jid + "?action=read_later").status, 200);
    EXPECT_TRUE(takeNotices().empty());
    // The sender may ask too; he is no recipient and reports nobody.
    EXPECT_EQ(zhangApi.get("msgs/jimao/" + jid + "?action=read").status, 200);
    EXPECT_TRUE(takeNotices().empty());

    auto members = server_->letterMembers(jid);
    ASSERT_TRUE(members);
    EXPECT_EQ(members->read, std::vector<std::string> { "10002" });
    // 10003 has only asked for read_later, which leaves him unread.
    EXPECT_EQ(members->unread, std::vector<std::string> { "10003" });

    EXPECT_EQ(wangApi.get("msgs/jimao/" + jid + "?action=read").status, 200);
    EXPECT_EQ(takeNotices(), std::vector<std::string> { report("10003", jid) });
    // Everyone read before the deadline: no SMS report.
    server_->advanceClock(181 * 1000);
    EXPECT_TRUE(takeNotices().empty());
    members = server_->letterMembers(jid);
    EXPECT_EQ(members->read, (std::vector<std::string> { "10002", "10003" }));
    EXPECT_TRUE(members->reached.empty());
    // An unknown jid yields no result at all, not empty lists.
    EXPECT_FALSE(server_->letterMembers("no-such-letter"));
}

TEST_F(PlatformServerLettersTest, TheDeadlineReachesTheRestOnce)
{
    ApiClient zhangApi = zhang(), liApi = li();
    std::string jid = send(zhangApi);
    EXPECT_EQ(liApi.get("msgs/jimao/" + jid + "?action=read").status, 200);
    // Also discards the report of 10002's read, leaving only deadline notices to be compared.
    takeNotices();

    server_->advanceClock(179 * 1000);
    EXPECT_TRUE(takeNotices().empty()) << "179 s: still waiting";
    // Advances add up: 179,000 + 1,000 = 180,000 ms, so the deadline fires at exactly 180 s, not
    // after it.
    server_->advanceClock(1000);
    EXPECT_EQ(takeNotices(),
        std::vector<std::string> {
            R"(10001 {"module":"im_jimao","res_id":")" + jid + R"(","action":"sms"})" });
    server_->advanceClock(60 * 1000);
    EXPECT_EQ(zhangApi.get("msgs/jimao/" + jid + "?action=read").status, 200);
    EXPECT_TRUE(takeNotices().empty()) << "the deadline reports once";

    httplib::Client http("127.0.0.1", server_->port());
    httplib::Headers control { { "X-Control-Token", server_->controlToken() } };
    Answer a = toAnswer(http.Get("/_control/letters/members?jid=" + jid, control));
    ASSERT_EQ(a.status, 200) << a.body;
    // Compared as dumped text, so key order counts. 10003 has moved from unread to reached and
    // appears in one list only.
    EXPECT_EQ(a.json().dump(), R"({"unread":[],"read":["10002"],"reached":["10003"]})");
    EXPECT_EQ(toAnswer(http.Get("/_control/letters/members?jid=x", control)).status, 404);
    // The jid is valid here; the missing token header alone causes the 403.
    EXPECT_EQ(toAnswer(http.Get("/_control/letters/members?jid=" + jid)).status, 403);
}

TEST_F(PlatformServerLettersTest, ARequestAlsoChecksTheDeadline)
{
    ApiClient zhangApi = zhang();
    std::string jid = send(zhangApi);
    takeNotices();
    // The HTTP control's clock checks the deadline too; a request after it reports nothing new.
    httplib::Client http("127.0.0.1", server_->port());
    httplib::Headers control { { "X-Control-Token", server_->controlToken() } };
    // 200,000 ms is 200 s, past the 180 s deadline in a single jump.
    ASSERT_EQ(toAnswer(http.Post("/_control/clock/advance?ms=200000", control, "",
                           "application/x-www-form-urlencoded"))
                  .status,
        200);
    auto notices = takeNotices();
    // Two recipients are unread, yet one notice covers both. The ASSERT also stops the test before
    // notices[0] is read from an empty list.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(R"("action":"sms")"), std::string::npos);
    EXPECT_EQ(zhangApi.get("msgs/jimao/" + jid + "?action=read").status, 200);
    EXPECT_TRUE(takeNotices().empty());
    auto members = server_->letterMembers(jid);
    ASSERT_TRUE(members);
    EXPECT_EQ(members->reached, (std::vector<std::string> { "10002", "10003" }));
}

}  // namespace
}  // namespace platformserver::test
