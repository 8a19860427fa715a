// The time texts of the work circle. The server writes its times as "yyyy-MM-dd HH:mm:ss" in
// its own zone (serverTimeZone()); they are read in that zone and shown in the device's, as the
// chat shows its times: today (from the device's midnight) shows the time of day, an earlier
// day of this year (the device's year of now) month, day and time, an earlier year the whole
// date. Pure but for the setting; any thread.
#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace workcircle {

// The zone the work-circle server writes its times in, from ORBALT_WORKCIRCLETIMEZONE, else
// the user default "workCircleTimeZone", else kDefaultServerTimeZone; an identifier the time
// zone data does not know is skipped. Read at each call.
inline constexpr const char* kDefaultServerTimeZone = "GMT+08:00";
[[nodiscard]] std::string serverTimeZone();

// `date` as the server writes it ("yyyy-MM-dd HH:mm:ss" in serverTimeZone()).
[[nodiscard]] std::string serverTimeText(foundation::Date date);

// "HH:mm" today, "MM-dd HH:mm" earlier this year, "yyyy-MM-dd HH:mm:ss" before, all in the
// device's zone; "" for an empty text; nullopt for a text that is not of the pattern.
// `nowSeconds` is seconds since 1970 (the shared clock's wall time when unset).
[[nodiscard]] std::optional<std::string> computeShowTime(
    std::string_view time, std::optional<double> nowSeconds = std::nullopt);
// "今天", "MM-dd", or "yyyy\nMM-dd"; the same empty and failure cases.
[[nodiscard]] std::optional<std::string> timeFormat(
    std::string_view time, std::optional<double> nowSeconds = std::nullopt);

}  // namespace workcircle
