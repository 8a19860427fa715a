// The stand-in's side of the conference server: pick-ups, hang-ups and ends as controls (C++ and
// HTTP) with the "teleconf" notices each sends, adding members dialling them, booked one-time
// conferences starting on the server's clock, and signed start times.
#include "tests/testservers/platform/ServerFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platformserver::test {
namespace {

const std::string kMembers = R"([{"name":"张伟","phone":"13800000001","email":"","sms":""},)"
                             R"({"name":"李娜","phone":"13800000002","email":"","sms":""},)"
                             R"({"name":"王强","phone":"13800000003","email":"","sms":""}])";

class PlatformServerConferenceTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        server_->setNoticeSink([this](const Notice& n) {
            std::lock_guard lock(mutex_);
            notices_.push_back(
                std::to_string(n.userId) + " " + std::to_string(n.corpId) + " " + n.content);
        });
    }
    std::vector<std::string> takeNotices()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(notices_, {});
    }
    // An instant conference of zhang with li and wang, signed in; answers its id and token.
    std::pair<std::string, std::string> instant(ApiClient& host)
    {
        Answer created = host.post("teleconfs",
            { { "members", kMembers }, { "name", "即时会议" }, { "type", "0" },
                { "length", "18000000" }, { "start_time", "1800000000789" } });
        EXPECT_EQ(created.status, 200) << created.body;
        std::string id = created.json()["conf_id"].asString();
        Answer token = host.post("teleconfs/signin/" + id + "/13800000001");
        EXPECT_EQ(token.status, 200) << token.body;
        return { id, token.json()["conferenceToken"].asString() };
    }
    std::map<std::string, std::string> online(
        ApiClient& host, const std::string& id, const std::string& token)
    {
        std::map<std::string, std::string> state;
        Json answer = host.get("teleconfs/online/" + id + "?conference_token=" + token).json();
        for (const Json& m : answer["members"].items())
            state[m["phone"].asString()] = m["type"].asString();
        return state;
    }
    static std::string teleconf(const char* action, const std::string& id)
    {
        return std::string(R"({"module":"teleconf","action":")") + action + R"(","res_id":")" + id
            + R"("})";
    }

    std::mutex mutex_;
    std::vector<std::string> notices_;
};

TEST_F(PlatformServerConferenceTest, ControlsChangeOnlineStatesAndNotifyEveryMember)
{
    ApiClient host = zhang();
    auto [id, token] = instant(host);
    const int64_t conf = std::stoll(id);
    EXPECT_EQ(online(host, id, token),
        (std::map<std::string, std::string> { { "13800000001", "offline" },
            { "13800000002", "offline" }, { "13800000003", "offline" } }));
    EXPECT_TRUE(takeNotices().empty()) << "creating and signing in send nothing";

    ASSERT_TRUE(server_->conferencePickUp(conf, "13800000002"));
    const std::string pickup = teleconf("PICKUP", id);
    EXPECT_EQ(takeNotices(),
        (std::vector<std::string> {
            "10001 1001 " + pickup, "10002 1001 " + pickup, "10003 1001 " + pickup }));
    EXPECT_EQ(online(host, id, token)["13800000002"], "online");
    EXPECT_EQ(host.get("teleconfs/list/13800000001").json()[0]["online_number"].asInt(), 1);

    ASSERT_TRUE(server_->conferenceHangUp(conf, "13800000002"));
    EXPECT_EQ(takeNotices().size(), 3u);
    EXPECT_EQ(online(host, id, token)["13800000002"], "offline");

    // Strangers and unknown conferences change nothing and send nothing.
    EXPECT_FALSE(server_->conferencePickUp(conf, "13800000006"));
    EXPECT_FALSE(server_->conferencePickUp(conf + 100, "13800000002"));
    EXPECT_FALSE(server_->conferenceEnd(conf + 100));
    EXPECT_TRUE(takeNotices().empty());

    ASSERT_TRUE(server_->conferenceEnd(conf));
    EXPECT_EQ(takeNotices(),
        (std::vector<std::string> { "10001 1001 " + teleconf("END", id),
            "10002 1001 " + teleconf("END", id), "10003 1001 " + teleconf("END", id) }));
    EXPECT_EQ(host.get("teleconfs/list/13800000001").json()[0]["status"].asInt(), 2);
    EXPECT_FALSE(server_->conferencePickUp(conf, "13800000002")) << "an ended conference is over";
}

