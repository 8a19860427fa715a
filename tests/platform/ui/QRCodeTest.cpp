#include "platform/ui/QRCode.h"

#include "platform/ui/Image.h"

#if ORBALT_HAS_QRDECODER
#include "testservers/common/QrDecoder.h"
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ui {
namespace {

// Alpha of pixel (x, y): 255 where a module was filled, 0 elsewhere.
int alphaAt(const Image& image, int x, int y)
{
    std::uint32_t p;
    std::memcpy(&p, image.pixels() + y * image.stride() + x * 4, 4);
    return static_cast<int>(p >> 24);
}

// The image as zbar reads it: dark modules black on white.
std::vector<std::uint8_t> grey(const Image& image)
{
    std::vector<std::uint8_t> out(
        static_cast<std::size_t>(image.pixelWidth()) * image.pixelHeight());
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            out[static_cast<std::size_t>(y) * image.pixelWidth() + x]
                = alphaAt(image, x, y) ? 0 : 255;
    return out;
}

TEST(QRCodeTest, EmptyTextGivesNothing)
{
    EXPECT_FALSE(QRCode::encode("").has_value());
    EXPECT_EQ(QRCode::imageFor("", 240), nullptr);
}

TEST(QRCodeTest, TooLongForAnyVersionGivesNothing)
{
    // Version 40 at level L holds 2,953 bytes in 8-bit mode.
    EXPECT_TRUE(QRCode::encode(std::string(2953, 'a')).has_value());
    EXPECT_FALSE(QRCode::encode(std::string(2954, 'a')).has_value());
}

TEST(QRCodeTest, SmallestVersionThatHoldsTheBytes)
{
    // Level L, 8-bit: version 1 holds 17 bytes, version 2 32, version 10 271.
    struct Case {
        std::size_t bytes;
        int version;
    };
    for (const Case& c : { Case { 17, 1 }, Case { 18, 2 }, Case { 32, 2 }, Case { 33, 3 },
             Case { 271, 10 }, Case { 272, 11 } }) {
        SCOPED_TRACE(c.bytes);
        auto code = QRCode::encode(std::string(c.bytes, 'x'));
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(code->version(), c.version);
        EXPECT_EQ(code->size(), 17 + 4 * c.version);
    }
}

TEST(QRCodeTest, FinderPatternsSitInThreeCorners)
{
    auto code = QRCode::encode("https://example.com");
    ASSERT_TRUE(code.has_value());
    const int n = code->size();
    for (auto [r, c] : { std::pair { 0, 0 }, std::pair { 0, n - 7 }, std::pair { n - 7, 0 } }) {
        SCOPED_TRACE(::testing::Message() << r << "," << c);
        for (int i = 0; i < 7; ++i) {
            EXPECT_TRUE(code->isDark(r, c + i));
            EXPECT_TRUE(code->isDark(r + 6, c + i));
            EXPECT_TRUE(code->isDark(r + i, c));
        }
        EXPECT_FALSE(code->isDark(r + 1, c + 1));  // the white ring
        EXPECT_TRUE(code->isDark(r + 3, c + 3));  // the dark centre
    }
}

TEST(QRCodeTest, ImageHasThreeModuleMarginAndWholePixelModules)
{
    auto code = QRCode::encode("hello");  // version 1: 21 modules, 27 with the margin
    ASSERT_TRUE(code.has_value());
    ASSERT_EQ(code->size(), 21);
    auto image = code->image(270.9);  // truncated to 270 pixels: modules of 10.033
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelWidth(), 270);
    EXPECT_EQ(image->pixelHeight(), 270);
    const double m = 270.9 / 27;
    const int first = static_cast<int>(std::lround(3 * m));  // 30
    EXPECT_EQ(first, 30);
    // The margin is transparent, the top-left finder's corner module black from its first pixel.
    EXPECT_EQ(alphaAt(*image, first - 1, first), 0);
    EXPECT_EQ(alphaAt(*image, first, first - 1), 0);
    EXPECT_EQ(alphaAt(*image, first, first), 255);
    // Every pixel is fully on or off: no half-covered edges.
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 270; ++x) {
            const int a = alphaAt(*image, x, y);
            ASSERT_TRUE(a == 0 || a == 255) << x << "," << y;
        }
    // Each module's square matches the matrix.
    for (int r = 0; r < 21; ++r)
        for (int c = 0; c < 21; ++c) {
            const int x = static_cast<int>((c + 3.5) * m);
            const int y = static_cast<int>((r + 3.5) * m);
            ASSERT_EQ(alphaAt(*image, x, y) != 0, code->isDark(r, c)) << r << "," << c;
        }
    // The bottom and right margins are clear.
    for (int i = 0; i < 270; ++i) {
        EXPECT_EQ(alphaAt(*image, 269, i), 0);
        EXPECT_EQ(alphaAt(*image, i, 269), 0);
    }
}

TEST(QRCodeTest, SideUnderOnePixelGivesNothing)
{
    auto code = QRCode::encode("x");
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(code->image(0.5), nullptr);
    EXPECT_EQ(code->image(-3), nullptr);
    EXPECT_NE(code->image(1), nullptr);
}

#if ORBALT_HAS_QRDECODER
TEST(QRCodeTest, ReadsBackAsTheSameBytes)
{
    const std::vector<std::string> texts = {
        "https://cards.example/zoz_uz/sharecard/shareCard.html?userinfo=%7B%22name%22%3A%22"
        "%E5%BC%A0%E4%BC%9F%22%7D",
        "MixedCase AbC xyz",  // case kept: no alphanumeric mode folding
        "张伟 & \"quoted\" #tag",
        std::string(300, 'q'),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        auto image = QRCode::imageFor(text, 240);
        ASSERT_NE(image, nullptr);
        auto pixels = grey(*image);
        auto found = testservers::decodeQrGray(
            pixels.data(), image->pixelWidth(), image->pixelHeight(), image->pixelWidth());
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0], text);
    }
}
#endif

}  // namespace
}  // namespace ui
