// The stand-in's side of the conference server: pick-ups, hang-ups and ends as controls (C++ and
// HTTP) with the "teleconf" notices each sends, adding members dialling them, booked conferences
// starting on the server's clock (once, or on their weekdays until their end date), and signed
// start times.
#include "tests/testservers/platform/ServerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platformserver::test {
namespace {

// Three members with the phones of users 10001, 10002 and 10003, in that order. The tests that
// compare notices expect one for each of them.
const std::string kMembers = R"([{"name":"张伟","phone":"13800000001","email":"","sms":""},)"
                             R"({"name":"李娜","phone":"13800000002","email":"","sms":""},)"
                             R"({"name":"王强","phone":"13800000003","email":"","sms":""}])";

// Records every notice the server sends as one line of text, so that a test can compare what a
// control caused with an exact list. The helpers create a signed-in conference, read its online
// states and build the expected notice text.
class PlatformServerConferenceTest : public ServerTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the sink is installed on the server_ it
        // provides.
        ServerTest::SetUp();
        server_->setNoticeSink([this](const Notice& n) {
            // The lock keeps the list whole when a notice comes in on another thread than the one
            // running the test.
            std::lock_guard lock(mutex_);
            notices_.push_back(
                std::to_string(n.userId) + " " + std::to_string(n.corpId) + " " + n.content);
        });
    }
    // Hands over the notices gathered since the last call and leaves the list empty, so each check
    // sees just what happened after the previous one.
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
        // Signing in as the creator's phone yields the conference token, which the online, member
        // and ending requests carry.
        Answer token = host.post("teleconfs/signin/" + id + "/13800000001");
        EXPECT_EQ(token.status, 200) << token.body;
        return { id, token.json()["conferenceToken"].asString() };
    }
    // Maps each member's phone to "online" or "offline". Comparing the whole map also catches a
    // member too many or too few; looking up a phone that is not listed gives an empty string,
    // which matches neither state.
    std::map<std::string, std::string> online(
        ApiClient& host, const std::string& id, const std::string& token)
    {
        std::map<std::string, std::string> state;
        Json answer = host.get("teleconfs/online/" + id + "?conference_token=" + token).json();
        for (const Json& m : answer["members"].items())
            state[m["phone"].asString()] = m["type"].asString();
        return state;
    }
    // Builds the exact text of a notice, for id 7 and END:
    // {"module":"teleconf","action":"END","res_id":"7"}. Notices are compared as strings, so key
    // order and spacing count.
    static std::string teleconf(const char* action, const std::string& id)
    {
        return std::string(R"({"module":"teleconf","action":")") + action + R"(","res_id":")" + id
            + R"("})";
    }

    // Guards notices_ in both the sink and takeNotices.
    std::mutex mutex_;
    std::vector<std::string> notices_;
};

TEST_F(PlatformServerConferenceTest, ControlsChangeOnlineStatesAndNotifyEveryMember)
{
    ApiClient host = zhang();
    auto [id, token] = instant(host);
    // The C++ controls take the id as a number, while the URLs and notices carry it as text.
    const int64_t conf = std::stoll(id);
    EXPECT_EQ(online(host, id, token),
        (std::map<std::string, std::string> { { "13800000001", "offline" },
            { "13800000002", "offline" }, { "13800000003", "offline" } }));
    EXPECT_TRUE(takeNotices().empty()) << "creating and signing in send nothing";

    ASSERT_TRUE(server_->conferencePickUp(conf, "13800000002"));
    const std::string pickup = teleconf("PICKUP", id);
    // One notice goes to each member, the one who picked up included, in the order of the member
    // list. Taking them here empties the list for the hang-up check below.
    EXPECT_EQ(takeNotices(),
        (std::vector<std::string> {
            "10001 1001 " + pickup, "10002 1001 " + pickup, "10003 1001 " + pickup }));
    EXPECT_EQ(online(host, id, token)["13800000002"], "online");
    // The list entry counts those in the call, so it has to follow the same pick-up as the online
    // states.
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
    // Status 2 marks an ended conference; further pick-ups are then refused.
    EXPECT_EQ(host.get("teleconfs/list/13800000001").json()[0]["status"].asInt(), 2);
    EXPECT_FALSE(server_->conferencePickUp(conf, "13800000002")) << "an ended conference is over";
}

