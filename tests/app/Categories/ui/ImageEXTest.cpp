/*
 * Checks the image helpers: resizing and compressing, cropping, orientation, icon shapes,
 * stretching, blurring, Base64 input and writing to disk. Sources are drawn in memory with flat
 * colours or fixed noise, and results are judged by pixel size and by single pixels picked where a
 * wrong result would show. Several helpers size their canvas by the process-wide screen scale, so
 * tests that depend on it set it first.
 */
#include "app/Categories/ui/ImageEX.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace {

using imageex::ImagePtr;

// The size is in points, so the image has size × scale pixels in each direction; at the default
// scale of 1 the two are equal.
ImagePtr solid(ui::Size size, double scale = 1.0, ui::Color c = { 0.2, 0.5, 0.8, 1 })
{
    ui::ImageContext ctx(size, scale);
    ctx.context().fillRect({ 0, 0, size.width, size.height }, c);
    return ctx.makeImage();
}

// Noise does not compress, so JPEG sizes fall with quality.
ImagePtr noisy(int w, int h)
{
    auto img = std::make_shared<ui::Image>(w, h, 1.0);
    // A fixed seed gives the same noise in every run, so the encoded sizes compared by the tests
    // do not vary.
    std::mt19937 rng(7);
    auto* p = reinterpret_cast<std::uint32_t*>(img->pixels());
    // Fills the three colour bytes with noise and sets the top byte to 0xFF, which keeps each
    // pixel opaque.
    for (int i = 0; i < w * h; ++i)
        p[i] = 0xFF000000u | (rng() & 0xFFFFFF);
    return img;
}

TEST(ImageEXTest, ResetSizeKeepsTheLongerSideAt1024)
{
    struct Case {
        ui::Size in;
        int w, h;
    };
    for (auto c : { Case { { 2048, 2048 }, 1024, 1024 }, Case { { 3000, 1000 }, 1024, 342 },
             Case { { 800, 600 }, 800, 600 } }) {
        SCOPED_TRACE(c.in.width);
        // A limit of 0 means no limit on the data size, so only the 1024 bound is at work. 800 ×
        // 600 is already within it and keeps its size.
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
    // No JPEG can meet this limit, so the loop runs through all its quality steps and returns its
    // last attempt instead of failing.
    auto limited = imageex::compressImageData(img, 1);  // impossible limit
    ASSERT_TRUE(best && limited);
    EXPECT_LT(limited->size(), best->size());
    // Eight steps of 0.1 down from 0.9 leave about 0.1, which is still above zero, so the first
    // branch supplies the expected quality.
    EXPECT_EQ(*limited, *img->encodeJPEG(0.9f - 8 * 0.1f > 0 ? 0.9f - 0.1f * 8 : 0.1f));
    // The first encoding at 0.9 already meets this limit, so it is returned as it is.
    auto easy = imageex::compressImageData(img, 100 * 1024 * 1024);
    EXPECT_EQ(*easy, *best);
}

TEST(ImageEXTest, ResetSizeWithALimitShrinksTheData)
{
    auto img = noisy(600, 600);
    auto unlimited = imageex::resetSizeOfImageData(img, 0);
    auto limited = imageex::resetSizeOfImageData(img, 50);
    ASSERT_TRUE(unlimited && limited);
    // The data must exceed 50 KiB without a limit, or the limited call would have nothing to
    // shrink and the next check would mean little.
    EXPECT_GT(unlimited->size() >> 10, 50u);
    EXPECT_LT(limited->size(), unlimited->size());
}

TEST(ImageEXTest, ScaleToScaleNearOneReturnsTheSameImage)
{
    auto img = solid({ 10, 20 });
    // Compares pointers: a factor within a tiny distance of 1 hands back the input image and draws
    // no new one.
    EXPECT_EQ(imageex::scaleImageToScale(img, 1.00005f), img);
    auto half = imageex::scaleImageToScale(img, 0.5f);
    EXPECT_EQ(half->size(), (ui::Size { 5, 10 }));
}

TEST(ImageEXTest, CropRoundsToMultiplesOfEightAroundTheCentre)
{
    auto img = solid({ 300, 300 });
    // 101 / 8 = 12.6 rounds to 13 blocks, 104 pixels, and 99 / 8 = 12.4 rounds to 12 blocks, 96
    // pixels. One side grows and the other shrinks.
    auto cut = imageex::cropImage(img, { 50, 50, 101, 99 });
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->pixelWidth(), 104);
    EXPECT_EQ(cut->pixelHeight(), 96);
    struct Case {
        ui::ImageOrientation o;
        ui::Rect expected;
    };
    ui::Rect r { 10, 20, 30, 40 };
    auto base = solid({ 200, 100 });
    // The rectangle is mapped into the 200 × 100 stored pixels. Down mirrors both axes: 200 - 10 -
    // 30 = 160 and 100 - 20 - 40 = 40. Left swaps the sides and gives x = 200 - 20 - 40 = 140.
    // RightMirrored swaps them too, with y = 100 - 10 - 30 = 60.
    for (auto c : { Case { ui::ImageOrientation::Up, { 10, 20, 30, 40 } },
             Case { ui::ImageOrientation::Down, { 160, 40, 30, 40 } },
             Case { ui::ImageOrientation::Left, { 140, 10, 40, 30 } },
             Case { ui::ImageOrientation::RightMirrored, { 20, 60, 40, 30 } } }) {
        auto img2 = base->withOrientation(c.o);
        EXPECT_EQ(imageex::convertCropRect(r, *img2), c.expected) << static_cast<int>(c.o);
    }
}

