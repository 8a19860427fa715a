// The time zone and locale the date helpers use as the device's own: foundation's current time
// zone (tests fix it with foundation::TimeZone::setCurrent), and always the zh_CN locale, the
// language of every screen.
#pragma once

#include <string>

[[nodiscard]] std::string deviceTimeZoneID();
[[nodiscard]] std::string deviceLocaleID();