TEST_F(PlatformServerConferenceTest, HttpControlsNeedTheTokenAndNameTheirConference)
{
    ApiClient host = zhang();
    auto [id, token] = instant(host);
    // A bare client without any sign-in: these routes go by the control header alone.
    httplib::Client http("127.0.0.1", server_->port());
    httplib::Headers control { { "X-Control-Token", server_->controlToken() } };
    auto post = [&](const std::string& path, const httplib::Headers& headers) {
        return toAnswer(http.Post(path.c_str(), headers, "", "text/plain")).status;
    };
    // Without the control header the request is refused before it has any effect, which the empty
    // notice list confirms.
    EXPECT_EQ(post("/_control/conference/pickup?conf_id=" + id + "&phone=13800000003", {}), 403);
    EXPECT_TRUE(takeNotices().empty());
    EXPECT_EQ(
        post("/_control/conference/pickup?conf_id=" + id + "&phone=13800000003", control), 200);
    EXPECT_EQ(takeNotices().size(), 3u);
    EXPECT_EQ(online(host, id, token)["13800000003"], "online");
    EXPECT_EQ(
        post("/_control/conference/hangup?conf_id=" + id + "&phone=13800000003", control), 200);
    EXPECT_EQ(online(host, id, token)["13800000003"], "offline");
    // A missing phone or conference id is a malformed request (400), while an unknown action is
    // not found (404). Ending works once: the second time there is no running conference left to
    // end, so the answer is 404.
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
    // Not one of the three members the conference starts with, so the list grows from 3 to 4.
    // Being added leaves the person offline until a pick-up.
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
    // Looks at the first entry of the list, so it relies on the booking being the one conference
    // this phone has.
    auto status
        = [&] { return host.get("teleconfs/list/13800000001").json()[0]["status"].asInt(); };
    EXPECT_EQ(status(), 0);
    // 599999 ms is one short of the ten minutes. The next single millisecond reaches the start
    // exactly, and the conference has to be running at that moment, not after it.
    server_->advanceClock(599999);
    EXPECT_EQ(status(), 0);
    server_->advanceClock(1);
    EXPECT_EQ(status(), 1);
    // The detail answer has to show the same status as the list.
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
    // The start time counts from midnight UTC and may be negative: -3600000 is 23:00 the evening
    // before, 5400000 is 01:30. A plus sign, a doubled minus, an empty text and a fraction are
    // refused.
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
            // The detail returns the time as a number; turned back into text it has to equal what
            // was sent, sign included.
            EXPECT_EQ(std::to_string(detail["start_time"].asInt()), c.start);
            EXPECT_EQ(detail["status"].asInt(), 0) << "today's time came before the booking";
        }
    }
}

// The fixture's clock: Friday 15 January 2027, 08:00 UTC.
constexpr int64_t kFriday0800 = 1'800'000'000'000;
// Midnight is taken in UTC, eight hours before the fixture's time, so a start time in UTC
// milliseconds can be added to it directly.
constexpr int64_t kHour = 3'600'000, kDay = 24 * kHour;
constexpr int64_t kFridayMidnight = kFriday0800 - 8 * kHour;

