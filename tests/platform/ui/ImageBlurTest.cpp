/*
 * Checks a box blur against averages worked out by hand and by a slow reference. Small images are
 * built pixel by pixel as premultiplied 32-bit values, blurred, and read back the same way. The
 * blur factor first becomes an odd box side in pixels, and each output channel is the rounded mean
 * over that square with the edge pixels repeated.
 */
#include "platform/ui/ImageBlur.h"

#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace ui {
namespace {

std::uint32_t pixelAt(const Image& image, int x, int y)
{
    std::uint32_t p;
    // Rows start a stride apart, which may be more than width times 4. Copying the bytes avoids
    // reading them through a pointer of another type. Both coordinates must lie inside the image.
    std::memcpy(&p, image.pixels() + y * image.stride() + x * 4, 4);
    return p;
}

void setPixel(Image& image, int x, int y, std::uint32_t argb)
{
    std::memcpy(image.pixels() + y * image.stride() + x * 4, &argb, 4);
}

std::uint8_t channel(std::uint32_t p, int c)
{
    // Channel 0 is the lowest byte and 3 is the alpha, in the top byte.
    return static_cast<std::uint8_t>(p >> (8 * c));
}

// The mean of each channel over the side × side square around (x, y), edges repeated.
std::uint32_t referenceMean(const Image& image, int x, int y, int side)
{
    // The side must be odd: 9 gives a reach of 4 each way, and 4 + 1 + 4 columns match the area
    // divided by below.
    const int r = side / 2;
    std::uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        std::uint64_t sum = 0;
        for (int dy = -r; dy <= r; ++dy) {
            for (int dx = -r; dx <= r; ++dx) {
                int sx = std::clamp(x + dx, 0, image.pixelWidth() - 1);
                int sy = std::clamp(y + dy, 0, image.pixelHeight() - 1);
                sum += channel(pixelAt(image, sx, sy), c);
            }
        }
        std::uint64_t area = static_cast<std::uint64_t>(side) * side;
        // Half the area is added to round to nearest: a mean of 141.67 becomes 142.
        out |= static_cast<std::uint32_t>((sum + area / 2) / area) << (8 * c);
    }
    return out;
}

Image filled(int w, int h, std::uint32_t argb)
{
    Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            setPixel(image, x, y, argb);
    return image;
}

TEST(ImageBlurTest, BoxSideIsTheFactorTimesAHundredMadeOdd)
{
    struct Case {
        double blur;
        int side;
    };
    // 0.08 gives 8, which is even and goes up to 9; 0.05 gives 5, already odd. A factor worth less
    // than one pixel still gives a side of 1.
    for (Case c :
        { Case { 0.08, 9 }, Case { 0.05, 5 }, Case { 0.09, 9 }, Case { 0.1, 11 }, Case { 0.02, 3 },
            Case { 0.01, 1 }, Case { 0.005, 1 }, Case { 0, 1 }, Case { 1, 101 } }) {
        SCOPED_TRACE(c.blur);
        EXPECT_EQ(boxBlurSide(c.blur), c.side);
    }
}

TEST(ImageBlurTest, OnePixelSpreadsEvenlyOverTheBox)
{
    Image image = filled(31, 31, 0xff000000);
    setPixel(image, 15, 15, 0xffffffff);
    auto out = boxBlur(image, 0.08);  // a 9-pixel box

    const std::uint32_t share = 0xff030303;  // 255 / 81 rounds to 3
    for (int d : { -4, 0, 4 }) {
        SCOPED_TRACE(d);
        EXPECT_EQ(pixelAt(*out, 15 + d, 15), share);
        EXPECT_EQ(pixelAt(*out, 15, 15 + d), share);
        EXPECT_EQ(pixelAt(*out, 15 + d, 15 + d), share);
    }
    for (int d : { -5, 5 }) {
        SCOPED_TRACE(d);
        EXPECT_EQ(pixelAt(*out, 15 + d, 15), 0xff000000u);
        EXPECT_EQ(pixelAt(*out, 15, 15 + d), 0xff000000u);
    }
}

