// The time texts of the work circle, from a moment's "yyyy-MM-dd HH:mm:ss" in the current
// time zone: today (from local midnight) shows the time of day, an earlier day of this year
// (the local year of now) month, day and time, an earlier year the whole date. Pure; any
// thread.
#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace workcircle {

// "HH:mm" today, "MM-dd HH:mm" earlier this year, "yyyy-MM-dd HH:mm:ss" before; "" for an
// empty text; nullopt for a text that is not of the pattern. `nowSeconds` is seconds since
// 1970 (the shared clock's wall time when unset).
[[nodiscard]] std::optional<std::string> computeShowTime(
    std::string_view time, std::optional<double> nowSeconds = std::nullopt);
// "今天", "MM-dd", or "yyyy\nMM-dd"; the same empty and failure cases.
[[nodiscard]] std::optional<std::string> timeFormat(
    std::string_view time, std::optional<double> nowSeconds = std::nullopt);

}  // namespace workcircle
