#include "platform/host/internal/FrameCopy.h"

#include <gtest/gtest.h>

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
