/*
 * Checks how the state of the booking screen becomes a server request: the member list as JSON,
 * the start time, the texts of the rows and the launch itself. A launch either carries a refusal
 * text and no parameters, or a call, its parameters and the texts to show. The table of launch
 * cases runs through one parameterised test, with states built by small helpers and a fixed
 * current time, so that every expected millisecond value can be worked out by hand.
 */
#include "app/UI/workapps/JTScheduledConferenceParameters.h"

#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jtconference {
namespace {

// Eight hours east of UTC, so times of day before 08:00 fall before 00:00 UTC.
const foundation::Calendar& shanghai()
{
    static const foundation::Calendar calendar("Asia/Shanghai", "zh_CN");
    return calendar;
}

foundation::Date at(int y, int mo, int d, int h, int mi, int s = 0)
{
    foundation::DateComponents c;
    c.year = y;
    c.month = mo;
    c.day = d;
    c.hour = h;
    c.minute = mi;
    c.second = s;
    return shanghai().date(c).value();
}

// Three people are the fewest a booking accepts, so states built from this list pass that check
// and withTwo() just fails it.
std::vector<Member> three()
{
    return { { "张三", "13800000001", "zs@orbalt.test" }, { "李四", "13800000002", "" },
        { "王五", "13800000003", "" } };
}

// An absent key reads as an empty string here, just like a key sent empty. SendsOrRefuses
// therefore compares the list of keys as well.
std::string param(const BookingLaunch& launch, const char* key)
{
    return launch.parameters[key].string();
}

TEST(JTScheduledConferenceParametersTest, MembersTextIsCompactUtf8InListOrder)
{
    EXPECT_EQ(membersText(three()),
        R"([{"name":"张三","phone":"13800000001","email":"zs@orbalt.test","sms":""},)"
        R"({"name":"李四","phone":"13800000002","email":"","sms":""},)"
        R"({"name":"王五","phone":"13800000003","email":"","sms":""}])");
    EXPECT_EQ(membersText({}), "[]");
    // A person the server cannot dial is left out; quotes and controls stay valid JSON.
    auto text = membersText({ { "无号", "", "" }, { "a\"b\n", "1", "" } });
    auto parsed = foundation::Json::parse(text);
    ASSERT_EQ(parsed.count(), 1u);
    EXPECT_EQ(parsed.array()[0]["name"].string(), "a\"b\n");
}

TEST(JTScheduledConferenceParametersTest, PickedStartMovesOnceToTheNextDay)
{
    struct Case {
        const char* name;
        foundation::Date now;
        int y, mo, d, h, mi;
        foundation::Date expected;
    };
    // A start that is not later than now moves by one day, and only once. At 10:00 a pick of 09:30
    // today becomes tomorrow 09:30, and 10:00 itself counts as past. A pick of the 7th moves to
    // the 8th, which still lies before the 9th and is left for the launch to refuse.
    const Case cases[] = {
        { "LaterToday", at(2016, 3, 9, 10, 0), 2016, 3, 9, 11, 0, at(2016, 3, 9, 11, 0) },
        { "PastTimeToday", at(2016, 3, 9, 10, 0), 2016, 3, 9, 9, 30, at(2016, 3, 10, 9, 30) },
        { "ThisVeryMinute", at(2016, 3, 9, 10, 0), 2016, 3, 9, 10, 0, at(2016, 3, 10, 10, 0) },
        { "MonthEnd", at(2016, 3, 31, 20, 0), 2016, 3, 31, 8, 0, at(2016, 4, 1, 8, 0) },
        { "YearEnd", at(2016, 12, 31, 20, 0), 2016, 12, 31, 8, 0, at(2017, 1, 1, 8, 0) },
        { "TwoDaysAgoStaysPast", at(2016, 3, 9, 10, 0), 2016, 3, 7, 9, 0, at(2016, 3, 8, 9, 0) },
        { "LeapDay", at(2016, 2, 1, 10, 0), 2016, 2, 29, 9, 0, at(2016, 2, 29, 9, 0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto start = pickedStart(c.y, c.mo, c.d, c.h, c.mi, c.now, shanghai());
        ASSERT_TRUE(start);
        EXPECT_EQ(start->secondsSince1970, c.expected.secondsSince1970);
    }
    EXPECT_FALSE(pickedStart(2015, 2, 29, 9, 0, at(2015, 1, 1, 0, 0), shanghai()))
        << "a day the month lacks makes no date";
}

TEST(JTScheduledConferenceParametersTest, RowTexts)
{
    // The last argument pads only the month and the day to two digits; the time is padded either
    // way.
    EXPECT_EQ(startRowText(at(2016, 3, 9, 9, 5), shanghai(), false), "2016年3月9日 周三 09:05");
    EXPECT_EQ(startRowText(at(2016, 3, 9, 9, 5), shanghai(), true), "2016年03月09日 周三 09:05");
    EXPECT_EQ(startRowText(at(2016, 4, 10, 23, 59), shanghai(), true), "2016年04月10日 周日 23:59");
    auto points = foundation::Json::parse("[1,3,5]").array();
    // When the first argument is false, type and days are ignored. When it is true, type 1 means
    // once, type 2 lists the days, and type 0 gives an empty text.
    EXPECT_EQ(openingCycleText(false, 2, points), "仅一次");
    EXPECT_EQ(openingCycleText(true, 1, points), "仅一次");
    EXPECT_EQ(openingCycleText(true, 2, points), "周期(1,3,5)");
    EXPECT_EQ(openingCycleText(true, 2, {}), "周期()");
    EXPECT_EQ(openingCycleText(true, 0, points), "");
    EXPECT_EQ(chosenCycleText(0), "仅一次");
    EXPECT_EQ(chosenCycleText(1), "周一至周五(周期)");
    EXPECT_EQ(chosenCycleText(2), "自定义(周期)");
}

struct LaunchCase {
    const char* name;
    BookingState state;
    foundation::Date now;
    // Expected; an empty text means the key is absent.
    const char* refusal;
    BookingCall call;
    const char* type;
    const char* start;
    const char* point;
    const char* nameSent;
    const char* length;
    const char* startDate;
    const char* endDate;
};

// Builds a state for a new booking. A missing name and an empty one differ: the first is sent as
// the default name, the second stays empty.
BookingState booking(int type, std::optional<foundation::Date> start,
    std::vector<std::int64_t> point = {}, std::optional<std::string> name = std::nullopt)
{
    BookingState s;
    s.type = type;
    s.start = start;
    s.point = std::move(point);
    s.name = std::move(name);
    s.participants = three();
    return s;
}

// Builds a state for a conference that already exists. Its length of 7200000 ms, two hours,
// differs from the default of five, so a case shows which of the two was sent.
BookingState record(std::int64_t status, int type, foundation::Date start)
{
    BookingState s = booking(type, start, {}, "例会");
    s.hasRecord = true;
    s.status = status;
    s.length = 7200000;
    return s;
}

BookingState withTwo(BookingState s)
{
    s.participants.pop_back();
    return s;
}

// This is set up before main() runs; the calendar inside shanghai() is built on demand, so it is
// ready by then.
const foundation::Date kNow = at(2016, 3, 9, 10, 0, 0);

// The call and the empty texts only fill the fields; SendsOrRefuses returns before it reads them
// when a refusal is expected.
LaunchCase refusedCase(
    const char* name, BookingState state, foundation::Date now, const char* refusal)
{
    return LaunchCase { name, std::move(state), now, refusal, BookingCall::Create, "", "", "", "",
        "", "", "" };
}

class BookingLaunchTest : public testing::TestWithParam<LaunchCase> { };

TEST_P(BookingLaunchTest, SendsOrRefuses)
{
    const LaunchCase& c = GetParam();
    BookingLaunch launch = bookingLaunch(c.state, c.now, shanghai());
    if (*c.refusal) {
        EXPECT_EQ(launch.refusal, c.refusal);
        EXPECT_TRUE(launch.parameters.empty());
        return;
    }
    ASSERT_FALSE(launch.refusal) << *launch.refusal;
    EXPECT_EQ(launch.call, c.call);
    EXPECT_EQ(param(launch, "type"), c.type);
    // For a single conference this is the absolute start. For a repeating one it is the time of
    // day counted from 00:00 UTC: 09:30 in Shanghai is 01:30 UTC, or 5400000 ms, and 07:00 is an
    // hour before midnight, or -3600000.
    EXPECT_EQ(param(launch, "start_time"), c.start);
    EXPECT_EQ(param(launch, "point"), c.point);
    EXPECT_EQ(param(launch, "name"), c.nameSent);
    EXPECT_EQ(param(launch, "length"), c.length);
    EXPECT_EQ(param(launch, "start_date"), c.startDate);
    // The period starts at the current moment but ends at a midnight in Shanghai one month on:
    // from 9 March 10:00 to 9 April 00:00.
    EXPECT_EQ(param(launch, "end_date"), c.endDate);
    EXPECT_EQ(param(launch, "members"), membersText(c.state.participants));
    std::vector<std::string> keys;
    for (const auto& [key, value] : launch.parameters)
        keys.push_back(key);
    std::vector<std::string> expectedKeys { "members", "name", "type", "point", "length",
        "start_time" };
    // The two dates come last and only as a pair. The order of the keys is checked too, not just
    // their presence.
    if (*c.startDate) {
        expectedKeys.push_back("start_date");
        expectedKeys.push_back("end_date");
    }
    EXPECT_EQ(keys, expectedKeys);
}

// 2016-03-10 11:00 +08 and 2016-03-09 10:00 +08 in milliseconds.
#define TOMORROW_11 "1457578800000"
#define NOW_MS "1457488800000"

// Status decides the call for an existing record: 0 updates it, 2 and 3 start an instant
// conference. An update keeps the record's own length and is refused when its start has passed. An
// instant one accepts a past start, because it sends type 0, the current time and the default
// length of 18000000 ms; if the record was a repeating one, the two dates still go along. The
// empty first argument leaves the suite without a prefix, and the last one names each test after
// its case.
INSTANTIATE_TEST_SUITE_P(, BookingLaunchTest,
    testing::Values(
        LaunchCase { "OnceInTheFuture", booking(1, at(2016, 3, 10, 11, 0)), kNow, "",
            BookingCall::Create, "1", TOMORROW_11, "[]", "预定会议", "18000000", "", "" },
        LaunchCase { "OnceNamedEmpty", booking(1, at(2016, 3, 10, 11, 0), {}, ""), kNow, "",
            BookingCall::Create, "1", TOMORROW_11, "[]", "", "18000000", "", "" },
        refusedCase("OnceNeverPicked", booking(1, std::nullopt), kNow, "日期设置不能早于当前时间"),
        refusedCase("OnceNow", booking(1, kNow), kNow, "日期设置不能早于当前时间"),
        refusedCase(
            "OncePast", booking(1, at(2016, 3, 8, 11, 0)), kNow, "日期设置不能早于当前时间"),
        refusedCase(
            "TwoPeople", withTwo(booking(1, at(2016, 3, 10, 11, 0))), kNow, "参会人员不足3人"),
        LaunchCase { "WeekdaysAt0930", booking(2, at(2016, 3, 10, 9, 30), { 1, 2, 3, 4, 5 }), kNow,
            "", BookingCall::Create, "2", "5400000", "[1,2,3,4,5]", "预定会议", "18000000", NOW_MS,
            "1460131200000" },
        LaunchCase { "CustomAt0700IsBeforeUtcMidnight",
            booking(2, at(2016, 3, 10, 7, 0), { 1, 5, 3 }), kNow, "", BookingCall::Create, "2",
            "-3600000", "[1,5,3]", "预定会议", "18000000", NOW_MS, "1460131200000" },
        LaunchCase { "CustomWithNoDayTicked", booking(2, at(2016, 3, 10, 9, 30), {}), kNow, "",
            BookingCall::Create, "2", "5400000", "[]", "预定会议", "18000000", NOW_MS,
            "1460131200000" },
        // Row 0 shows the current time; a repeating launch without a pick takes its time of day.
        LaunchCase { "RepeatingNeverPicked", booking(2, std::nullopt, { 1 }), kNow, "",
            BookingCall::Create, "2", "7200000", "[1]", "预定会议", "18000000", NOW_MS,
            "1460131200000" },
        // 31 January plus one month is "31 February", which rolls over to 3 March (2015).
        LaunchCase { "EndDateRollsOver", booking(2, at(2015, 1, 31, 9, 30), { 1 }),
            at(2015, 1, 31, 8, 0), "", BookingCall::Create, "2", "5400000", "[1]", "预定会议",
            "18000000", "1422662400000", "1425312000000" },
        LaunchCase { "BookedRecordUpdates", record(0, 1, at(2016, 3, 11, 9, 0)), kNow, "",
            BookingCall::Update, "1", "1457658000000", "[]", "例会", "7200000", "", "" },
        refusedCase("BookedRecordInThePastIsRefused", record(0, 1, at(2016, 3, 1, 9, 0)), kNow,
            "日期设置不能早于当前时间"),
        LaunchCase { "FinishedStartsAnInstantOne", record(2, 1, at(2016, 3, 1, 9, 0)), kNow, "",
            BookingCall::Instant, "0", NOW_MS, "[]", "例会", "18000000", "", "" },
        LaunchCase { "FinishedRepeatingStartsAnInstantOne", record(3, 2, at(2016, 3, 1, 9, 0)),
            kNow, "", BookingCall::Instant, "0", NOW_MS, "[]", "例会", "18000000", NOW_MS,
            "1460131200000" }),
    [](const auto& info) { return std::string(info.param.name); });

// The loading and failure texts must match the call, so each of the three calls is made once, with
// the same kinds of state as in the table.
TEST(JTScheduledConferenceParametersTest, EachCallHasItsOwnTexts)
{
    auto create = bookingLaunch(booking(1, at(2016, 3, 10, 11, 0)), kNow, shanghai());
    EXPECT_EQ(create.loadingText, "正在预定电话会议");
    EXPECT_EQ(create.failureText, "预定会议已失败");
    auto update = bookingLaunch(record(0, 1, at(2016, 3, 11, 9, 0)), kNow, shanghai());
    EXPECT_EQ(update.loadingText, "正在更新电话会议");
    EXPECT_EQ(update.failureText, "更新会议已失败");
    auto instant = bookingLaunch(record(2, 1, at(2016, 3, 1, 9, 0)), kNow, shanghai());
    EXPECT_EQ(instant.loadingText, "正在创建即时会议");
    EXPECT_EQ(instant.failureText, "创建会议已失败");
    // 1457488800.789 has no exact double, yet all three decimals must survive the conversion.
    // Times before 1970 keep their minus sign, which early repeating starts depend on.
    EXPECT_EQ(millisecondsText(foundation::Date { 1457488800.789 }), "1457488800789");
    EXPECT_EQ(millisecondsText(foundation::Date { -3600 }), "-3600000");
}

}  // namespace
}  // namespace jtconference
