/*
 * Checks colour parsing, mixing, lightening, contrast and the navigation bar styles against worked
 * values. Computed colours are compared through near(), while colours that must come out exactly
 * use plain equality. The contrast tests build on each other: readableTextColor is judged both by
 * the colour it picks and by the ratio contrastRatio gives for that pick.
 */
#include "app/Categories/ui/ColorEX.h"

#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// Compares all four channels with a tolerance of 1e-6, enough to absorb floating-point rounding
// but far below one step of 1/255, so a channel that is off by one still fails.
bool near(const ui::Color& a, const ui::Color& b)
{
    return std::abs(a.red - b.red) < 1e-6 && std::abs(a.green - b.green) < 1e-6
        && std::abs(a.blue - b.blue) < 1e-6 && std::abs(a.alpha - b.alpha) < 1e-6;
}

TEST(ColorEXTest, ColorWithString)
{
    ui::Color blue = colorex::colorWithHexValue(0x5C9AFE);
    struct Case {
        const char* text;
        ui::Color expected;
    };
    // The length of the text decides how it is read. Six digits are the colour, and eight put the
    // alpha first, so "80" gives 128. "0x5c9afe" also has eight characters, so its "0x" lands in
    // the alpha place and yields 0. Four, seven or no characters give the fallback colour.
    for (auto c : { Case { "5c9afe", blue }, Case { "#5C9AFE", blue }, Case { "#5c9afe", blue },
             Case { "805c9afe", colorex::colorWithHexValue(0x5C9AFE, 128) },
             Case { "#805c9afe", colorex::colorWithHexValue(0x5C9AFE, 128) },
             Case { "0x5c9afe", colorex::colorWithHexValue(0x5C9AFE, 0) },
             Case { "abcd", colorex::colorWithHexValue(0, 1) },
             Case { "5c9afe0", colorex::colorWithHexValue(0, 1) },
             Case { "", colorex::colorWithHexValue(0, 1) } }) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(near(colorex::colorWithString(c.text), c.expected));
    }
    // The bytes split as 0x5C = 92, 0x9A = 154 and 0xFE = 254.
    EXPECT_EQ(colorex::colorWithHexValue(0x5C9AFE), ui::Color::rgb(92, 154, 254));
}

TEST(ColorEXTest, HexValuesAndHexTexts)
{
    struct Case {
        const char* text;
        std::uint32_t value;
    };
    // Three digits are doubled one by one, so "abc" becomes AABBCC. Reading stops at the first
    // character that is not a hex digit: "12zz" gives 0x12, and "zz" gives 0.
    for (auto c : { Case { "#abc", 0xAABBCC }, Case { "0xff", 255 }, Case { "12zz", 0x12 },
             Case { "zz", 0 }, Case { "#FFFFFF", 0xFFFFFF } }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(colorex::hexValueOfString(c.text), c.value);
    }
    EXPECT_TRUE(near(colorex::colorWithHex("#fff"), ui::Color::white()));
    EXPECT_TRUE(near(colorex::colorWithHex("ff000000"), { 1, 0, 0, 1 }));  // last byte ignored
    EXPECT_TRUE(near(*colorex::colorWithHexString("#3a465a"), ui::Color::rgb(0x3a, 0x46, 0x5a)));
    // This parser is the strict one: it wants the "#" and exactly six digits, and otherwise
    // returns an empty optional, which is why the line above may dereference its result only for a
    // well-formed text.
    EXPECT_FALSE(colorex::colorWithHexString("3a465a"));
    EXPECT_FALSE(colorex::colorWithHexString("#3a465"));
}

TEST(ColorEXTest, MixingWeighsByAlpha)
{
    ui::Color red { 1, 0, 0, 1 }, blue { 0, 0, 1, 1 };
    // The last argument is the share of the first colour, so 1 returns red unchanged.
    EXPECT_TRUE(near(colorex::mixedColorWithColor(red, blue, 1), red));
    EXPECT_TRUE(near(colorex::mixedColorWithColor(red, blue, 0.5), { 0.5, 0, 0.5, 1 }));
    // A transparent partner lends no colour, only lowers the alpha.
    EXPECT_TRUE(near(colorex::mixedColorWithColor(red, ui::Color::clear(), 0.5), { 1, 0, 0, 0.5 }));
    // Two transparent colours have a total weight of zero, so the mix has to answer clear without
    // dividing by that weight.
    EXPECT_EQ(colorex::mixedColorWithColor(ui::Color::clear(), ui::Color::clear(), 0.5),
        ui::Color::clear());
    // Black turns into 0.75 grey, the same as a mix of one quarter black and three quarters white.
    EXPECT_TRUE(near(colorex::highligtedColor(ui::Color::black()), { 0.75, 0.75, 0.75, 1 }));
}