TEST_F(PlatformServerConferenceTest, RepeatingConferenceRunsOnItsWeekdaysUntilItsEndDate)
{
    // Monday to Friday at 09:30 in UTC+8 (01:30 UTC), booked now for ten days.
    Answer booked = zhang().post("teleconfs",
        { { "members", kMembers }, { "name", "例会" }, { "type", "2" }, { "length", "18000000" },
            { "start_time", "5400000" }, { "point", "[1,2,3,4,5]" },
            { "start_date", std::to_string(kFriday0800) },
            { "end_date", std::to_string(kFriday0800 + 10 * kDay) } });
    ASSERT_EQ(booked.status, 200) << booked.body;
    const std::string id = booked.json()["conf_id"].asString();
    const int64_t conf = std::stoll(id);
    // The access token lasts an hour: each look signs in again.
    auto status = [&] { return zhang().get("teleconfs/" + id).json()["status"].asInt(); };
    // The clock is moved by a difference, so an absolute time is turned into the distance from
    // now. The steps below stand in rising order of time.
    auto at = [&](int64_t ms) { server_->advanceClock(ms - server_->nowMs()); };
    // Ends the running call as the app does, with a fresh sign-in and conference token. The lambda
    // returns nothing, as the ASSERT macros need, so its caller has to look for fatal failures
    // itself.
    auto endByHost = [&] {
        ApiClient host = zhang();
        Answer token = host.post("teleconfs/signin/" + id + "/13800000001");
        ASSERT_EQ(token.status, 200) << token.body;
        ASSERT_EQ(host.del("teleconfs/online/" + id
                          + "?conference_token=" + token.json()["conferenceToken"].asString())
                      .status,
            200);
    };
    // 5,400,000 ms, the same as the start_time booked above.
    const int64_t at0130 = 90 * 60'000;
    struct Step {
        const char* when;
        int64_t ms;
        int status;
        // What to do once the status has been checked, and the status expected after that. The
        // default -1 for after means no second check.
        enum { None, EndByControl, EndByHost } then = None;
        int after = -1;
    };
    // Follows one booking through its ten days. Monday is Friday's midnight plus 3 days, and the
    // call starts at 01:30 exactly. Tuesday's call runs on past Wednesday's time, so Wednesday
    // gets no run of its own and Thursday starts the next. The end date falls on the second Monday
    // at 08:00, so that day's 01:30 run still takes place; passing the end date does not cut the
    // call, and ending it then gives 2 instead of 0.
    const Step steps[] = {
        { "Friday's time came before the booking", kFriday0800, 0 },
        { "Saturday is no weekday of it", kFridayMidnight + kDay + at0130, 0 },
        { "a moment before Monday's time", kFridayMidnight + 3 * kDay + at0130 - 1, 0 },
        { "Monday's time", kFridayMidnight + 3 * kDay + at0130, 1, Step::EndByControl, 0 },
        { "Monday after the call: no second run", kFridayMidnight + 3 * kDay + 12 * kHour, 0 },
        { "Tuesday's time", kFridayMidnight + 4 * kDay + at0130, 1 },
        { "still in the call past Wednesday's time", kFridayMidnight + 5 * kDay + 3 * kHour, 1,
            Step::EndByHost, 0 },
        { "Thursday's time", kFridayMidnight + 6 * kDay + at0130, 1, Step::EndByControl, 0 },
        { "the last Monday, before the end date", kFridayMidnight + 10 * kDay + at0130, 1 },
        { "ended after the end date: finished", kFriday0800 + 10 * kDay + kHour, 1, Step::EndByHost,
            2 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.when);
        at(step.ms);
        EXPECT_EQ(status(), step.status);
        if (step.then == Step::EndByControl) {
            EXPECT_TRUE(server_->conferenceEnd(conf));
        } else if (step.then == Step::EndByHost) {
            // A failed ASSERT inside the lambda leaves just the lambda; this macro stops the test
            // too.
            ASSERT_NO_FATAL_FAILURE(endByHost());
        }
        if (step.after >= 0) {
            EXPECT_EQ(status(), step.after);
        }
    }
    at(kFriday0800 + 20 * kDay);
    EXPECT_EQ(status(), 2);
    EXPECT_FALSE(server_->conferencePickUp(conf, "13800000002")) << "a finished one takes no calls";
    // Each end by the conference server told the three people.
    const auto notices = takeNotices();
    // The steps end the call twice by control and twice by the host. The count of 2 shows that the
    // host's own ends send no END notice here.
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "10002 1001 " + teleconf("END", id)), 2);
}