TEST(ImageEXTest, CircleImageIsASquareOfTheShorterSide)
{
    // At scale 2 the shorter side of 50 points makes a circle 100 pixels across.
    ui::Screen::setScale(2);
    auto circle = imageex::circleImage(solid({ 100, 50 }));
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->pixelWidth(), 100);
    EXPECT_EQ(circle->pixelHeight(), 100);
    EXPECT_EQ(circle->pixelColor(1, 1).alpha, 0);  // outside the circle
    EXPECT_GT(circle->pixelColor(50, 50).alpha, 0.99);
}

TEST(ImageEXTest, FixOrientationAndGray)
{
    auto up = solid({ 4, 2 });
    EXPECT_EQ(imageex::fixOrientation(up), up);
    // Turning the 4 × 2 image upright swaps its sides, so the width becomes 2.
    auto turned = imageex::fixOrientation(up->withOrientation(ui::ImageOrientation::Left));
    EXPECT_EQ(turned->orientation(), ui::ImageOrientation::Up);
    EXPECT_EQ(turned->pixelWidth(), 2);
    auto grey = imageex::grayImage(solid({ 1, 1 }, 1, { 1, 0, 0, 1 }));
    ui::Color c = grey->pixelColor(0, 0);
    EXPECT_NEAR(c.red, 76 / 255.0, 1e-9);  // 0.3 × 255 truncated
    EXPECT_EQ(c.red, c.blue);
}

