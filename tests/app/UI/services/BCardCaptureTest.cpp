// The card photo's scaling and reduction before the recognition upload.
#include "app/UI/services/BCardCapture.h"

#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// A photo of `w` × `h` pixels in 8-pixel blocks of random colour: JPEG cannot make it small.
std::shared_ptr<ui::Image> captureNoisePhoto(int w, int h, unsigned seed)
{
    // With a scale of 1.0, points and pixels are the same, so w and h are the real pixel size.
    auto photo = std::make_shared<ui::Image>(w, h, 1.0);
    // Each pixel is written as one 32-bit value at y * w + x, which needs four bytes per pixel and
    // rows without padding.
    auto* pixels = reinterpret_cast<std::uint32_t*>(photo->pixels());
    // A fixed seed gives the same photo on each run, so the encoded sizes checked below do not
    // vary with chance.
    std::mt19937 random(seed);
    // Rounding up gives a partly filled block at the edge its own entry: a height of 300 needs
    // (300 + 7) / 8 = 38 blocks.
    const int blocksAcross = (w + 7) / 8;
    std::vector<std::uint32_t> blocks(
        static_cast<std::size_t>(blocksAcross) * static_cast<std::size_t>((h + 7) / 8));
    for (auto& b : blocks)
        b = random() & 0xffffff;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t rgb
                = blocks[static_cast<std::size_t>((y / 8) * blocksAcross + x / 8)];
            // The mask keeps the low four bits of each channel, so neighbouring pixels differ
            // slightly even inside one block. The top byte is then set to full opacity.
            const std::uint32_t grain = random() & 0x0f0f0f;
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w)
                + static_cast<std::size_t>(x)]
                = 0xff000000 | (rgb ^ grain);
        }
    return photo;
}

struct ScaleCase {
    double width, height;
    double factor;  // expected
    int scaledWidth, scaledHeight;
};

TEST(BCardCaptureTest, PhotosAreBoundedBeforeEncoding)
{
    // A longer side above 1024 is shrunk to 1024; otherwise a shorter side under 500 is enlarged
    // to 500. For 1025x400 the shrinking wins, although 400 is under 500. For 1024x499 the
    // enlarging takes the width to 1024 * 500 / 499, about 1026, past the upper bound.
    for (const ScaleCase& c : { ScaleCase { 3264, 2448, 1024.0 / 3264, 1024, 768 },
             ScaleCase { 2448, 3264, 1024.0 / 3264, 768, 1024 },
             ScaleCase { 400, 300, 500.0 / 300, 667, 500 }, ScaleCase { 1024, 800, 1, 1024, 800 },
             ScaleCase { 600, 500, 1, 600, 500 }, ScaleCase { 1025, 400, 1024.0 / 1025, 1024, 400 },
             ScaleCase { 1024, 499, 500.0 / 499, 1026, 500 } }) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_FLOAT_EQ(
            bcardcapture::scaleFactorFor({ c.width, c.height }), static_cast<float>(c.factor));
        auto photo = std::make_shared<ui::Image>(
            static_cast<int>(c.width), static_cast<int>(c.height), 1.0);
        auto scaled = bcardcapture::scaledForUpload(photo);
        ASSERT_TRUE(scaled);
        EXPECT_EQ(scaled->pixelWidth(), c.scaledWidth);
        EXPECT_EQ(scaled->pixelHeight(), c.scaledHeight);
        EXPECT_EQ(scaled->scale(), 1.0);
        if (c.factor == 1) {
            // This compares pointers: the very same image object must come back.
            EXPECT_EQ(scaled, photo) << "an unscaled photo is not redrawn";
        }
    }
    EXPECT_FALSE(bcardcapture::scaledForUpload(nullptr));
    EXPECT_FALSE(bcardcapture::uploadBytes(std::make_shared<ui::Image>(0, 0, 1.0)));
}

TEST(BCardCaptureTest, ReductionStartsAboveFiveHundredWholeKilobytes)
{
    // Sizes count in whole kilobytes of 1024 bytes: 513023 / 1024 gives 500, which is not above
    // the limit, while 513024 is exactly 501 * 1024.
    EXPECT_FALSE(bcardcapture::needsReduction(512'999));
    EXPECT_FALSE(bcardcapture::needsReduction(513'023));
    EXPECT_TRUE(bcardcapture::needsReduction(513'024));
    EXPECT_FALSE(bcardcapture::needsReduction(0));
}

TEST(BCardCaptureTest, SmallDataIsTheFullQualityJpegOfTheScaledPhoto)
{
    auto photo = captureNoisePhoto(400, 300, 7);
    auto bytes = bcardcapture::uploadBytes(photo);
    ASSERT_TRUE(bytes);
    auto scaled = bcardcapture::scaledForUpload(photo);
    ASSERT_TRUE(scaled);
    auto full = scaled->encodeJPEG(1.0);
    ASSERT_TRUE(full);
    // Were the full-quality data over the limit, the upload would be reduced and the byte
    // comparison below would no longer apply.
    ASSERT_FALSE(bcardcapture::needsReduction(full->size()));
    EXPECT_EQ(*bytes, *full);
    auto decoded = ui::Image::decode(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 667);
    EXPECT_EQ(decoded->pixelHeight(), 500);
}

TEST(BCardCaptureTest, LargeDataIsReducedBelowTheLimitAtTheSameSize)
{
    auto photo = captureNoisePhoto(3264, 2448, 11);
    auto scaled = bcardcapture::scaledForUpload(photo);
    ASSERT_TRUE(scaled);
    auto full = scaled->encodeJPEG(1.0);
    ASSERT_TRUE(full);
    // This makes sure the photo really takes the reduction path; a small encoding would prove
    // nothing.
    ASSERT_TRUE(bcardcapture::needsReduction(full->size())) << full->size();
    auto bytes = bcardcapture::uploadBytes(photo);
    ASSERT_TRUE(bytes);
    EXPECT_LT(bytes->size(), full->size());
    EXPECT_FALSE(bcardcapture::needsReduction(bytes->size())) << bytes->size();
    auto decoded = ui::Image::decode(*bytes);
    ASSERT_TRUE(decoded);
    // The pixel size is still that of the scaled photo, so the bytes were saved without shrinking
    // the picture further.
    EXPECT_EQ(decoded->pixelWidth(), 1024);
    EXPECT_EQ(decoded->pixelHeight(), 768);
}

}  // namespace
