/*
 * Checks images by drawing small bitmaps in an ImageContext, passing them through encoding,
 * decoding, cropping, scaling or rotation, and reading single pixels back with pixelColor().
 * Inputs that must be refused are built byte by byte and have to decode to null. Lookup by name
 * runs in a fixture that writes real PNG files to a temporary directory and redirects shared
 * settings (resource directory, skin suffix, log sink), so its teardown has to reset them before
 * another test runs.
 */
#include "platform/ui/Image.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Resources.h"
#include "platform/ui/GraphicsContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ui {
namespace {

// A 2 × 1 bitmap: red on the left, blue on the right.
std::shared_ptr<Image> redBlue()
{
    ImageContext ctx({ 2, 1 }, 1.0);
    ctx.context().fillRect({ 0, 0, 1, 1 }, Color { 1, 0, 0, 1 });
    ctx.context().fillRect({ 1, 0, 1, 1 }, Color { 0, 0, 1, 1 });
    return ctx.makeImage();
}

// Compares all four channels separately; the default tolerance of 0.02 is about five steps of an
// 8-bit channel (5/255), which leaves room for rounding in storage and blending.
bool near(const Color& a, const Color& b, double tolerance = 0.02)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance
        && std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

TEST(ImageTest, PngRoundTripKeepsPixelsAndAlpha)
{
    // 3 × 2 points at scale 2 give 6 × 4 pixels. The fill covers just the left point, pixel
    // columns 0 and 1, so pixel (5, 3) has to come back fully transparent.
    ImageContext ctx({ 3, 2 }, 2.0);
    ctx.context().fillRect({ 0, 0, 1, 2 }, Color { 0.2, 0.4, 0.6, 0.5 });
    auto img = ctx.makeImage();
    auto png = img->encodePNG();
    ASSERT_TRUE(png);
    auto back = Image::decode(*png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 6);
    EXPECT_EQ(back->pixelHeight(), 4);
    EXPECT_TRUE(near(back->pixelColor(0, 0), { 0.2, 0.4, 0.6, 0.5 }));
    EXPECT_EQ(back->pixelColor(5, 3).alpha, 0);
}

TEST(ImageTest, JpegQualityTradesSizeAndDecodes)
{
    ImageContext ctx({ 64, 64 }, 1.0);
    for (int i = 0; i < 64; i += 4)
        ctx.context().fillRect({ double(i), 0, 2, 64 }, Color { i / 64.0, 0.3, 1 - i / 64.0, 1 });
    auto img = ctx.makeImage();
    auto high = img->encodeJPEG(0.95), low = img->encodeJPEG(0.1);
    ASSERT_TRUE(high && low);
    EXPECT_LT(low->size(), high->size());
    auto back = Image::decode(*high);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 64);
}

TEST(ImageTest, GarbageDoesNotDecode)
{
    for (const foundation::Data& bytes :
        { foundation::Data {}, foundation::Data { 1, 2, 3 }, foundation::Data(100, 0x89) })
        EXPECT_EQ(Image::decode(bytes), nullptr);
}

TEST(ImageTest, AnimatedGifKeepsItsFrames)
{
    // Two 1 × 1 frames of 100 ms each, black then white.
    const unsigned char gif[]
        = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x21,
              0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x21,
              0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0, 0x3B };
    auto img = Image::decode(foundation::Data(gif, gif + sizeof gif));
    ASSERT_TRUE(img);
    ASSERT_EQ(img->frames().size(), 2u);
    EXPECT_NEAR(img->duration(), 0.2, 1e-9);
    EXPECT_NE(img->frames()[0]->pixelColor(0, 0), img->frames()[1]->pixelColor(0, 0));
}