TEST_F(PlatformServerConferenceTest, RepeatingWeekdaysAreTheBookersOwn)
{
    struct Case {
        const char* what;
        const char* start;  // the time of day on the booker's 1 January 1970, in UTC ms
        const char* point;
        int64_t runs;  // when it first runs (UTC), 0: never within the booking
    };
    // 07:00 in UTC+8 is 23:00 UTC the evening before: its Monday begins on Sunday in UTC.
    for (const Case& c : {
             Case { "Monday 07:00 UTC+8", "-3600000", "[1]", kFridayMidnight + 3 * kDay - kHour },
             Case {
                 "Sunday 09:30 UTC+8", "5400000", "[7]", kFridayMidnight + 2 * kDay + 90 * 60'000 },
             Case { "no weekday chosen", "5400000", "[]", 0 },
         }) {
        SCOPED_TRACE(c.what);
        // Each case leaves the clock at the end date, so it is set back to Friday before the next
        // booking.
        server_->advanceClock(kFriday0800 - server_->nowMs());
        Answer booked = zhang().post("teleconfs",
            { { "members", kMembers }, { "name", "例会" }, { "type", "2" },
                { "length", "18000000" }, { "start_time", c.start }, { "point", c.point },
                { "start_date", std::to_string(kFriday0800) },
                { "end_date", std::to_string(kFriday0800 + 7 * kDay) } });
        ASSERT_EQ(booked.status, 200) << booked.body;
        const std::string id = booked.json()["conf_id"].asString();
        // Signs in on every look, because the clock jumps by days and a token lasts an hour.
        auto status = [&] { return zhang().get("teleconfs/" + id).json()["status"].asInt(); };
        if (c.runs) {
            // Stops one millisecond short of the expected run, then takes that last step, so a
            // start that is early or late by 1 ms fails.
            server_->advanceClock(c.runs - 1 - server_->nowMs());
            EXPECT_EQ(status(), 0);
            server_->advanceClock(1);
            EXPECT_EQ(status(), 1);
            // The call has to be over before the end date comes: a call still running would keep
            // status 1 past it.
            EXPECT_TRUE(server_->conferenceEnd(std::stoll(id)));
        } else {
            // Up to the last millisecond before the end date the booking is still waiting, not
            // finished.
            server_->advanceClock(kFriday0800 + 7 * kDay - 1 - server_->nowMs());
            EXPECT_EQ(status(), 0);
        }
        server_->advanceClock(kFriday0800 + 7 * kDay - server_->nowMs());
        EXPECT_EQ(status(), 2) << "the end date finishes it";
    }
}

TEST_F(PlatformServerConferenceTest, RepeatingBookingsRefuseMisshapenDaysAndDates)
{
    ApiClient host = zhang();
    struct Case {
        const char* field;
        const char* value;
        int status;
    };
    // Days are an array of whole numbers from 1 to 7, in any order, and may be empty. Quoted or
    // fractional days and a bare number are refused, and so are dates that are negative or not
    // whole decimals.
    for (const Case& c :
        { Case { "point", "[1,5,3]", 200 }, Case { "point", "[]", 200 },
            Case { "point", "[0]", 400 }, Case { "point", "[8]", 400 },
            Case { "point", "[\"1\"]", 400 }, Case { "point", "[1.5]", 400 },
            Case { "point", "1", 400 }, Case { "point", "", 400 }, Case { "start_date", "-1", 400 },
            Case { "start_date", "soon", 400 }, Case { "end_date", "1802592000000.0", 400 } }) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.value);
        httplib::Params form { { "members", kMembers }, { "name", "例会" }, { "type", "2" },
            { "length", "18000000" }, { "start_time", "5400000" }, { "point", "[1]" },
            { "start_date", "1800000000000" }, { "end_date", "1802592000000" } };
        // The form is a multimap, so the default has to be erased first; otherwise the field would
        // be sent twice, once with each value.
        form.erase(c.field);
        form.emplace(c.field, c.value);
        Answer a = host.post("teleconfs", form);
        EXPECT_EQ(a.status, c.status) << a.body;
    }
}

}  // namespace
}  // namespace platformserver::test
