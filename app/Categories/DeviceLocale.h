// The time zone and locale the date helpers use as the device's own: foundation's current ones
// (tests fix them with foundation::TimeZone::setCurrent and foundation::Locale::setCurrent).
#pragma once

#include <string>

[[nodiscard]] std::string deviceTimeZoneID();
[[nodiscard]] std::string deviceLocaleID();