TEST(ImageTest, OrientationSwapsSidesAndUprightRotates)
{
    struct Case {
        ImageOrientation o;
        int w, h;
        Point red;  // where the stored left pixel ends up
    };
    for (auto c : { Case { ImageOrientation::Up, 2, 1, { 0, 0 } },
             Case { ImageOrientation::Down, 2, 1, { 1, 0 } },
             Case { ImageOrientation::Right, 1, 2, { 0, 0 } },
             Case { ImageOrientation::Left, 1, 2, { 0, 1 } },
             Case { ImageOrientation::UpMirrored, 2, 1, { 1, 0 } },
             Case { ImageOrientation::RightMirrored, 1, 2, { 0, 1 } } }) {
        SCOPED_TRACE(static_cast<int>(c.o));
        // The stored bitmap is 2 × 1. A quarter turn swaps the sides that size() reports, and
        // upright() then moves the pixels: with Left the result is 1 × 2 and red lands at the
        // bottom, (0, 1).
        auto img = redBlue()->withOrientation(c.o);
        EXPECT_EQ(img->size(), (Size { double(c.w), double(c.h) }));
        auto up = img->upright();
        EXPECT_EQ(up->orientation(), ImageOrientation::Up);
        ASSERT_EQ(up->pixelWidth(), c.w);
        EXPECT_TRUE(near(up->pixelColor(int(c.red.x), int(c.red.y)), { 1, 0, 0, 1 }));
    }
}

TEST(ImageTest, CropAndScale)
{
    auto img = redBlue();
    // The rectangle runs to x = 6 but the bitmap ends at 2, so the crop is clipped to the one blue
    // pixel; a rectangle wholly outside gives null instead.
    auto right = img->cropped({ 1, 0, 5, 5 });
    ASSERT_TRUE(right);
    EXPECT_EQ(right->pixelWidth(), 1);
    EXPECT_TRUE(near(right->pixelColor(0, 0), { 0, 0, 1, 1 }));
    EXPECT_EQ(img->cropped({ 10, 10, 2, 2 }), nullptr);
    auto big = img->scaledTo({ 20, 10 }, 2.0);
    EXPECT_EQ(big->pixelWidth(), 40);
    EXPECT_EQ(big->size(), (Size { 20, 10 }));
    // Columns 2 and 37 lie near the outer edges, well away from the seam at column 20, where
    // scaling may blend red into blue.
    EXPECT_TRUE(near(big->pixelColor(2, 5), { 1, 0, 0, 1 }));
    EXPECT_TRUE(near(big->pixelColor(37, 5), { 0, 0, 1, 1 }));
}

class NamedImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time from deleting each other's
        // files.
        dir_ = std::filesystem::temp_directory_path() / ("ui-named-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "images");
        redBlue()->withScale(2)->writePNG(dir_ / "images" / "icon@2x.png");
        ImageContext ctx({ 1, 1 }, 1.0);
        ctx.context().fillRect({ 0, 0, 1, 1 }, Color { 0, 1, 0, 1 });
        ctx.makeImage()->writePNG(dir_ / "images" / "icon_green.png");
        foundation::Resources::setDirectory(dir_);
        Image::setSkinSuffix("");
        // The sink captures this fixture, so it must be removed before the fixture is destroyed.
        // The message arrives as a view and is stored as a string of its own.
        foundation::setLogSink([this](foundation::LogLevel, std::string_view, std::string_view m) {
            logs_.emplace_back(m);
        });
    }
    void TearDown() override
    {
        foundation::setLogSink(nullptr);
        Image::setSkinSuffix("");
        foundation::Resources::setDirectory({});
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::vector<std::string> logs_;
};

TEST_F(NamedImageTest, FindsRetinaFileAndSkinVariant)
{
    auto img = Image::named("icon");
    EXPECT_FALSE(img->isPlaceholder());
    EXPECT_EQ(img->scale(), 2.0);
    EXPECT_EQ(img->size(), (Size { 1, 0.5 }));
    Image::setSkinSuffix("green");
    // The same name was already loaded under the earlier suffix; the new one has to take effect
    // all the same, and the green pixel tells icon_green.png from the red and blue icon.
    auto skinned = Image::named("icon");
    EXPECT_TRUE(near(skinned->pixelColor(0, 0), { 0, 1, 0, 1 }));
    EXPECT_TRUE(logs_.empty());
}

