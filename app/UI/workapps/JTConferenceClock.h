// The elapsed-time texts of the conference screens, from the screen's tick count (seconds).
#pragma once

#include <cstdint>
#include <string>

namespace jtconference {

// The running screen's clock: "HH:MM:SS", hours growing past two digits from 100 hours on
// ("00:09:05" after 545 ticks, "10:00:00" after 36000).
[[nodiscard]] std::string runningClockText(std::int64_t ticks);
// The call-in screen's clock: "H:M:S" without leading zeros ("1:1:1" after 3661 ticks).
[[nodiscard]] std::string callInClockText(std::int64_t ticks);

}  // namespace jtconference
