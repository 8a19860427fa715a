// The stall meter times each main-loop task and each measured call while it is alive: counts
// are exact, and the longest stretch is at least the busy work the slowest one did.
#include "platform/foundation/StallMeter.h"

#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

// Keeps the main thread busy for `seconds` of steady time, as a heavy task would.
void busyFor(double seconds)
{
    const double until = StallMeter::now() + seconds;
    while (StallMeter::now() < until) { }
}

class StallMeterTest : public ::testing::Test {
protected:
    void SetUp() override { RunLoop::main().drain(); }
};

TEST_F(StallMeterTest, EachLoopTaskIsOneStretchAndTheSlowestIsTheLongest)
{
    StallMeter meter;
    RunLoop::main().post([] {});
    RunLoop::main().post([] { busyFor(0.02); });
    RunLoop::main().post([] {});
    EXPECT_EQ(RunLoop::main().drain(), 3u);
    EXPECT_EQ(meter.count(), 3u);
    EXPECT_GE(meter.longest(), 0.02);
    EXPECT_LE(meter.longest(), meter.total());
}

TEST_F(StallMeterTest, AMeasuredCallCountsWithTheTasksItRuns)
{
    StallMeter meter;
    meter.measure([] {
        RunLoop::main().post([] { busyFor(0.01); });
        RunLoop::main().drain();
        busyFor(0.01);
    });
    EXPECT_EQ(meter.count(), 2u) << "the task inside, then the call as a whole";
    EXPECT_GE(meter.longest(), 0.02);
}

TEST_F(StallMeterTest, OnlyLiveMetersCountAndNestedOnesSeeTheSameTasks)
{
    RunLoop::main().post([] { busyFor(0.01); });
    RunLoop::main().drain();
    EXPECT_FALSE(StallMeter::isActive());

    StallMeter outer;
    RunLoop::main().post([] {});
    RunLoop::main().drain();
    {
        StallMeter inner;
        RunLoop::main().post([] { busyFor(0.01); });
        RunLoop::main().drain();
        EXPECT_EQ(inner.count(), 1u);
        EXPECT_GE(inner.longest(), 0.01);
    }
    RunLoop::main().post([] {});
    RunLoop::main().drain();
    EXPECT_EQ(outer.count(), 3u);
    EXPECT_GE(outer.longest(), 0.01);
    outer.reset();
    EXPECT_EQ(outer.count(), 0u);
    EXPECT_EQ(outer.longest(), 0.0);
}

}  // namespace
}  // namespace foundation