TEST_F(NamedImageTest, MissingImageIsAVisiblePlaceholderAndAWarning)
{
    for (const char* name : { "no_such_image", "../escape", "" }) {
        SCOPED_TRACE(name);
        logs_.clear();
        auto img = Image::named(name);
        ASSERT_TRUE(img);
        EXPECT_TRUE(img->isPlaceholder());
        EXPECT_GT(img->pixelColor(img->pixelWidth() / 2, img->pixelHeight() / 2).alpha, 0.5);
        ASSERT_EQ(logs_.size(), 1u);
        EXPECT_NE(logs_[0].find("missing image"), std::string::npos);
        EXPECT_EQ(Image::namedIfExists(name), nullptr);
    }
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

TEST(ImageTest, PicturesDeclaringHugeSizesAreRefusedBeforeDecoding)
{
    // Writes width and height with the highest byte first, as PNG stores them: 100000 is
    // 0x000186A0 and becomes 00 01 86 A0. The header declares a size, but no pixel data follows.
    auto png = [](std::uint32_t w, std::uint32_t h) {
        foundation::Data d
            = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
        for (std::uint32_t v : { w, h })
            for (int s = 24; s >= 0; s -= 8)
                d.push_back(static_cast<std::uint8_t>(v >> s));
        d.insert(d.end(), { 8, 6, 0, 0, 0, 0, 0, 0, 0 });
        return d;
    };
    // GIF stores the low byte first, so 20000 (0x4E20) becomes 20 4E. Screen and frame sizes are
    // separate arguments because a tiny screen can still announce a huge frame.
    auto gif = [](std::uint16_t sw, std::uint16_t sh, std::uint16_t fw, std::uint16_t fh) {
        foundation::Data d = { 'G', 'I', 'F', '8', '9', 'a', std::uint8_t(sw),
            std::uint8_t(sw >> 8), std::uint8_t(sh), std::uint8_t(sh >> 8), 0, 0, 0, 0x2C, 0, 0, 0,
            0, std::uint8_t(fw), std::uint8_t(fw >> 8), std::uint8_t(fh), std::uint8_t(fh >> 8), 0,
            2, 2, 0x44, 0x01, 0, 0x3B };
        return d;
    };
    foundation::Data jpeg = { 0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, 0x4E, 0x20, 0x4E, 0x20, 3 };
    foundation::Data bmp = { 'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0 };
    struct Case {
        const char* name;
        foundation::Data bytes;
    };
    // 100000 × 1 is few pixels but one very long side, while 10000 × 10000 has shorter sides and a
    // hundred million pixels, so the cases reach both side and area.
    for (const auto& c : std::vector<Case> { { "PNG 100000 wide", png(100000, 1) },
             { "PNG 10000 × 10000", png(10000, 10000) },
             { "GIF screen 58853 square", gif(0xE5E5, 0xE5E5, 1, 1) },
             { "GIF frame beyond a small screen", gif(1, 1, 20000, 20000) },
             { "JPEG 20000 × 20000", jpeg }, { "Not a format we read", bmp } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Image::decode(c.bytes), nullptr);
    }
}

// Text drawing leaves cairo's current point behind; an ellipse drawn next must not join it with a
// stray line.
TEST(ImageTest, EllipsesAfterTextDrawNoStrayLine)
{
    for (bool filled : { false, true }) {
        SCOPED_TRACE(filled ? "fill" : "stroke");
        ImageContext ctx({ 100, 100 }, 1.0);
        GraphicsContext& g = ctx.context();
        g.drawText("Ab", { 0, 0, 40, 20 }, Font::system(14), Color { 0, 0, 0, 1 });
        // A stroke 2 wide reaches one point outside this rectangle, to 69, and the scan below ends
        // at 67. The text's box ends at (40, 20), where the scan begins, so neither shape belongs
        // in the scanned area.
        const Rect ellipse { 70, 70, 20, 20 };
        if (filled)
            g.fillEllipse(ellipse, Color { 1, 0, 0, 1 });
        else
            g.strokeEllipse(ellipse, 2, Color { 1, 0, 0, 1 });
        auto img = ctx.makeImage();
        // Between the text and the circle nothing is drawn.
        for (int x = 40; x < 68; ++x)
            for (int y = 20; y < 68; ++y)
                ASSERT_EQ(img->pixelColor(x, y).alpha, 0) << x << "," << y;
    }
}

}  // namespace
}  // namespace ui
