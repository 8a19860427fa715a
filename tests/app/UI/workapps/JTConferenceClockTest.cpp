/*
 * Checks the two clock texts made from a count of seconds and the positions at which participant
 * tiles are laid out. The tile tests pass a count, an area width, a scale and a set of walk
 * measures, and compare the top left corners that come back in tile order.
 */
#include "app/UI/workapps/JTConferenceClock.h"

#include "app/UI/workapps/JTConferenceTileWalk.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace jtconference {
namespace {

TEST(JTConferenceClockTest, RunningAndCallInTexts)
{
    struct Case {
        std::int64_t ticks;
        const char* running;
        const char* callIn;
    };
    // 545 seconds are 9 minutes and 5 seconds, padded in one text and bare in the other. Hours
    // don't roll over into days: 360000 seconds read as 100 hours.
    const Case cases[] = {
        { 0, "00:00:00", "0:0:0" },
        { 1, "00:00:01", "0:0:1" },
        { 59, "00:00:59", "0:0:59" },
        { 545, "00:09:05", "0:9:5" },
        { 3600, "01:00:00", "1:0:0" },
        { 3660, "01:01:00", "1:1:0" },
        { 3661, "01:01:01", "1:1:1" },
        { 36000, "10:00:00", "10:0:0" },
        { 360000, "100:00:00", "100:0:0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(runningClockText(c.ticks), c.running);
        EXPECT_EQ(callInClockText(c.ticks), c.callIn);
    }
}

TEST(JTConferenceTileWalkTest, FiveTilesARowOnEveryPhoneWidth)
{
    for (double width : { 320.0, 375.0, 414.0 }) {
        SCOPED_TRACE(width);
        const double scale = width / 320;
        auto corners = walkTiles(8, width, scale, runningWalk());
        ASSERT_EQ(corners.size(), 8u);
        for (int i = 0; i < 5; ++i) {
            // At width 320 the fifth tile starts at 259.6; a sixth would start at 319.5, so index
            // 5 wraps to the next row at y 94.4.
            EXPECT_NEAR(corners[i].x, (20 + i * 59.9) * scale, 1e-9);
            EXPECT_NEAR(corners[i].y, 20 * scale, 1e-9);
        }
        for (int i = 5; i < 8; ++i) {
            EXPECT_NEAR(corners[i].x, (20 + (i - 5) * 59.9) * scale, 1e-9);
            EXPECT_NEAR(corners[i].y, (20 + 61.4 + 13) * scale, 1e-9);
        }
    }
}

TEST(JTConferenceTileWalkTest, BookingRowsStartLowerAndSitCloser)
{
    auto corners = walkTiles(6, 320, 1, bookingWalk());
    ASSERT_EQ(corners.size(), 6u);
    EXPECT_EQ(corners[0].y, 45);
    EXPECT_NEAR(corners[5].y, 45 + 61.4 + 12, 1e-9);
    EXPECT_EQ(corners[5].x, 20);
    EXPECT_TRUE(walkTiles(0, 320, 1, bookingWalk()).empty());
    // However narrow the area, every row takes one tile.
    auto narrow = walkTiles(2, 40, 1, runningWalk());
    EXPECT_EQ(narrow[0].x, 20);
    EXPECT_EQ(narrow[1].x, 20);
    EXPECT_GT(narrow[1].y, narrow[0].y);
}

}  // namespace
}  // namespace jtconference