TEST_F(PlatformServerConferenceTest, HttpControlsNeedTheTokenAndNameTheirConference)
{
    ApiClient host = zhang();
    auto [id, token] = instant(host);
    httplib::Client http("127.0.0.1", server_->port());
    httplib::Headers control { { "X-Control-Token", server_->controlToken() } };
    auto post = [&](const std::string& path, const httplib::Headers& headers) {
        return toAnswer(http.Post(path.c_str(), headers, "", "text/plain")).status;
    };
    EXPECT_EQ(post("/_control/conference/pickup?conf_id=" + id + "&phone=13800000003", {}), 403);
    EXPECT_TRUE(takeNotices().empty());
    EXPECT_EQ(
        post("/_control/conference/pickup?conf_id=" + id + "&phone=13800000003", control), 200);
    EXPECT_EQ(takeNotices().size(), 3u);
    EXPECT_EQ(online(host, id, token)["13800000003"], "online");
    EXPECT_EQ(
        post("/_control/conference/hangup?conf_id=" + id + "&phone=13800000003", control), 200);
    EXPECT_EQ(online(host, id, token)["13800000003"], "offline");
    EXPECT_EQ(post("/_control/conference/pickup?conf_id=" + id, control), 400);
    EXPECT_EQ(post("/_control/conference/pickup?phone=13800000003", control), 400);
    EXPECT_EQ(post("/_control/conference/mute?conf_id=" + id, control), 404);
    EXPECT_EQ(post("/_control/conference/end?conf_id=" + id, control), 200);
    EXPECT_EQ(post("/_control/conference/end?conf_id=" + id, control), 404);
    EXPECT_EQ(takeNotices().size(), 6u) << "one hang-up and one end, to three people each";
}

TEST_F(PlatformServerConferenceTest, AddingAMemberDialsHimAndListsHim)
{
    ApiClient host = zhang();
    auto [id, token] = instant(host);
    const std::string added = R"([{"name":"陈静","phone":"13800000005","email":"","sms":""}])";
    ASSERT_EQ(host.post("teleconfs/" + id + "/members",
                      { { "conference_token", token }, { "members", added } })
                  .status,
        200);
    EXPECT_EQ(online(host, id, token)["13800000005"], "offline");
    EXPECT_EQ(host.get("teleconfs/" + id).json()["members"].size(), 4u);
    // Dialled again, he is not listed twice.
    ASSERT_EQ(host.post("teleconfs/" + id + "/members",
                      { { "conference_token", token }, { "members", added } })
                  .status,
        200);
    EXPECT_EQ(host.get("teleconfs/" + id).json()["members"].size(), 4u);
    ASSERT_TRUE(server_->conferencePickUp(std::stoll(id), "13800000005"));
    EXPECT_EQ(online(host, id, token)["13800000005"], "online");
}

TEST_F(PlatformServerConferenceTest, BookedConferenceRunsWhenTheServerClockReachesItsStart)
{
    ApiClient host = zhang();
    // The fixture's clock stands at 1800000000000; the booking starts ten minutes later (within
    // the access token's hour).
    Answer booked = host.post("teleconfs",
        { { "members", kMembers }, { "name", "周会" }, { "type", "1" }, { "length", "3600000" },
            { "start_time", "1800000600000" }, { "point", "[]" } });
    ASSERT_EQ(booked.status, 200) << booked.body;
    auto status
        = [&] { return host.get("teleconfs/list/13800000001").json()[0]["status"].asInt(); };
    EXPECT_EQ(status(), 0);
    server_->advanceClock(599999);
    EXPECT_EQ(status(), 0);
    server_->advanceClock(1);
    EXPECT_EQ(status(), 1);
    EXPECT_EQ(
        host.get("teleconfs/" + booked.json()["conf_id"].asString()).json()["status"].asInt(), 1);
}

TEST_F(PlatformServerConferenceTest, RepeatingStartTimesAreSignedDecimals)
{
    ApiClient host = zhang();
    struct Case {
        const char* start;
        int status;
    };
    for (const Case& c :
        { Case { "-3600000", 200 }, Case { "5400000", 200 }, Case { "+5400000", 400 },
            Case { "--1", 400 }, Case { "", 400 }, Case { "9.5", 400 } }) {
        SCOPED_TRACE(c.start);
        Answer a = host.post("teleconfs",
            { { "members", kMembers }, { "name", "例会" }, { "type", "2" },
                { "length", "18000000" }, { "start_time", c.start }, { "point", "[1,2,3,4,5]" },
                { "start_date", "1800000000000" }, { "end_date", "1802592000000" } });
        EXPECT_EQ(a.status, c.status) << a.body;
        if (c.status == 200) {
            Json detail = host.get("teleconfs/" + a.json()["conf_id"].asString()).json();
            EXPECT_EQ(std::to_string(detail["start_time"].asInt()), c.start);
            EXPECT_EQ(detail["status"].asInt(), 0) << "repeating conferences are not run";
        }
    }
}

}  // namespace
}  // namespace platformserver::test
