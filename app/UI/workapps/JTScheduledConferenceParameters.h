// The booking screen's decisions, as plain code: the start a pick gives, the settings rows'
// texts, and what "预定会议" / "发起即时会议" sends (which request, with which parameters) or why
// it sends nothing. State, the current moment and the calendar (its zone) come in; nothing here
// reads a clock or touches a view.
#pragma once

#include "app/UI/workapps/JTConferenceMembers.h"

#include "platform/foundation/Locale.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jtconference {

inline constexpr std::int64_t kFiveHoursMs = 18000000;
inline constexpr int kTypeInstant = 0;
inline constexpr int kTypeOnce = 1;
inline constexpr int kTypeRepeating = 2;

struct BookingState {
    bool hasRecord = false;  // opened on an existing conference
    std::int64_t status = 0;  // the record's; 0 booked, anything else finished
    std::optional<std::string> name;  // unset: never named (sent as "预定会议")
    int type = kTypeOnce;
    std::vector<std::int64_t> point;  // weekdays 1 (Monday) to 7, in the order chosen
    std::int64_t length = 0;  // milliseconds; a new booking sends five hours
    std::optional<foundation::Date> start;  // unset until picked, for a new booking
    std::vector<Member> participants;
};

enum class BookingCall {
    Create,  // POST teleconfs, a new booking
    Update,  // PUT teleconfs/<id>, a booked conference
    Instant,  // POST teleconfs of type 0, a finished conference started again
};

struct BookingLaunch {
    // Set when nothing is sent: the toast to show.
    std::optional<std::string> refusal;
    BookingCall call = BookingCall::Create;
    std::string loadingText;
    std::string failureText;
    foundation::Dictionary parameters;  // every value text
};

// What launching sends, or why it sends nothing: fewer than three participants, or a one-time
// booking whose start is unset or not after `now`. A repeating conference with no start picked
// goes at the time of day row 0 shows (`now`).
[[nodiscard]] BookingLaunch bookingLaunch(
    const BookingState& state, foundation::Date now, const foundation::Calendar& calendar);

// Milliseconds since 1970 of `date`, cut toward zero, as signed decimal text.
[[nodiscard]] std::string millisecondsText(foundation::Date date);

// The start a pick gives (the picker's year, month, day, hour, minute, second 0): when it is not
// after `now` it moves one calendar day later, once. nullopt for fields that make no date.
[[nodiscard]] std::optional<foundation::Date> pickedStart(int year, int month, int day, int hour,
    int minute, foundation::Date now, const foundation::Calendar& calendar);

// Row 0's text: "2016年3月9日 周三 09:05" as the screen opens (`padded` false), with month and
// day in two digits after a pick (`padded` true).
[[nodiscard]] std::string startRowText(
    foundation::Date date, const foundation::Calendar& calendar, bool padded);
// Row 1's text as the screen opens: "仅一次" for a new booking or type 1, "周期(1,3,5)" for
// type 2, empty otherwise.
[[nodiscard]] std::string openingCycleText(
    bool hasRecord, int type, const foundation::Array& point);
// Row 1's text after a repeat choice (0 once, 1 Monday to Friday, 2 custom).
[[nodiscard]] std::string chosenCycleText(int choice);

}  // namespace jtconference
