#include "platform/host/internal/FrameCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace host::internal {
namespace {

// A buffer of w×h pixels whose bytes are all `fill`, with a row gap so strides matter.
struct Pixels {
    Pixels(int w, int h, std::uint8_t fill)
        : stride((w + 3) * 4)
        , bytes(static_cast<std::size_t>(stride) * h, fill)
        , buffer { bytes.data(), w, h, stride }
    {
    }
    std::uint8_t* at(int x, int y) { return bytes.data() + y * stride + x * 4; }
    int stride;
    std::vector<std::uint8_t> bytes;
    PixelBuffer buffer;
};

TEST(FrameCopyTest, SameSizeCopiesOnlyTheArea)
{
    Pixels from(8, 6, 9), to(8, 6, 0);
    PixelRect done = copyFramePixels(from.buffer, to.buffer, { 2, 1, 3, 2 }, 1);
    EXPECT_EQ(done, (PixelRect { 2, 1, 3, 2 }));
    int copied = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            copied += to.at(x, y)[0] == 9;
    EXPECT_EQ(copied, 6);
    EXPECT_EQ(to.at(4, 2)[3], 9);
    EXPECT_EQ(to.at(5, 2)[0], 0);
}

TEST(FrameCopyTest, HalfSizeAveragesBlocksAndWidensToEvenEdges)
{
    Pixels from(8, 6, 0), to(4, 3, 1);
    // One block of four different values: their mean, rounded.
    from.at(2, 2)[0] = 10, from.at(3, 2)[0] = 20, from.at(2, 3)[0] = 30, from.at(3, 3)[0] = 41;
    from.at(2, 2)[3] = 255, from.at(3, 2)[3] = 255, from.at(2, 3)[3] = 255, from.at(3, 3)[3] = 255;
    // An odd area (3,3)-(4,4) covers parts of four blocks: all four are written whole.
    PixelRect done = copyFramePixels(from.buffer, to.buffer, { 3, 3, 2, 2 }, 2);
    EXPECT_EQ(done, (PixelRect { 1, 1, 2, 2 }));
    EXPECT_EQ(to.at(1, 1)[0], 25);  // (10 + 20 + 30 + 41 + 2) / 4
    EXPECT_EQ(to.at(1, 1)[3], 255);
    EXPECT_EQ(to.at(2, 2)[0], 0);
    EXPECT_EQ(to.at(0, 0)[0], 1);  // outside: untouched
    EXPECT_EQ(to.at(3, 1)[0], 1);
}

// Every channel of every halved pixel is the rounded mean of its block, whatever the values:
// the four channels are added side by side, and none may carry into its neighbour.
TEST(FrameCopyTest, HalvingRoundsEachChannelOnItsOwn)
{
    Pixels from(64, 64, 0), to(32, 32, 0);
    std::uint32_t seed = 12345;
    for (auto& b : from.bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    // Blocks at the extremes too: all 255, and 255 beside 0 in every other channel.
    for (int y : { 0, 1 })
        for (int x : { 0, 1 }) {
            std::fill(from.at(x, y), from.at(x, y) + 4, 255);
            std::uint8_t* p = from.at(x + 2, y);
            p[0] = p[2] = 255, p[1] = p[3] = 0;
        }
    // The whole frame, and areas whose rows start and end between groups of four window pixels.
    for (PixelRect area : { PixelRect { 0, 0, 64, 64 }, PixelRect { 2, 4, 58, 20 },
             PixelRect { 6, 0, 14, 2 }, PixelRect { 10, 10, 4, 4 } }) {
        SCOPED_TRACE(::testing::Message() << area.x << "," << area.y << " " << area.width);
        std::fill(to.bytes.begin(), to.bytes.end(), 0);
        const PixelRect done = copyFramePixels(from.buffer, to.buffer, area, 2);
        ASSERT_EQ(done, (PixelRect { area.x / 2, area.y / 2, area.width / 2, area.height / 2 }));
        int wrong = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                for (int c = 0; c < 4; ++c) {
                    const bool inside = x >= done.x && x < done.x + done.width && y >= done.y
                        && y < done.y + done.height;
                    unsigned sum = from.at(2 * x, 2 * y)[c] + from.at(2 * x + 1, 2 * y)[c]
                        + from.at(2 * x, 2 * y + 1)[c] + from.at(2 * x + 1, 2 * y + 1)[c];
                    wrong += to.at(x, y)[c] != (inside ? (sum + 2) / 4 : 0);
                }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(to.at(0, 0)[0], 0) << "outside the last area";
    copyFramePixels(from.buffer, to.buffer, { 0, 0, 4, 2 }, 2);
    EXPECT_EQ(to.at(0, 0)[0], 255);
    EXPECT_EQ(to.at(1, 0)[1], 0);
}

TEST(FrameCopyTest, AreasOutsideEitherBufferAreClamped)
{
    struct Case {
        const char* name;
        PixelRect area;
        int factor;
        PixelRect done;
    };
    for (const Case& c : { Case { "PastTheRightEdge", { 6, 0, 10, 2 }, 1, { 6, 0, 2, 2 } },
             Case { "Negative", { -4, -4, 6, 6 }, 1, { 0, 0, 2, 2 } },
             Case { "Empty", { 3, 3, 0, 5 }, 1, {} }, Case { "Beyond", { 20, 20, 4, 4 }, 2, {} },
             Case { "HalfOfTheWhole", { 0, 0, 8, 6 }, 2, { 0, 0, 4, 3 } } }) {
        SCOPED_TRACE(c.name);
        Pixels from(8, 6, 5), to(c.factor == 1 ? 8 : 4, c.factor == 1 ? 6 : 3, 0);
        EXPECT_EQ(copyFramePixels(from.buffer, to.buffer, c.area, c.factor), c.done);
    }
}

}  // namespace
}  // namespace host::internal
