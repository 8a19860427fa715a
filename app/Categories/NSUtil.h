// NSUtil: time labels for message bubbles and conversation cells, day-count checks on time
// stamps, and the shared stopwatch's shortcuts. A namespace, so other folders can add their
// own NSUtil helpers beside these. Time is foundation::Clock's; the calendar, zone and locale
// are the device's (DeviceLocale.h).
#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace NSUtil {

// Relative label of a moment (seconds since 1970): today "上午 10:05", then "昨天 HH:mm",
// "前天 HH:mm", the weekday ("星期一 HH:mm") up to four days back, "MM月dd日 HH:mm" within 365
// days, else "yy/MM/dd/ HH:mm". A moment from 00:00 today on (or in the future) is today. NaN
// and infinite moments have no label ("").
[[nodiscard]] std::string timeStampLabel(double secondsSince1970);
// Whether the time stamp (seconds, or milliseconds: only the first 10 characters are read)
// lies on a day at most today's local day, or less than 1 (8) days after it.
[[nodiscard]] bool isTimeOut(std::string_view time);
[[nodiscard]] bool isTimeOutAfterSevenDays(std::string_view time);
// Whole days from now until a millisecond stamp, negative for the past, cut toward zero.
[[nodiscard]] std::int32_t isTimeOutDays(std::string_view milliseconds);
// The moment shifted by the device zone's current offset from GMT.
[[nodiscard]] foundation::Date convertTimeZone(double secondsSince1970);

// JTTimeMonitor::sharedTimeMonitor()'s beginMonitor and finishMonitor.
void startCalculateTime();
double finishCalculateTime();

}  // namespace NSUtil