TEST(ImageEXTest, WriteToFileByType)
{
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    auto dir = std::filesystem::temp_directory_path() / ("imageex-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto img = solid({ 8, 8 });
    struct Case {
        const char* type;
        bool ok;
    };
    // The type is matched in all lower or all upper case only: "Png" is refused like an unknown
    // type, and no file appears.
    for (auto c : { Case { "png", true }, Case { "PNG", true }, Case { "jpeg", true },
             Case { "JPEG", true }, Case { "Png", false }, Case { "gif", false } }) {
        SCOPED_TRACE(c.type);
        auto path = dir / (std::string("out.") + c.type);
        EXPECT_EQ(imageex::writeToFile(img, path, c.type), c.ok);
        EXPECT_EQ(std::filesystem::exists(path), c.ok);
        // No temporary file may stay beside the target, whether the write succeeded or was
        // refused.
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
    // Only unbroken Base64 reads: the same picture wrapped or with a blank is refused.
    for (const char* broken : { "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAA\r\nAAABAAEAAAIBRAA7",
             " R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7",
             "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA" }) {
        // The last text is one character short, so it no longer fills whole groups of four.
        EXPECT_EQ(imageex::imageFromBase64String(broken), nullptr) << broken;
    }
    ui::Screen::setScale(2);
    auto colour = imageex::imageWithColor(ui::Color::tint(), { 10, 5 });
    // imageWithColor takes points and follows the screen scale, 10 × 2 = 20 pixels, while
    // constuctImageWithColor takes its 44 as pixels.
    EXPECT_EQ(colour->pixelWidth(), 20);
    EXPECT_EQ(imageex::constuctImageWithColor(ui::Color::tint(), { 1, 44 })->pixelHeight(), 44);
}

}  // namespace

namespace {

TEST(ImageEXShapesTest, PixelSizedCanvasesAndCorners)
{
    ui::Screen::setScale(2);
    auto img = solid({ 10, 10 });
    auto icon = imageex::iconImageWithWidth(img, 30, 20, 8);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixelWidth(), 60);
    EXPECT_EQ(icon->pixelHeight(), 40);
    // The canvas has the doubled pixel size but reports scale 1, so its size in points is 60 × 40
    // and not 30 × 20.
    EXPECT_EQ(icon->scale(), 1);
    EXPECT_EQ(icon->pixelColor(0, 0).alpha, 0);
    auto top = imageex::topCornerWithWidth(img, 30, 20, 10);
    EXPECT_EQ(top->pixelColor(0, 0).alpha, 0);  // rounded top-left
    EXPECT_GT(top->pixelColor(0, 39).alpha, 0.99);  // square bottom-left
    auto bottom = imageex::bottomCornerWithWidth(img, 30, 20, 10);
    EXPECT_GT(bottom->pixelColor(0, 0).alpha, 0.99);
    EXPECT_EQ(bottom->pixelColor(0, 39).alpha, 0);
}

TEST(ImageEXShapesTest, SquareIconCoversAndFramesTheImage)
{
    ui::Screen::setScale(1);
    ui::ImageContext ctx({ 40, 20 }, 1.0);
    ctx.context().fillRect({ 0, 0, 10, 20 }, { 1, 0, 0, 1 });  // red left edge, cut away
    ctx.context().fillRect({ 10, 0, 30, 20 }, { 0, 0, 1, 1 });
    // To cover a 20 × 20 square, the 40 × 20 image keeps its size and loses 10 columns on each
    // side. Those on the left are exactly the red ones, so column 3 shows source column 13, which
    // is blue.
    auto icon = imageex::iconImageWithWidth(ctx.makeImage(), 20, 0, 2, { 0, 1, 0, 1 });
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixelWidth(), 20);
    EXPECT_GT(icon->pixelColor(10, 10).blue, 0.9);
    EXPECT_GT(icon->pixelColor(0, 10).green, 0.9);  // the border
    EXPECT_LT(icon->pixelColor(3, 10).red, 0.1);  // the red edge fell outside
    // The scale outlives the test, so it goes back to the 2 that the neighbouring tests use.
    ui::Screen::setScale(2);
}

TEST(ImageEXShapesTest, LightAlphaOverlayAndMerge)
{
    ui::Screen::setScale(2);
    auto light = imageex::linghtImage(solid({ 1, 1 }, 1, ui::Color::rgb(100, 50, 10)));
    EXPECT_NEAR(light->pixelColor(0, 0).red, 128 / 255.0, 1e-9);  // 0.8 × 160
    auto faded = imageex::imageByApplyingAlpha(solid({ 4, 4 }), 0.5);
    EXPECT_NEAR(faded->pixelColor(1, 1).alpha, 0.5, 0.01);
    EXPECT_EQ(faded->pixelWidth(), 8);
    auto badge = solid({ 2, 2 }, 1, { 1, 0, 0, 1 });
    // 10.5 points at scale 2 are 21 pixels, but the result is 10 wide: the size in points loses
    // its fraction and becomes the pixel size. The 2 × 2 badge then covers columns 8 and 9 at the
    // bottom right.
    auto marked = imageex::addCorner(solid({ 10.5, 10 }, 2.0), badge);  // 10.5 points
    EXPECT_EQ(marked->pixelWidth(), 10);
    EXPECT_GT(marked->pixelColor(9, 9).red, 0.99);
    EXPECT_LT(marked->pixelColor(7, 9).red, 0.5);
    auto merged = imageex::mergeImage(solid({ 10, 10 }, 1, ui::Color::clear()), badge, { 0, 0 }, 1);
    // 10 points at scale 2 make 20 pixels, so (19, 19) is the far corner, which neither the clear
    // base nor the badge paints.
    EXPECT_EQ(merged->pixelColor(19, 19).alpha, 1);  // opaque canvas
    EXPECT_GT(merged->pixelColor(1, 1).red, 0.99);
}

