/*
 * Adds up wave ticks into a running time, reports when that time passes the limit or reaches a new
 * whole second, and formats the label, with finish() and stop() resetting it between runs.
 */
#include "app/UI/chat/model/JTAudioIndicatorClock.h"

JTAudioIndicatorClock::Tick JTAudioIndicatorClock::tick()
{
    Tick tick;
    auto before = static_cast<std::int64_t>(performTime);
    performTime += kTickSeconds;
    // Passing the limit ends the tick early, so a timed-out tick carries no grewTo.
    if (limitTime >= 1 && performTime > double(limitTime)) {
        tick.timedOut = true;
        return tick;
    }
    auto now = static_cast<std::int64_t>(performTime);
    // Five ticks from 0 reach 1.0, so the fifth reports 1 and the four before it nothing.
    if (now > before)
        tick.grewTo = now;
    return tick;
}

JTAudioIndicatorText JTAudioIndicatorClock::textFor(std::int64_t seconds) const
{
    std::int64_t s = seconds % 60;
    std::int64_t m = seconds / 60;
    JTAudioIndicatorText out;
    if (is4Record && limitTime >= 1 && timeLeft4warn >= 1 && s + timeLeft4warn >= limitTime) {
        out.secondsLeft = limitTime - s;
        out.text = "还能录制" + std::to_string(out.secondsLeft) + "秒";
        out.isWarning = true;
        return out;
    }
    out.text = std::to_string(m) + ":" + std::to_string(s);
    return out;
}

void JTAudioIndicatorClock::finish()
{
    is4Record = false;
    recordTime = performTime;
    performTime = 0;
}

void JTAudioIndicatorClock::stop()
{
    is4Record = true;
    recordTime = 0;
    performTime = 0;
}
