#include "app/Categories/ui/ImageEX.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace {

using imageex::ImagePtr;

ImagePtr solid(ui::Size size, double scale = 1.0, ui::Color c = {0.2, 0.5, 0.8, 1})
{
    ui::ImageContext ctx(size, scale);
    ctx.context().fillRect({0, 0, size.width, size.height}, c);
    return ctx.makeImage();
}

// Noise does not compress, so JPEG sizes fall with quality.
ImagePtr noisy(int w, int h)
{
    auto img = std::make_shared<ui::Image>(w, h, 1.0);
    std::mt19937 rng(7);
    auto* p = reinterpret_cast<std::uint32_t*>(img->pixels());
    for (int i = 0; i < w * h; ++i)
        p[i] = 0xFF000000u | (rng() & 0xFFFFFF);
    return img;
}

TEST(ImageEXTest, ResetSizeKeepsTheLongerSideAt1024)
{
    struct Case { ui::Size in; int w, h; };
    for (auto c : {Case{{2048, 2048}, 1024, 1024}, Case{{3000, 1000}, 1024, 342},
                   Case{{800, 600}, 800, 600}}) {
        SCOPED_TRACE(c.in.width);
        auto data = imageex::resetSizeOfImageData(solid(c.in), 0);
        ASSERT_TRUE(data);
        auto back = ui::Image::decode(*data);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pixelWidth(), c.w);
        EXPECT_EQ(back->pixelHeight(), c.h);  // 341.33 points make 342 pixels
    }
}

TEST(ImageEXTest, QualityLoopStopsNearTheLowestQuality)
{
    auto img = noisy(256, 256);
    auto best = img->encodeJPEG(0.9f);
    auto limited = imageex::compressImageData(img, 1);  // impossible limit
    ASSERT_TRUE(best && limited);
    EXPECT_LT(limited->size(), best->size());
    EXPECT_EQ(*limited, *img->encodeJPEG(0.9f - 8 * 0.1f > 0 ? 0.9f - 0.1f * 8 : 0.1f));
    auto easy = imageex::compressImageData(img, 100 * 1024 * 1024);
    EXPECT_EQ(*easy, *best);
}

TEST(ImageEXTest, ResetSizeWithALimitShrinksTheData)
{
    auto img = noisy(600, 600);
    auto unlimited = imageex::resetSizeOfImageData(img, 0);
    auto limited = imageex::resetSizeOfImageData(img, 50);
    ASSERT_TRUE(unlimited && limited);
    EXPECT_GT(unlimited->size() >> 10, 50u);
    EXPECT_LT(limited->size(), unlimited->size());
}

TEST(ImageEXTest, ScaleToScaleNearOneReturnsTheSameImage)
{
    auto img = solid({10, 20});
    EXPECT_EQ(imageex::scaleImageToScale(img, 1.00005f), img);
    auto half = imageex::scaleImageToScale(img, 0.5f);
    EXPECT_EQ(half->size(), (ui::Size{5, 10}));
}

TEST(ImageEXTest, CropRoundsToMultiplesOfEightAroundTheCentre)
{
    auto img = solid({300, 300});
    auto cut = imageex::cropImage(img, {50, 50, 101, 99});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->pixelWidth(), 104);
    EXPECT_EQ(cut->pixelHeight(), 96);
    struct Case { ui::ImageOrientation o; ui::Rect expected; };
    ui::Rect r{10, 20, 30, 40};
    auto base = solid({200, 100});
    for (auto c : {Case{ui::ImageOrientation::Up, {10, 20, 30, 40}},
                   Case{ui::ImageOrientation::Down, {160, 40, 30, 40}},
                   Case{ui::ImageOrientation::Left, {140, 10, 40, 30}},
                   Case{ui::ImageOrientation::RightMirrored, {20, 60, 40, 30}}}) {
        auto img2 = base->withOrientation(c.o);
        EXPECT_EQ(imageex::convertCropRect(r, *img2), c.expected) << static_cast<int>(c.o);
    }
}

TEST(ImageEXTest, CircleImageIsASquareOfTheShorterSide)
{
    ui::Screen::setScale(2);
    auto circle = imageex::circleImage(solid({100, 50}));
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->pixelWidth(), 100);
    EXPECT_EQ(circle->pixelHeight(), 100);
    EXPECT_EQ(circle->pixelColor(1, 1).alpha, 0);     // outside the circle
    EXPECT_GT(circle->pixelColor(50, 50).alpha, 0.99);
}

TEST(ImageEXTest, FixOrientationAndGray)
{
    auto up = solid({4, 2});
    EXPECT_EQ(imageex::fixOrientation(up), up);
    auto turned = imageex::fixOrientation(up->withOrientation(ui::ImageOrientation::Left));
    EXPECT_EQ(turned->orientation(), ui::ImageOrientation::Up);
    EXPECT_EQ(turned->pixelWidth(), 2);
    auto grey = imageex::grayImage(solid({1, 1}, 1, {1, 0, 0, 1}));
    ui::Color c = grey->pixelColor(0, 0);
    EXPECT_NEAR(c.red, 76 / 255.0, 1e-9);  // 0.3 × 255 truncated
    EXPECT_EQ(c.red, c.blue);
}

TEST(ImageEXTest, WriteToFileByType)
{
    auto dir = std::filesystem::temp_directory_path() / ("imageex-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto img = solid({8, 8});
    struct Case { const char* type; bool ok; };
    for (auto c : {Case{"png", true}, Case{"PNG", true}, Case{"jpeg", true}, Case{"JPEG", true},
                   Case{"Png", false}, Case{"gif", false}}) {
        SCOPED_TRACE(c.type);
        auto path = dir / (std::string("out.") + c.type);
        EXPECT_EQ(imageex::writeToFile(img, path, c.type), c.ok);
        EXPECT_EQ(std::filesystem::exists(path), c.ok);
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
    }
    EXPECT_FALSE(imageex::writeToFile(img, dir / "no" / "such" / "dir.png", "png"));
    std::filesystem::remove_all(dir);
}

TEST(ImageEXTest, Base64AndColourImages)
{
    EXPECT_EQ(imageex::imageFromBase64String("not base64!"), nullptr);
    EXPECT_EQ(imageex::imageFromBase64String(""), nullptr);
    // A 1 × 1 GIF.
    auto gif = imageex::imageFromBase64String(
        "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->pixelWidth(), 1);
    ui::Screen::setScale(2);
    auto colour = imageex::imageWithColor(ui::Color::tint(), {10, 5});
    EXPECT_EQ(colour->pixelWidth(), 20);
    EXPECT_EQ(imageex::constuctImageWithColor(ui::Color::tint(), {1, 44})->pixelHeight(), 44);
}

}  // namespace