TEST(ImageEXShapesTest, StretchingKeepsTheCaps)
{
    ui::Screen::setScale(1);
    ui::ImageContext ctx({ 30, 10 }, 1.0);
    ctx.context().fillRect({ 0, 0, 10, 10 }, { 1, 0, 0, 1 });
    ctx.context().fillRect({ 10, 0, 10, 10 }, { 0, 1, 0, 1 });
    ctx.context().fillRect({ 20, 0, 10, 10 }, { 0, 0, 1, 1 });
    auto src = ctx.makeImage();
    // The middle keeps its 10 pixels and each cap takes (50 - 10) / 2 = 20, so the bands run from
    // 0 to 20, 20 to 30 and 30 to 50.
    auto wide = imageex::stretchableBothSides(src, 10, 50);
    ASSERT_EQ(wide->pixelWidth(), 50);
    EXPECT_GT(wide->pixelColor(15, 5).red, 0.9);  // left cap stretched to 20
    EXPECT_GT(wide->pixelColor(25, 5).green, 0.9);  // middle centred at its own width
    EXPECT_GT(wide->pixelColor(45, 5).blue, 0.9);
    EXPECT_EQ(imageex::stretchableBothSides(src, 40, 50), src);  // cap wider than the image
    ui::ImageContext tctx({ 10, 30 }, 1.0);
    tctx.context().fillRect({ 0, 0, 10, 10 }, { 1, 0, 0, 1 });
    tctx.context().fillRect({ 0, 10, 10, 10 }, { 0, 1, 0, 1 });
    tctx.context().fillRect({ 0, 20, 10, 10 }, { 0, 0, 1, 1 });
    auto tall = imageex::stretchableTopBottom(tctx.makeImage(), 10, 60, false);
    ASSERT_EQ(tall->pixelHeight(), 60);
    // These points lie well inside each band, so they prove the order of the three bands but not
    // exactly where one ends.
    EXPECT_GT(tall->pixelColor(5, 5).red, 0.9);
    EXPECT_GT(tall->pixelColor(5, 30).green, 0.9);
    EXPECT_GT(tall->pixelColor(5, 55).blue, 0.9);
    ui::Screen::setScale(2);
}

TEST(ImageEXShapesTest, StackBlurSpreadsColourAndKeepsAlpha)
{
    ui::ImageContext ctx({ 9, 9 }, 1.0);
    ctx.context().fillRect({ 0, 0, 9, 9 }, ui::Color::black());
    // A single white pixel in the centre shows how far the blur carries. The corner is four pixels
    // away on each axis, beyond the radius of 2, and must stay black.
    ctx.context().fillRect({ 4, 4, 1, 1 }, ui::Color::white());
    auto src = ctx.makeImage();
    EXPECT_EQ(imageex::stackBlur(src, 0), src);
    auto blurred = imageex::stackBlur(src, 2);
    double centre = blurred->pixelColor(4, 4).red, near = blurred->pixelColor(5, 4).red;
    EXPECT_LT(centre, 1.0);
    EXPECT_GT(near, 0);
    EXPECT_GT(centre, near);
    EXPECT_EQ(blurred->pixelColor(0, 0).red, 0);  // beyond the radius
    EXPECT_EQ(blurred->pixelColor(4, 4).alpha, 1);
}

}  // namespace
