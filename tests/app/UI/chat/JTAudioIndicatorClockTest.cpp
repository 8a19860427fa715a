// The recording indicator's clock: the label for whole seconds (no zero padding, the warning
// in the last ten seconds of a 60-second limit) and the 0.2-second ticks up to the time-out.
#include "app/UI/chat/model/JTAudioIndicatorClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// With these values the warning starts at 60 - 10 = 50 seconds. is4Record keeps its default.
JTAudioIndicatorClock chatClock()
{
    JTAudioIndicatorClock clock;
    clock.limitTime = 60;
    clock.timeLeft4warn = 10;
    return clock;
}

// The warning counts from the seconds within the minute, not from the whole running time. So 110
// seconds is 1:50 and gives 60 - 50 = 10 left, while 61 seconds is 1:01 and shows the plain "1:1".
// Playback, a zero limit and a zero warning time each switch the warning off, and secondsLeft is
// then 0.
TEST(JTAudioIndicatorClockTest, LabelPerSecond)
{
    struct Case {
        const char* name;
        bool recording;
        std::int64_t limit, warn, seconds;
        std::string text;
        bool warning;
        std::int64_t left;
    };
    const std::vector<Case> cases = {
        { "SevenSeconds", true, 60, 10, 7, "0:7", false, 0 },
        { "FortyNine", true, 60, 10, 49, "0:49", false, 0 },
        { "FiftyWarnsTen", true, 60, 10, 50, "还能录制10秒", true, 10 },
        { "FiftyNineWarnsOne", true, 60, 10, 59, "还能录制1秒", true, 1 },
        { "MinutesAndSeconds", true, 60, 10, 61, "1:1", false, 0 },
        { "SecondsCountWithinTheMinute", true, 60, 10, 110, "还能录制10秒", true, 10 },
        { "PlaybackNeverWarns", false, 60, 10, 55, "0:55", false, 0 },
        { "NoLimitNoWarning", true, 0, 10, 55, "0:55", false, 0 },
        { "NoWarningTime", true, 60, 0, 55, "0:55", false, 0 },
        { "Zero", true, 60, 10, 0, "0:0", false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JTAudioIndicatorClock clock;
        clock.is4Record = c.recording;
        clock.limitTime = c.limit;
        clock.timeLeft4warn = c.warn;
        auto text = clock.textFor(c.seconds);
        EXPECT_EQ(text.text, c.text);
        EXPECT_EQ(text.isWarning, c.warning);
        EXPECT_EQ(text.secondsLeft, c.left);
    }
}

TEST(JTAudioIndicatorClockTest, TicksShowEachSecondAndTimeOutJustPastTheLimit)
{
    auto clock = chatClock();
    std::vector<std::int64_t> shown;
    int ticks = 0;
    // The bound of 1000 ends the loop if the clock fails to time out; the count below then fails
    // instead of the test hanging.
    for (; ticks < 1000; ++ticks) {
        auto tick = clock.tick();
        if (tick.timedOut)
            break;
        if (tick.grewTo)
            shown.push_back(*tick.grewTo);
    }
    // The 300th tick's running time (60.0000000000003 after 300 additions of 0.2) passes 60.
    EXPECT_EQ(ticks + 1, 300);
    EXPECT_GT(clock.performTime, 60.0);
    EXPECT_LT(clock.performTime, 60.2);
    // Seconds 1 to 59, once each: 0 is not reported as growth, and the loop leaves at the time-out
    // before it could record a 60.
    ASSERT_EQ(shown.size(), 59U);
    EXPECT_EQ(shown.front(), 1);
    EXPECT_EQ(shown.back(), 59);
}

// The limit is left at its default here. 2000 ticks of 0.2 make 400 seconds, and the tolerance
// absorbs the rounding that so many additions pile up.
TEST(JTAudioIndicatorClockTest, NoLimitNeverTimesOut)
{
    JTAudioIndicatorClock clock;
    for (int i = 0; i < 2000; ++i)
        ASSERT_FALSE(clock.tick().timedOut);
    EXPECT_NEAR(clock.performTime, 400, 1e-6);
}

// 17 ticks of 0.2 are 3.4 seconds. finish() moves them from performTime to recordTime and leaves
// recording mode, so that playback can count from 0; stop() clears both times and returns to
// recording mode.
TEST(JTAudioIndicatorClockTest, FinishKeepsTheTimeAndStopForgetsIt)
{
    auto clock = chatClock();
    for (int i = 0; i < 17; ++i)
        (void)clock.tick();
    clock.finish();
    EXPECT_FALSE(clock.is4Record);
    EXPECT_NEAR(clock.recordTime, 3.4, 1e-9);
    EXPECT_EQ(clock.performTime, 0);
    clock.stop();
    EXPECT_TRUE(clock.is4Record);
    EXPECT_EQ(clock.recordTime, 0);
    EXPECT_EQ(clock.performTime, 0);
}

}  // namespace