TEST(ImageBlurTest, EdgesRepeatTheOutermostPixels)
{
    // A white first column: the box at x = 0 reaches 4 pixels past the edge, which repeat it.
    Image image = filled(20, 5, 0xff000000);
    for (int y = 0; y < 5; ++y)
        setPixel(image, 0, y, 0xffffffff);
    auto out = boxBlur(image, 0.08);

    struct Case {
        int x;
        std::uint8_t grey;
    };
    // At x = 0 the box covers -4 to 4, where five of nine columns are white: 5 * 255 / 9 rounds to
    // 142. Each step right loses one white column, down to none at x = 5.
    for (Case c :
        { Case { 0, 142 }, Case { 1, 113 }, Case { 3, 57 }, Case { 4, 28 }, Case { 5, 0 } }) {
        SCOPED_TRACE(c.x);
        for (int y = 0; y < 5; ++y) {
            std::uint32_t p = pixelAt(*out, c.x, y);
            EXPECT_EQ(channel(p, 0), c.grey);
            EXPECT_EQ(channel(p, 3), 255);
        }
    }
}

TEST(ImageBlurTest, MatchesTheMeanOverTheSquareEverywhere)
{
    std::mt19937 random(7);
    struct Case {
        const char* name;
        int width;
        int height;
        double blur;
    };
    // The sides are 9, 9, 11, 9 and 3, so three images are smaller than their box in some
    // direction and the clamping works on both sides at once.
    for (Case c :
        { Case { "screen-like", 37, 23, 0.08 }, Case { "box wider than image", 3, 40, 0.08 },
            Case { "box taller than image", 40, 2, 0.1 }, Case { "one pixel", 1, 1, 0.08 },
            Case { "small box", 16, 16, 0.03 } }) {
        SCOPED_TRACE(c.name);
        Image image(c.width, c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // Premultiplied: no colour channel above the alpha.
                std::uint32_t a = random() % 256;
                std::uint32_t p = a << 24;
                for (int ch = 0; ch < 3; ++ch)
                    p |= (a ? random() % (a + 1) : 0) << (8 * ch);
                setPixel(image, x, y, p);
            }
        }
        auto out = boxBlur(image, c.blur);
        // pixelAt does not check its coordinates, so a wrong size has to stop the test here.
        ASSERT_EQ(out->pixelWidth(), c.width);
        ASSERT_EQ(out->pixelHeight(), c.height);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                wrong += pixelAt(*out, x, y) != referenceMean(image, x, y, boxBlurSide(c.blur));
        EXPECT_EQ(wrong, 0);
    }
}

TEST(ImageBlurTest, AnEvenColourAndTranslucencyStayAsTheyWere)
{
    const std::uint32_t halfRed = 0x80800000;  // premultiplied red at alpha 128
    Image image = filled(12, 12, halfRed);
    auto out = boxBlur(image, 0.08);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(pixelAt(*out, x, y), halfRed) << x << "," << y;
}

TEST(ImageBlurTest, KeepsScaleAndOrientationAndLeavesTheSourceAlone)
{
    Image source = filled(10, 6, 0xff000000);
    setPixel(source, 5, 3, 0xffffffff);
    auto tagged = source.withScale(2)->withOrientation(ImageOrientation::Left);
    // Factor 0.05 makes a 5-pixel box, which thins the white pixel to 1 part in 25.
    auto out = boxBlur(*tagged, 0.05);
    EXPECT_EQ(out->scale(), 2);
    EXPECT_EQ(out->orientation(), ImageOrientation::Left);
    EXPECT_EQ(pixelAt(*tagged, 5, 3), 0xffffffffu);
    EXPECT_NE(pixelAt(*out, 5, 3), 0xffffffffu);
}

TEST(ImageBlurTest, AFactorUnderTwoHundredthsCopies)
{
    Image source = filled(4, 4, 0xff000000);
    setPixel(source, 1, 1, 0xff102030);
    auto out = boxBlur(source, 0.019);
    ASSERT_NE(out.get(), &source);
    // Even a 3-pixel box would spread the marked pixel over its neighbours, so equal bytes show
    // that nothing was averaged.
    EXPECT_EQ(std::memcmp(out->pixels(), source.pixels(), 4 * 4 * 4), 0);
}

}  // namespace
}  // namespace ui
