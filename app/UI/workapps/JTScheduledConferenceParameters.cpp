/*
 * Turns the booking screen's state into a request description and into the texts its rows show.
 * bookingLaunch() first checks whether anything may be sent, then fills the parameters common to
 * all requests, and finally picks the call, overriding some values when a finished conference is
 * started again. pickedStart() prepares the start that later comes back in the state. Moments are
 * read and built through the calendar passed in, so its zone decides what day and hour they mean.
 */
#include "app/UI/workapps/JTScheduledConferenceParameters.h"

#include "platform/foundation/Json.h"

#include <cmath>
#include <cstdio>

namespace jtconference {

namespace {

// Starts at Sunday because the calendar's weekday runs from 1 for Sunday: 4 gives "周三". The
// weekdays in a booking's point count from Monday instead, so they must not be looked up here.
const char* const kWeekdayNames[] = { "周日", "周一", "周二", "周三", "周四", "周五", "周六" };

std::string twoDigits(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

std::string weekdayName(int weekday)
{
    return weekday >= 1 && weekday <= 7 ? kWeekdayNames[weekday - 1] : "";
}

// Keeps the order of the list, as ticked by the user. An empty list becomes an empty JSON array,
// and "[]" also stands in when writing fails.
std::string pointText(const std::vector<std::int64_t>& point)
{
    foundation::Array numbers;
    for (std::int64_t day : point)
        numbers.push_back(foundation::Value(day));
    return foundation::Json::write(foundation::Value(std::move(numbers))).value_or("[]");
}

// The same time of day on 1 January 1970, in the calendar's zone: a repeating conference's
// start carries only the time.
foundation::Date timeOfDayOn1970(foundation::Date start, const foundation::Calendar& calendar)
{
    // With a zone eight hours ahead of UTC, 09:05 becomes 01:05 UTC on 1 January 1970, which is
    // later sent as 3900000 milliseconds.
    foundation::DateComponents c = calendar.components(start);
    foundation::DateComponents day;
    day.year = 1970;
    day.month = 1;
    day.day = 1;
    day.hour = c.hour;
    day.minute = c.minute;
    day.second = c.second;
    return calendar.date(day).value_or(start);
}

// Midnight of the same day number one month after `now`; a day the next month lacks rolls over
// (31 January gives 3 March in a common year).
foundation::Date endDate(foundation::Date now, const foundation::Calendar& calendar)
{
    foundation::DateComponents c = calendar.components(now);
    foundation::DateComponents end;
    end.year = c.year;
    // In December this is month 13, passed on as it is for the calendar to resolve. If no date
    // comes of it, the function returns `now`.
    end.month = c.month + 1;
    end.day = c.day;
    end.hour = 0;
    end.minute = 0;
    end.second = 0;
    return calendar.date(end).value_or(now);
}

// The call stays at its default and the parameters stay empty, so a caller has to look at refusal
// before anything else.
BookingLaunch refused(const char* toast)
{
    BookingLaunch launch;
    launch.refusal = toast;
    return launch;
}

}  // namespace

std::string millisecondsText(foundation::Date date)
{
    // Cut toward zero, past the sub-microsecond noise of the product (x.789 s is not exact).
    double ms = date.secondsSince1970 * 1000.0;
    // 1999.5 ms becomes "1999" and -1.5 ms becomes "-1"; a product of 1788.9999999 is still read
    // as 1789.
    ms = ms >= 0 ? std::floor(ms + 1e-3) : std::ceil(ms - 1e-3);
    return std::to_string(static_cast<long long>(ms));
}

BookingLaunch bookingLaunch(
    const BookingState& state, foundation::Date now, const foundation::Calendar& calendar)
{
    if (state.participants.size() <= 2)
        return refused("参会人员不足3人");
    // Only an existing record can be finished; for a new booking the status plays no part.
    const bool finished = state.hasRecord && state.status != 0;
    std::optional<foundation::Date> start = state.start;
    // Moved to 1970 even when the user picked a full date. That puts it before `now`, which is why
    // the check below is limited to one-time bookings.
    if (state.type == kTypeRepeating)
        start = timeOfDayOn1970(start.value_or(now), calendar);
    // A finished conference passes even with an old start, because its start is replaced by `now`
    // further down.
    if (state.type == kTypeOnce && !finished
        && (!start || start->secondsSince1970 <= now.secondsSince1970))
        return refused("日期设置不能早于当前时间");

    BookingLaunch launch;
    foundation::Dictionary& p = launch.parameters;
    p.set("members", foundation::Value(membersText(state.participants)));
    p.set("name", foundation::Value(state.name.value_or("预定会议")));
    p.set("type", foundation::Value(std::to_string(state.type)));
    p.set("point", foundation::Value(pointText(state.point)));
    const std::int64_t length = state.hasRecord ? state.length : kFiveHoursMs;
    p.set("length", foundation::Value(std::to_string(length)));
    p.set("start_time", foundation::Value(millisecondsText(start.value_or(now))));
    if (state.type == kTypeRepeating) {
        p.set("start_date", foundation::Value(millisecondsText(now)));
        p.set("end_date", foundation::Value(millisecondsText(endDate(now, calendar))));
    }
    // Replaces the type, length and start set above, so the new conference begins now and runs
    // five hours whatever the record said. Members, name and point stay.
    if (finished) {
        launch.call = BookingCall::Instant;
        launch.loadingText = "正在创建即时会议";
        launch.failureText = "创建会议已失败";
        p.set("type", foundation::Value(std::to_string(kTypeInstant)));
        p.set("length", foundation::Value(std::to_string(kFiveHoursMs)));
        p.set("start_time", foundation::Value(millisecondsText(now)));
    } else if (state.hasRecord) {
        launch.call = BookingCall::Update;
        launch.loadingText = "正在更新电话会议";
        launch.failureText = "更新会议已失败";
    } else {
        launch.call = BookingCall::Create;
        launch.loadingText = "正在预定电话会议";
        launch.failureText = "预定会议已失败";
    }
    return launch;
}

std::optional<foundation::Date> pickedStart(int year, int month, int day, int hour, int minute,
    foundation::Date now, const foundation::Calendar& calendar)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d:00", year, month, day, hour, minute);
    auto start = foundation::parseDate(text, "yyyy/MM/dd HH:mm:ss", calendar.timeZone());
    if (!start)
        return std::nullopt;
    // At 10:30, picking 10:30 today gives tomorrow at 10:30, since the seconds are 0. A pick four
    // days back moves only to three days back, and bookingLaunch() then refuses it for a one-time
    // booking.
    if (start->secondsSince1970 <= now.secondsSince1970)
        return calendar.addingDays(*start, 1);
    return start;
}

std::string startRowText(foundation::Date date, const foundation::Calendar& calendar, bool padded)
{
    foundation::DateComponents c = calendar.components(date);
    std::string month = padded ? twoDigits(c.month) : std::to_string(c.month);
    std::string day = padded ? twoDigits(c.day) : std::to_string(c.day);
    return std::to_string(c.year) + "年" + month + "月" + day + "日 " + weekdayName(c.weekday) + " "
        + twoDigits(c.hour) + ":" + twoDigits(c.minute);
}

std::string openingCycleText(bool hasRecord, int type, const foundation::Array& point)
{
    if (!hasRecord || type == kTypeOnce)
        return "仅一次";
    if (type != kTypeRepeating)
        return "";
    std::string days;
    for (const foundation::Value& d : point) {
        // Entries that are not plain numbers are passed over without leaving a comma: 1, true, 3
        // gives "周期(1,3)". With no number left the text is "周期()".
        if (!d.isNumber() || d.isBool())
            continue;
        if (!days.empty())
            days += ",";
        days += std::to_string(d.longLongValue());
    }
    return "周期(" + days + ")";
}

// Any choice other than 1 or 2 reads as once.
std::string chosenCycleText(int choice)
{
    if (choice == 2)
        return "自定义(周期)";
    if (choice == 1)
        return "周一至周五(周期)";
    return "仅一次";
}

}  // namespace jtconference
