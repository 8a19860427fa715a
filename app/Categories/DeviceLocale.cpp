#include "app/Categories/DeviceLocale.h"

#include "platform/foundation/Locale.h"

std::string deviceTimeZoneID()
{
    return foundation::TimeZone::current();
}

std::string deviceLocaleID()
{
    return foundation::Locale::current();
}