TEST(ColorEXTest, LighterAndDarker)
{
    // Greys move by a fixed step, 0.4 to 0.3 below, and stay within 0.01 and 0.99 at the ends.
    EXPECT_EQ(colorex::lighterColor(ui::Color::white()), ui::Color::white(0.99));
    EXPECT_EQ(colorex::darkerColor(ui::Color::black()), ui::Color::white(0.01));
    EXPECT_TRUE(near(colorex::darkerColor(ui::Color::white(0.4)), ui::Color::white(0.3)));
    // Other colours are scaled by 1.3: 0.5 becomes 0.65 and 0.25 becomes 0.325.
    EXPECT_TRUE(near(colorex::lighterColor({ 0.5, 0.25, 0, 1 }), { 0.65, 0.325, 0, 1 }));
    // 0.9 × 1.3 would be 1.17, so the brightest channel stops at 1 and green follows in
    // proportion, 0.45 / 0.9 = 0.5, which keeps the hue.
    EXPECT_TRUE(near(colorex::lighterColor({ 0.9, 0.45, 0, 1 }), { 1, 0.5, 0, 1 }));
    EXPECT_TRUE(colorex::isLighterColor(ui::Color::white(0.5)));
    EXPECT_FALSE(colorex::isLighterColor({ 0.9, 0.1, 0.1, 1 }));
    EXPECT_TRUE(colorex::isClearColor(ui::Color::clear()));
}

TEST(ColorEXTest, ContrastCountsAsTheGuidelinesDo)
{
    // Black on white is (1 + 0.05) / (0 + 0.05) = 21, the largest ratio possible, and equal
    // colours give 1, the smallest.
    EXPECT_NEAR(colorex::contrastRatio(ui::Color::black(), ui::Color::white()), 21, 1e-9);
    EXPECT_NEAR(colorex::contrastRatio(ui::Color::white(), ui::Color::white()), 1, 1e-9);
    // The order does not matter; #666666 on white is the well-known 5.74.
    EXPECT_NEAR(colorex::contrastRatio(ui::Color::white(), ui::Color::hex(0x666666)), 5.74, 0.01);
    EXPECT_NEAR(colorex::contrastRatio(ui::Color::hex(0x666666), ui::Color::white()), 5.74, 0.01);
}

TEST(ColorEXTest, ReadableTextKeepsThePreferredColourWhereItReads)
{
    struct Case {
        const char* name;
        std::uint32_t background;
        ui::Color expected;
    };
    const ui::Color grey = ui::Color::hex(0x666666);
    // Grey stays on the two light backgrounds. Where it falls short of 4.5, a near-black or white
    // text replaces it, whichever suits the background.
    for (const Case& c : { Case { "White", 0xFFFFFF, grey }, Case { "LightGrey", 0xF0F0F0, grey },
             Case { "Blue", 0x5C9AFE, ui::Color::hex(0x222222) },
             Case { "Red", 0xD8332B, ui::Color::white() },
             Case { "Purple", 0x7E57C2, ui::Color::white() },
             Case { "Black", 0x000000, ui::Color::white() } }) {
        SCOPED_TRACE(c.name);
        ui::Color chosen = colorex::readableTextColor(grey, ui::Color::hex(c.background));
        EXPECT_EQ(chosen, c.expected);
        EXPECT_GE(colorex::contrastRatio(chosen, ui::Color::hex(c.background)), 4.5);
    }
}

TEST(ColorEXTest, NavigationBarStyles)
{
    auto nav = ui::NavigationController::create(std::make_shared<ui::ViewController>());
    auto bar = nav->navigationBar();
    // Style 4 leaves a fresh bar without a background image. It is tried first, because style 3
    // sets one on the same bar.
    colorex::setNavigationBarColorStyle(*nav, 4);
    EXPECT_FALSE(bar->backgroundImage);
    colorex::setNavigationBarColorStyle(*nav, 3);
    ASSERT_TRUE(bar->backgroundImage);
    EXPECT_TRUE(bar->translucent);
    EXPECT_EQ(bar->titleColor, ui::Color::white());
    EXPECT_EQ(bar->backgroundImage->pixelWidth(), 1);
    EXPECT_EQ(bar->backgroundImage->pixelHeight(), 44);
    EXPECT_TRUE(near(bar->backgroundImage->pixelColor(0, 0), ui::Color::rgb(248, 133, 104)));
}

}  // namespace
