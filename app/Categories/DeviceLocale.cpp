#include "app/Categories/DeviceLocale.h"

#include "platform/foundation/Locale.h"

std::string deviceTimeZoneID()
{
    return foundation::TimeZone::current();
}

std::string deviceLocaleID()
{
    // The screens are in Chinese: "下午 12:33" and "星期三" whatever the process was started
    // under (C.UTF-8 would give "PM 12:33" and English weekdays).
    return "zh_CN";
}
