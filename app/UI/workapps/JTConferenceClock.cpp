/*
 * Turns a count of seconds into clock text, either padded to two digits or plain; hours are never
 * wrapped into days.
 */
#include "app/UI/workapps/JTConferenceClock.h"

#include <cstdio>

namespace jtconference {

std::string runningClockText(std::int64_t ticks)
{
    // A negative count would put a minus sign into the parts, so it reads as zero.
    if (ticks < 0)
        ticks = 0;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(ticks / 3600),
        static_cast<long long>((ticks / 60) % 60), static_cast<long long>(ticks % 60));
    return text;
}

std::string callInClockText(std::int64_t ticks)
{
    if (ticks < 0)
        ticks = 0;
    // Even the largest 64-bit count has 16 hour digits, which fits with room to spare.
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%lld:%lld", static_cast<long long>(ticks / 3600),
        static_cast<long long>((ticks / 60) % 60), static_cast<long long>(ticks % 60));
    return text;
}

}  // namespace jtconference
