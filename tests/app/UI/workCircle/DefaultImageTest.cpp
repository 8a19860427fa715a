/*
 * Checks two drawn placeholder images, a round avatar and a square picture, together with the
 * short form of a name that goes on them. The fixture rebuilds the shared profile with a two-entry
 * colour table before a test body runs, because the avatar takes its fill from that profile at the
 * moment it is drawn. The tests read single pixels for shape and fill, and count pixels of the
 * text colour inside a region to tell whether a name was drawn. Positions are in pixels, twice the
 * size in points.
 */
#include "app/UI/workCircle/DefaultImage.h"

#include "app/account/JTProfile.h"
#include "platform/ui/Image.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include <memory>
#include <optional>
#include <string>

namespace {

using ui::testing::colorNear;

class DefaultImageTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        JTProfile::releaseShareInstance();
        // These are the hex forms of the colours the avatar test expects: 5c9afe is 92, 154, 254
        // and 2baf6a is 43, 175, 106. The second entry takes effect once the skin type is 1.
        foundation::Dictionary table;
        table.set("bgcor6", foundation::Value("5c9afe"));
        table.set("bgcor6_1", foundation::Value("2baf6a"));
        JTProfile::shareInstance()->setSkinColorTable(table);
    }
    void TearDown() override
    {
        JTProfile::releaseShareInstance();
        UiTest::TearDown();
    }
    // Pixels of `image` inside `rect` (pixels) near `color`.
    static int pixelsNear(const ui::Image& image, const ui::Rect& rect, const ui::Color& color)
    {
        // Far edges are left out, so { 0, 62, 80, 18 } covers rows 62 to 79. The tolerance of 0.05
        // leaves out most blended edge pixels of a glyph.
        int n = 0;
        for (int y = int(rect.y()); y < int(rect.maxY()); ++y)
            for (int x = int(rect.x()); x < int(rect.maxX()); ++x)
                n += colorNear(image.pixelColor(x, y), color, 0.05);
        return n;
    }
    testsupport::TempHome home_;
};

TEST_F(DefaultImageTest, DrawnPartOfTheName)
{
    struct Case {
        std::optional<std::string> name;
        const char* drawn;
    };
    // The results fit a cut to the last two UTF-16 units: "Alice" gives "ce", while the emoji
    // takes two units by itself and so pushes out the "b".
    for (const Case& c : { Case { std::nullopt, "" }, Case { "", "" }, Case { "伟", "伟" },
             Case { "张伟", "张伟" }, Case { "欧阳娜娜", "娜娜" }, Case { "李小娜", "小娜" },
             Case { "Alice", "ce" }, Case { "ab😀", "😀" } }) {
        SCOPED_TRACE(c.name.value_or("(none)"));
        EXPECT_EQ(DefaultImage::formatContactName(c.name), c.drawn);
    }
}

TEST_F(DefaultImageTest, AvatarIsADiscInTheSkinColourOfEachCall)
{
    const ui::Color blue = ui::Color::rgb(92, 154, 254), green = ui::Color::rgb(43, 175, 106);
    auto plain = DefaultImage::makeDefaultAvatar(std::nullopt);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), (ui::Size { 40, 40 }));
    EXPECT_EQ(plain->pixelWidth(), 80);
    EXPECT_EQ(plain->scale(), 2);
    EXPECT_TRUE(colorNear(plain->pixelColor(40, 40), blue));
    // The disc has a radius of 40 pixels around (40, 40), and (1, 1) lies about 55 pixels from
    // that centre.
    EXPECT_EQ(plain->pixelColor(1, 1).alpha, 0);  // outside the disc
    // Without a name nothing but the disc: no white anywhere.
    EXPECT_EQ(pixelsNear(*plain, { 0, 0, 80, 80 }, ui::Color::white()), 0);

    auto named = DefaultImage::makeDefaultAvatar("张伟");
    EXPECT_GT(pixelsNear(*named, { 10, 20, 60, 40 }, ui::Color::white()), 40);
    EXPECT_EQ(pixelsNear(*named, { 0, 62, 80, 18 }, ui::Color::white()), 0);

    JTProfile::shareInstance()->setSkinType(1);
    auto skinned = DefaultImage::makeDefaultAvatar(std::nullopt);
    EXPECT_TRUE(colorNear(skinned->pixelColor(40, 40), green));
    // The first image was drawn before the skin changed, so it must still be blue although a new
    // one comes out green.
    EXPECT_TRUE(colorNear(plain->pixelColor(40, 40), blue)) << "a drawn picture keeps its colour";
}

TEST_F(DefaultImageTest, PictureIsAGreySquareWithADarkEdge)
{
    auto picture = DefaultImage::makeDefaultPicture(std::nullopt);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), (ui::Size { 100, 100 }));
    EXPECT_EQ(picture->pixelWidth(), 200);
    EXPECT_TRUE(colorNear(picture->pixelColor(100, 100), ui::Color::rgb(247, 247, 247)));
    EXPECT_EQ(picture->pixelColor(2, 2).alpha, 0);  // the margin stays clear
    // The outer half of the stroke, just outside the fill.
    EXPECT_LT(picture->pixelColor(4, 100).red, 0.6);
    // The same region is counted without and with a name, so the grey found below can come only
    // from the text.
    EXPECT_EQ(pixelsNear(*picture, { 17, 27, 60, 40 }, ui::Color { 0.5, 0.5, 0.5, 1 }), 0);

    auto named = DefaultImage::makeDefaultPicture("张伟");
    EXPECT_GT(pixelsNear(*named, { 17, 27, 60, 40 }, ui::Color { 0.5, 0.5, 0.5, 1 }), 40);
}

}  // namespace
